// The Windows packages as a user gets them: the zip's files, and the installer run silently in a
// Wine prefix of its own, its files, Start menu entry and Add or Remove Programs entry checked,
// the installed program run and pressed, and the uninstaller leaving nothing behind.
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
  EXPECT_EQ(ReadFile(top / "README.txt"), WithCrLf(ReadFile(GV_README)));
  EXPECT_EQ(ReadFile(top / "COPYRIGHT.txt"), WithCrLf(ReadFile(GV_COPYRIGHT)));
}

class WindowsInstaller : public WineProgram {
 protected:
  fs::path DriveC() const { return wine_->Path() / "drive_c"; }
  fs::path Folder() const { return DriveC() / "Program Files" / "grayview"; }
  fs::path Menu() const { return DriveC() / "ProgramData/Microsoft/Windows/Start Menu/Programs/grayview"; }

  // The values of a registry key by name, from Wine's reg.exe; nothing if there is no such key.
  std::optional<std::map<std::string, std::string>> RegistryKey(const std::string& key) const {
    const WinePrefix::Outcome o = wine_->Run({"reg", "query", key}, Display());
    if (o.code != 0) return std::nullopt;
    // "    Name    REG_SZ    Value" under the key's own line.
    std::map<std::string, std::string> values;
    std::istringstream in(o.out);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.starts_with("    ")) continue;
      const auto type = line.find("    REG_", 4);
      if (type == std::string::npos) continue;
      const auto value = line.find("    ", type + 4);
      values[line.substr(4, type - 4)] = value == std::string::npos ? "" : line.substr(value + 4);
    }
    return values;
  }
};

TEST_F(WindowsInstaller, InstallsRunsAndUninstallsLeavingNothing) {
  StartServers(kDesktop);
  ASSERT_FALSE(fs::exists(Folder()));

  // Installed silently, as an administrator (Wine's user is one): everything under Program Files
  // and the Start menu of all users.
  auto start = std::chrono::steady_clock::now();
  const auto installed =
      wine_->Run({(fs::path(GV_WIN_PACKAGES) / (kPackage + ".exe")).string(), "/S"}, Display());
  ASSERT_EQ(installed.code, std::optional<int>(0));
  Figure("install_ms", std::to_string(MillisSince(start)));

  EXPECT_EQ(FilesUnder(Folder()),
            (std::set<std::string>{"COPYRIGHT.txt", "README.txt", "Uninstall.exe", "grayview.exe"}));
  TempDir zip;
  Unzip(fs::path(GV_WIN_PACKAGES) / (kPackage + ".zip"), zip.Path());
  EXPECT_TRUE(ReadFile(Folder() / "grayview.exe") == ReadFile(zip.Path() / kPackage / "grayview.exe"))
      << "the installer's program is not the zip's";
  EXPECT_EQ(ReadFile(Folder() / "README.txt"), WithCrLf(ReadFile(GV_README)));

  // The Start menu entry points at the program and takes its icon from it: the shell link keeps
  // the target as a local path in ANSI and the icon's place as a UTF-16 string.
  EXPECT_EQ(FilesUnder(Menu()), (std::set<std::string>{"Uninstall.lnk", "grayview.lnk"}));
  const std::string link = ReadFile(Menu() / "grayview.lnk");
  ASSERT_GE(link.size(), 0x4Cu);
  EXPECT_EQ(link.substr(0, 4), std::string("L\0\0\0", 4)) << "not a shell link";
  EXPECT_TRUE(link.find(kInstalledProgram) != std::string::npos) << "the link's target is not the program";
  std::string wide;
  for (const char c : std::string(kInstalledProgram)) wide += std::string{c, '\0'};
  EXPECT_TRUE(link.find(wide) != std::string::npos) << "the link's icon is not the program's";

  // Add or Remove Programs.
  const auto entry = RegistryKey(kUninstallKey);
  ASSERT_TRUE(entry) << "no " << kUninstallKey;
  EXPECT_EQ(entry->at("DisplayName"), "grayview");
  EXPECT_EQ(entry->at("DisplayVersion"), GV_VERSION);
  EXPECT_EQ(entry->at("Publisher"), "The grayview developers");
  EXPECT_EQ(entry->at("DisplayIcon"), kInstalledProgram);
  EXPECT_EQ(entry->at("UninstallString"), "\"C:\\Program Files\\grayview\\Uninstall.exe\"");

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
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(Folder()) && !fs::exists(Menu()); }, kWineTimeout))
      << "left: " << testing::PrintToString(FilesUnder(Folder())) << " "
      << testing::PrintToString(FilesUnder(Menu()));
  Figure("uninstall_ms", std::to_string(MillisSince(start)));
  EXPECT_EQ(NamedGrayview(DriveC()), std::vector<std::string>{});
  EXPECT_FALSE(RegistryKey(kUninstallKey)) << kUninstallKey << " is left";
  EXPECT_FALSE(RegistryKey(kVendorKey)) << kVendorKey << " is left";
}

}  // namespace
}  // namespace gvtest
