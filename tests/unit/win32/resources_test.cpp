// The resource table of a Windows program, read through the system's resource functions, and the
// icon, version information and manifest every program carries, read back the way Windows reads
// them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/classes/classes.h"
#include "platform/classes/resources.h"

namespace gv {
namespace {

using Bytes = std::vector<std::byte>;

// RT_RCDATA and RT_GROUP_ICON, whose spellings in <windows.h> follow UNICODE.
const LPCWSTR kRcdata = MAKEINTRESOURCEW(10);
const LPCWSTR kGroupIcon = MAKEINTRESOURCEW(14);

Bytes FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  const std::string s{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Bytes out(s.size());
  std::transform(s.begin(), s.end(), out.begin(), [](char c) { return static_cast<std::byte>(c); });
  return out;
}

Bytes Record(const std::string& graphic_class, const Bytes& stream) {
  Bytes out{static_cast<std::byte>(graphic_class.size())};
  for (const char c : graphic_class) out.push_back(static_cast<std::byte>(c));
  const auto n = static_cast<std::uint32_t>(stream.size());
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::byte>(n >> shift));
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

TEST(Win32Resources, TableHoldsTheNamedDataResourcesOnly) {
  std::map<std::string, Bytes> table;
  for (const TResourceEntry& e : EmbeddedResources()) {
    EXPECT_FALSE(table.contains(std::string(e.name))) << e.name << " twice";
    table[std::string(e.name)] = Bytes(e.bytes.begin(), e.bytes.end());
  }
  // The script spells one name in lower case; the numbered RCDATA, the HTML resource, the icon,
  // the version information and the manifest are not data files.
  const std::map<std::string, Bytes> expected{
      {"PHOTO", Record("TJPEGImage", FileBytes(GV_PHOTO_JPG))},
      {"LOWERCASE", FileBytes(GV_SMALL_FILE)},
      {"EMPTY", {}},
  };
  EXPECT_EQ(table, expected);

  // Made once, over the bytes where the loader mapped them rather than a copy.
  ASSERT_EQ(EmbeddedResources().data(), EmbeddedResources().data());
  const HRSRC info = FindResourceW(nullptr, L"LOWERCASE", kRcdata);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(FindResourceBytes("LOWERCASE").data(), LockResource(LoadResource(nullptr, info)));
}

// What Explorer shows in the file's properties: the fixed part, and the strings of the block that
// the translation table names.
TEST(Win32ProgramResources, VersionInformationReadsBackThroughTheSystem) {
  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, info.data()));

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &value, &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(GV_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.dwFileVersionMS, major << 16 | minor);
  EXPECT_EQ(fixed.dwFileVersionLS, patch << 16);
  EXPECT_EQ(fixed.dwProductVersionMS, fixed.dwFileVersionMS);
  EXPECT_EQ(fixed.dwProductVersionLS, fixed.dwFileVersionLS);
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));

  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_GE(length, 4u);
  const auto* translation = static_cast<const WORD*>(value);
  wchar_t block[64];
  std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  const auto text = [&](const wchar_t* key) -> std::string {
    void* v = nullptr;
    UINT n = 0;
    if (!VerQueryValueW(info.data(), (std::wstring(block) + key).c_str(), &v, &n)) return "(none)";
    std::string out;
    for (const wchar_t* c = static_cast<const wchar_t*>(v); *c != L'\0'; ++c) out += static_cast<char>(*c);
    return out;
  };
  EXPECT_EQ(text(L"ProductName"), "grayview");
  EXPECT_EQ(text(L"ProductVersion"), GV_VERSION);
  EXPECT_EQ(text(L"FileVersion"), GV_VERSION);
  EXPECT_EQ(text(L"OriginalFilename"), "gv_win32_resources_tests.exe");
  // Task Manager names the process by its description: the program's short name, with the
  // sentence about it in the comments.
  EXPECT_EQ(text(L"FileDescription"), "grayview");
  EXPECT_EQ(text(L"Comments"), "grayview, a photograph viewer with a 256-step gray rendition");

  // The copyright is the one the copyright file gives for all of the program's files.
  std::ifstream copyright(GV_COPYRIGHT_FILE);
  std::string line;
  while (std::getline(copyright, line) && !line.starts_with("Copyright: ")) {
  }
  ASSERT_TRUE(line.starts_with("Copyright: ")) << GV_COPYRIGHT_FILE;
  const std::string legal = text(L"LegalCopyright");
  EXPECT_TRUE(legal.starts_with("Copyright")) << legal;
  EXPECT_TRUE(legal.ends_with(line.substr(11))) << legal;
}

BOOL CALLBACK AddName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
  reinterpret_cast<std::vector<std::wstring>*>(names)->push_back(
      IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : name);
  return TRUE;
}

// The icon shortcuts and Explorer show is the first icon group; it must be MAINICON, 32 x 32
// in 16 colours, and the system must make an icon of it.
TEST(Win32ProgramResources, MainIconIsTheFirstIconGroup) {
  std::vector<std::wstring> groups;
  EnumResourceNamesW(nullptr, kGroupIcon, AddName, reinterpret_cast<LONG_PTR>(&groups));
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups.front(), L"MAINICON");

  const HRSRC info = FindResourceW(nullptr, L"MAINICON", kGroupIcon);
  ASSERT_NE(info, nullptr);
  // The group's directory: reserved, type 1, count, then 14-byte entries.
  const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, info)));
  ASSERT_GE(SizeofResource(nullptr, info), 6u + 14u);
  EXPECT_EQ(dir[2], 1);  // an icon
  EXPECT_EQ(dir[4], 1);  // one picture
  EXPECT_EQ(dir[6], 32);
  EXPECT_EQ(dir[7], 32);
  EXPECT_EQ(dir[8], 16);  // colours
  EXPECT_EQ(dir[12], 4);  // bits a pixel

  const HICON icon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
  ASSERT_NE(icon, nullptr);
  ICONINFO parts{};
  ASSERT_TRUE(GetIconInfo(icon, &parts));
  BITMAP mask{};
  GetObjectW(parts.hbmMask, sizeof mask, &mask);
  EXPECT_EQ(mask.bmWidth, 32);
  DeleteObject(parts.hbmMask);
  if (parts.hbmColor != nullptr) DeleteObject(parts.hbmColor);
}

// The manifest as the system's loader read it when it started the program, in the process's
// default activation context: the dpi settings, which Windows ignores in silence when their
// element or namespace is misspelt, and the Windows versions the program says it knows.
TEST(Win32ProgramResources, ManifestAsTheLoaderReadIt) {
  const auto setting = [](const wchar_t* space, const wchar_t* name) -> std::wstring {
    wchar_t value[64] = {};
    SIZE_T written = 0;
    if (!QueryActCtxSettingsW(0, nullptr, space, name, value, std::size(value), &written)) return L"(none)";
    return value;
  };
  EXPECT_EQ(setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"true/PM");
  EXPECT_EQ(setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
            L"PerMonitorV2,PerMonitor");

  // The layout of the answer's elements has grown across Windows releases; each version's GUID
  // is looked for in its bytes.
  SIZE_T needed = 0;
  QueryActCtxW(0, nullptr, nullptr, CompatibilityInformationInActivationContext, nullptr, 0, &needed);
  ASSERT_GT(needed, sizeof(DWORD));
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(QueryActCtxW(0, nullptr, nullptr, CompatibilityInformationInActivationContext, info.data(),
                           info.size(), &needed));
  const auto count = *reinterpret_cast<const DWORD*>(info.data());
  EXPECT_EQ(count, 5u);
  const struct {
    const char* name;
    GUID id;
  } versions[] = {
      {"Vista", {0xe2011457, 0x1546, 0x43c5, {0xa5, 0xfe, 0x00, 0x8d, 0xee, 0xe3, 0xd3, 0xf0}}},
      {"7", {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}}},
      {"8", {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}}},
      {"8.1", {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}}},
      {"10 and 11", {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}}},
  };
  for (const auto& v : versions) {
    const auto* id = reinterpret_cast<const BYTE*>(&v.id);
    const bool found = std::search(info.begin(), info.end(), id, id + sizeof v.id) != info.end();
    EXPECT_TRUE(found) << "Windows " << v.name;
  }
}

}  // namespace
}  // namespace gv
