// The Windows packages as a user gets them: the zip's files, and the installer run silently in a
// Wine prefix of its own, its version information, files, Start menu shortcut and Add or Remove
// Programs entry checked, the installed program run and pressed, and the uninstaller leaving
// nothing behind.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "tests/windows/wine_program.h"

namespace gvtest {
namespace {

namespace fs = std::filesystem;

const std::string kPackage = std::string("grayview-") + GV_VERSION + "-win32";
constexpr const char* kUninstallKey =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\grayview";
constexpr const char* kVendorKey = "HKLM\\Software\\The grayview developers";
constexpr const char* kInstalledProgram = "C:\\Program Files\\grayview\\grayview.exe";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A text as the packages carry it: every line end CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The readme as the packages carry it: the one for Windows users, with CR LF and the byte-order
// mark that has every Notepad read it as UTF-8.
std::string WindowsReadme() { return "\xEF\xBB\xBF" + WithCrLf(ReadFile(GV_WINDOWS_README)); }

// The holder and years of the copyright file's first Copyright field, as Windows' version
// information shows them.
std::string Copyright() {
  std::istringstream in(ReadFile(GV_COPYRIGHT));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("Copyright: ")) return "Copyright (C) " + line.substr(11);
  ADD_FAILURE() << GV_COPYRIGHT << " has no Copyright field";
  return {};
}

// The files under dir, as paths relative to it.
std::set<std::string> FilesUnder(const fs::path& dir) {
  std::set<std::string> files;
  if (!fs::exists(dir)) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) files.insert(fs::relative(e.path(), dir).generic_string());
  return files;
}

// Whatever in the tree has "grayview" in its name.
std::vector<std::string> NamedGrayview(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied)) {
    std::string name = e.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find("grayview") != std::string::npos) found.push_back(e.path().string());
  }
  return found;
}

// Unpacks the zip with CMake's own archive support into dir.
void Unzip(const fs::path& zip, const fs::path& dir) {
  TempDir logs;
  Child unzip({.argv = {GV_CMAKE, "-E", "chdir", dir.string(), GV_CMAKE, "-E", "tar", "xf", zip.string()},
               .env = {},
               .log_dir = logs.Path(),
               .name = "unzip"});
  ASSERT_EQ(unzip.Wait(kWineTimeout), std::optional<int>(0)) << unzip.Stderr();
}

TEST(WindowsZip, HoldsTheProgramAndTheTextsWithCrLf) {
  TempDir dir;
  Unzip(fs::path(GV_WIN_PACKAGES) / (kPackage + ".zip"), dir.Path());
  const fs::path top = dir.Path() / kPackage;
  EXPECT_EQ(FilesUnder(dir.Path()),
            (std::set<std::string>{kPackage + "/COPYRIGHT.txt", kPackage + "/README.txt",
                                   kPackage + "/grayview.exe"}));
  EXPECT_EQ(ReadFile(top / "README.txt"), WindowsReadme());
  EXPECT_EQ(ReadFile(top / "COPYRIGHT.txt"), WithCrLf(ReadFile(GV_COPYRIGHT)));
}

class WindowsInstaller : public WineProgram {
 protected:
  fs::path DriveC() const { return wine_->Path() / "drive_c"; }
  fs::path Folder() const { return DriveC() / "Program Files" / "grayview"; }
  // The Start menu's Programs of all users.
  fs::path Programs() const { return DriveC() / "ProgramData/Microsoft/Windows/Start Menu/Programs"; }

  // A registry value as reg.exe shows it: its type ("REG_SZ", "REG_DWORD"...) and its data
  // (a number in hexadecimal, "0x1a").
  using Value = std::pair<std::string, std::string>;

  // The values of a registry key by name, from Wine's reg.exe; nothing if there is no such key.
  std::optional<std::map<std::string, Value>> RegistryKey(const std::string& key) const {
    const WinePrefix::Outcome o = wine_->Run({"reg", "query", key}, Display());
    if (o.code != 0) return std::nullopt;
    // "    Name    REG_SZ    Value" under the key's own line.
    std::map<std::string, Value> values;
    std::istringstream in(o.out);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.starts_with("    ")) continue;
      const auto type = line.find("    REG_", 4);
      if (type == std::string::npos) continue;
      const auto value = line.find("    ", type + 4);
      values[line.substr(4, type - 4)] = {line.substr(type + 4, value - (type + 4)),
                                          value == std::string::npos ? "" : line.substr(value + 4)};
    }
    return values;
  }

  // The lines of the prefix's registry files that name the program, keys and values alike.
  std::vector<std::string> RegistryNamingGrayview() const {
    std::vector<std::string> found;
    for (const char* hive : {"system.reg", "user.reg", "userdef.reg"}) {
      std::istringstream in(ReadFile(wine_->Path() / hive));
      for (std::string line; std::getline(in, line);) {
        std::string lower = line;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("grayview") != std::string::npos) found.push_back(std::string(hive) + ": " + line);
      }
    }
    return found;
  }
};

// Bytes as Windows counts them in KiB, rounded up, as reg.exe shows a REG_DWORD.
std::string KiBAsDword(std::uintmax_t bytes) {
  std::ostringstream hex;
  hex << "0x" << std::hex << (bytes + 1023) / 1024;
  return hex.str();
}

// Version information on one line, for the figures.
std::string VersionText(const std::map<std::string, std::string>& info) {
  std::string text;
  for (const auto& [key, value] : info) text += key + "=" + value + "; ";
  return text;
}

TEST_F(WindowsInstaller, InstallsRunsAndUninstallsLeavingNothing) {
  StartServers(kDesktop);
  ASSERT_FALSE(fs::exists(Folder()));

  // The installer names itself, its version and its maker, not the tool that made it.
  const std::string installer = (fs::path(GV_WIN_PACKAGES) / (kPackage + ".exe")).string();
  const auto setup = wine_->VersionInfo(Windows(installer));
  Figure("installer_version", VersionText(setup));
  const std::map<std::string, std::string> setup_want = {
      {"fileversion", std::string(GV_VERSION) + ".0"},
      {"productversion", std::string(GV_VERSION) + ".0"},
      {"ProductName", "grayview"},
      {"ProductVersion", GV_VERSION},
      {"FileVersion", GV_VERSION},
      {"FileDescription", std::string("grayview ") + GV_VERSION + " Setup"},
      {"CompanyName", "The grayview developers"},
      {"LegalCopyright", Copyright()},
      {"OriginalFilename", kPackage + ".exe"},
  };
  EXPECT_EQ(setup, setup_want);

  // Installed silently, as an administrator (Wine's user is one): everything under Program Files
  // and the Start menu of all users; and, silent, it starts nothing.
  auto start = std::chrono::steady_clock::now();
  const auto installed = wine_->Run({installer, "/S"}, Display());
  ASSERT_EQ(installed.code, std::optional<int>(0));
  Figure("install_ms", std::to_string(MillisSince(start)));
  EXPECT_EQ(wine_->Processes("grayview.exe"), 0) << "the silent installation started grayview";

  EXPECT_EQ(FilesUnder(Folder()),
            (std::set<std::string>{"COPYRIGHT.txt", "README.txt", "Uninstall.exe", "grayview.exe"}));
  TempDir zip;
  Unzip(fs::path(GV_WIN_PACKAGES) / (kPackage + ".zip"), zip.Path());
  EXPECT_TRUE(ReadFile(Folder() / "grayview.exe") == ReadFile(zip.Path() / kPackage / "grayview.exe"))
      << "the installer's program is not the zip's";
  EXPECT_EQ(ReadFile(Folder() / "README.txt"), WindowsReadme());

  // Task Manager names the running program by its file description.
  const auto program = wine_->VersionInfo(kInstalledProgram);
  Figure("program_version", VersionText(program));
  const auto value = [](const std::map<std::string, std::string>& info, const std::string& key) {
    const auto it = info.find(key);
    return it == info.end() ? std::string("(none)") : it->second;
  };
  EXPECT_EQ(value(program, "FileDescription"), "grayview");
  EXPECT_EQ(value(program, "Comments"), "grayview, a photograph viewer with a 256-step gray rendition");
  EXPECT_EQ(value(program, "ProductName"), "grayview");

  // One shortcut, directly in Programs: no folder of its own and no shortcut to the uninstaller.
  // It points at the program and takes its icon from it: the shell link keeps the target as a
  // local path in ANSI and the icon's place as a UTF-16 string.
  const std::vector<std::string> in_menu = NamedGrayview(Programs());
  EXPECT_EQ(in_menu, std::vector<std::string>{(Programs() / "grayview.lnk").string()});
  EXPECT_FALSE(fs::exists(Programs() / "Uninstall.lnk"));
  const std::string link = ReadFile(Programs() / "grayview.lnk");
  ASSERT_GE(link.size(), 0x4Cu);
  EXPECT_EQ(link.substr(0, 4), std::string("L\0\0\0", 4)) << "not a shell link";
  EXPECT_TRUE(link.find(kInstalledProgram) != std::string::npos) << "the link's target is not the program";
  std::string wide;
  for (const char c : std::string(kInstalledProgram)) wide += std::string{c, '\0'};
  EXPECT_TRUE(link.find(wide) != std::string::npos) << "the link's icon is not the program's";

  // Add or Remove Programs, with the types Windows reads there and no value that is not true (no
  // placeholder contact, no empty link): its size is that of the installed files, uninstaller
  // included.
  std::uintmax_t bytes = 0;
  for (const std::string& file : FilesUnder(Folder())) bytes += fs::file_size(Folder() / file);
  const auto entry = RegistryKey(kUninstallKey);
  ASSERT_TRUE(entry) << "no " << kUninstallKey;
  const std::map<std::string, Value> want = {
      {"DisplayName", {"REG_SZ", "grayview"}},
      {"DisplayVersion", {"REG_SZ", GV_VERSION}},
      {"Publisher", {"REG_SZ", "The grayview developers"}},
      {"DisplayIcon", {"REG_SZ", kInstalledProgram}},
      {"InstallLocation", {"REG_SZ", "C:\\Program Files\\grayview"}},
      {"UninstallString", {"REG_SZ", "\"C:\\Program Files\\grayview\\Uninstall.exe\""}},
      {"QuietUninstallString", {"REG_SZ", "\"C:\\Program Files\\grayview\\Uninstall.exe\" /S"}},
      {"EstimatedSize", {"REG_DWORD", KiBAsDword(bytes)}},
      {"NoModify", {"REG_DWORD", "0x1"}},
      {"NoRepair", {"REG_DWORD", "0x1"}},
  };
  EXPECT_EQ(*entry, want);

  // The installed program shows the photo, paints the rendition at a click on its button, and
  // ends with code 0 when closed with its close box.
  start = std::chrono::steady_clock::now();
  program_ = wine_->Start({kInstalledProgram}, Display(), "grayview");
  form_ = wine_->WaitForWindow("Form1", Display());
  FindScreen();
  ASSERT_TRUE(WaitForPhoto()) << form_;
  Figure("start_to_photo_ms", std::to_string(MillisSince(start)));
  ASSERT_TRUE(StaysBackgroundAtRendition(0ms));
  start = std::chrono::steady_clock::now();
  ClickButton();
  EXPECT_TRUE(WaitForRendition());
  Figure("press_to_rendition_ms", std::to_string(MillisSince(start)));
  ASSERT_TRUE(form_.close_box) << form_;
  x_->Click(x_->Root(), screen_.x + form_.close_box->x + form_.close_box->width / 2,
            screen_.y + form_.close_box->y + form_.close_box->height / 2);
  EXPECT_EQ(program_->Wait(kWineTimeout), std::optional<int>(0));

  // The uninstaller copies itself out of the folder and goes on from there, so its first process
  // ends at once; what it leaves is looked at once the folder has gone.
  start = std::chrono::steady_clock::now();
  const auto uninstalled = wine_->Run({"C:\\Program Files\\grayview\\Uninstall.exe", "/S"}, Display());
  ASSERT_EQ(uninstalled.code, std::optional<int>(0));
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(Folder()) && !fs::exists(Programs() / "grayview.lnk"); },
                        kWineTimeout))
      << "left: " << testing::PrintToString(FilesUnder(Folder())) << " "
      << testing::PrintToString(NamedGrayview(Programs()));
  Figure("uninstall_ms", std::to_string(MillisSince(start)));
  EXPECT_EQ(NamedGrayview(DriveC()), std::vector<std::string>{});
  EXPECT_FALSE(RegistryKey(kUninstallKey)) << kUninstallKey << " is left";
  EXPECT_FALSE(RegistryKey(kVendorKey)) << kVendorKey << " is left";
  // Nor anywhere else in the registry, as the server leaves it in the prefix's files.
  wine_->EndServer();
  EXPECT_EQ(RegistryNamingGrayview(), std::vector<std::string>{});
}

// The visible texts of a page, as a user reads them, in the system's order.
std::string PageText(const std::vector<Control>& page) {
  std::string text;
  for (const Control& c : page)
    if (c.visible && !c.text.empty()) text += "[" + c.text + (c.checked ? " (ticked)" : "") + "] ";
  return text;
}

const Control* Visible(const std::vector<Control>& page, const std::string& text) {
  for (const Control& c : page)
    if (c.visible && c.text == text) return &c;
  return nullptr;
}

// The installer as a user clicks through it: a welcome, the folder, the finish page, and no
// licence to agree to; every page's bottom line names the program and its version, not the
// installer's maker; the finish page offers to run grayview, ticked, and Finish runs it.
TEST_F(WindowsInstaller, PagesAskNoLicenceAndTheLastRunsGrayview) {
  StartServers(kDesktop);
  const std::string installer = (fs::path(GV_WIN_PACKAGES) / (kPackage + ".exe")).string();
  const std::string branding = std::string("grayview ") + GV_VERSION;
  const auto setup = wine_->Start({installer}, Display(), "installer");

  // Each page known by its title, and the button that leaves it.
  const struct {
    const char* title;
    const char* next;
  } pages[] = {
      {"Welcome to grayview Setup", "Next >"},
      {"Choose Install Location", "Install"},
      {"Completing grayview Setup", "Finish"},
  };
  for (const auto& page : pages) {
    // The installer's window is titled "grayview Setup", with a space after it on the pages
    // between the first and the last.
    std::string window;
    std::vector<Control> shown;
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (const char* title : {"grayview Setup", "grayview Setup "}) {
            window = title;
            shown = wine_->Controls(window, Display());
            if (!shown.empty()) break;
          }
          return Visible(shown, page.title) != nullptr;
        },
        kWineTimeout))
        << "no page \"" << page.title << "\"; shown: " << PageText(shown);
    Figure(std::string("page ") + page.title, PageText(shown));
    EXPECT_FALSE(Visible(shown, "I Agree")) << PageText(shown);
    EXPECT_FALSE(Visible(shown, "License Agreement")) << PageText(shown);
    // The line at the bottom, which the first and the last page hide.
    const bool branded =
        std::any_of(shown.begin(), shown.end(), [&](const Control& c) { return c.text == branding; });
    const bool nsis = std::any_of(shown.begin(), shown.end(), [](const Control& c) {
      return c.text.find("Nullsoft") != std::string::npos;
    });
    EXPECT_TRUE(branded && !nsis) << "the bottom line is not \"" << branding << "\": " << PageText(shown);
    if (page.next == std::string("Finish")) {
      const Control* run = Visible(shown, "Run grayview");
      ASSERT_TRUE(run) << PageText(shown);
      EXPECT_TRUE(run->checked);
    }
    ASSERT_TRUE(wine_->Click(window, page.next, Display())) << "no button " << page.next;
  }
  EXPECT_EQ(setup->Wait(kWineTimeout), std::optional<int>(0));
  program_ = nullptr;
  form_ = wine_->WaitForWindow("Form1", Display());
  EXPECT_EQ(wine_->Processes("grayview.exe"), 1);
  FindScreen();
  EXPECT_TRUE(WaitForPhoto());
}

}  // namespace
}  // namespace gvtest
