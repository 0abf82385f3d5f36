// What the tests of the Windows packages share: the packages' names, the texts they carry, the
// files and registry of the Wine prefix they are installed in, and the installer's windows as a
// user sees and clicks them.
#pragma once

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "tests/windows/wine_program.h"

namespace gvtest {

namespace fs = std::filesystem;

inline const std::string kPackage = std::string("grayview-") + GV_VERSION + "-win32";
constexpr const char* kUninstallKey =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\grayview";
constexpr const char* kUserUninstallKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\grayview";
constexpr const char* kVendorKey = "HKLM\\Software\\The grayview developers";
constexpr const char* kInstalledProgram = "C:\\Program Files\\grayview\\grayview.exe";

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A text as the packages carry it: every line end CR LF.
inline std::string WithCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The readme as the packages carry it: the one for Windows users, with CR LF and the byte-order
// mark that has every Notepad read it as UTF-8.
inline std::string WindowsReadme() { return "\xEF\xBB\xBF" + WithCrLf(ReadFile(GV_WINDOWS_README)); }
// And the copyright notice the same.
inline std::string WindowsCopyright() { return "\xEF\xBB\xBF" + WithCrLf(ReadFile(GV_WINDOWS_COPYRIGHT)); }

// The holder and years of the copyright file's first Copyright field, as Windows' version
// information shows them.
inline std::string Copyright() {
  std::istringstream in(ReadFile(GV_COPYRIGHT));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("Copyright: ")) return "Copyright (C) " + line.substr(11);
  ADD_FAILURE() << GV_COPYRIGHT << " has no Copyright field";
  return {};
}

// The files under dir, as paths relative to it.
inline std::set<std::string> FilesUnder(const fs::path& dir) {
  std::set<std::string> files;
  if (!fs::exists(dir)) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) files.insert(fs::relative(e.path(), dir).generic_string());
  return files;
}

// Whatever in the tree has "grayview" in its name.
inline std::vector<std::string> NamedGrayview(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied)) {
    std::string name = e.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find("grayview") != std::string::npos) found.push_back(e.path().string());
  }
  return found;
}

// Unpacks the zip with CMake's own archive support into dir.
inline void Unzip(const fs::path& zip, const fs::path& dir) {
  TempDir logs;
  Child unzip({.argv = {GV_CMAKE, "-E", "chdir", dir.string(), GV_CMAKE, "-E", "tar", "xf", zip.string()},
               .env = {},
               .log_dir = logs.Path(),
               .name = "unzip"});
  ASSERT_EQ(unzip.Wait(kWineTimeout), std::optional<int>(0)) << unzip.Stderr();
}

// The visible texts of a page, as a user reads them, in the system's order.
inline std::string PageText(const std::vector<Control>& page) {
  std::string text;
  for (const Control& c : page)
    if (c.visible && !c.text.empty()) text += "[" + c.text + (c.checked ? " (ticked)" : "") + "] ";
  return text;
}

// The visible control with this text; its line ends as gv_winprobe gives them, each LF a space.
inline const Control* Visible(const std::vector<Control>& page, std::string text) {
  std::erase(text, '\r');
  std::replace(text.begin(), text.end(), '\n', ' ');
  for (const Control& c : page)
    if (c.visible && c.text == text) return &c;
  return nullptr;
}

// The level of rights a program's manifest asks Windows for ("asInvoker", "highestAvailable",
// "requireAdministrator"), as the manifest stands in its resources; "" if it asks none.
inline std::string ManifestLevel(const fs::path& program) {
  const std::string bytes = ReadFile(program);
  const std::string key = "requestedExecutionLevel level=\"";
  const auto at = bytes.find(key);
  if (at == std::string::npos) return {};
  const auto end = bytes.find('"', at + key.size());
  return bytes.substr(at + key.size(), end - (at + key.size()));
}

class WindowsInstaller : public WineProgram {
 protected:
  static std::string Installer() { return (fs::path(GV_WIN_PACKAGES) / (kPackage + ".exe")).string(); }
  fs::path DriveC() const { return wine_->Path() / "drive_c"; }
  fs::path Folder() const { return DriveC() / "Program Files" / "grayview"; }
  // The Start menu's Programs of all users.
  fs::path Programs() const { return DriveC() / "ProgramData/Microsoft/Windows/Start Menu/Programs"; }

  // A Windows path of the prefix's drive C: as a path of this machine.
  fs::path OnDriveC(std::string windows) const {
    EXPECT_TRUE(windows.starts_with("C:\\")) << windows;
    std::replace(windows.begin(), windows.end(), '\\', '/');
    return DriveC() / windows.substr(3);
  }

  // Clicks the button of this text in the window of this title once it shows; the title a
  // message box shares with the installer's window finds the box first, which is above it.
  void ClickWhenShown(const std::string& title, const std::string& button) const {
    ASSERT_TRUE(WaitUntil([&] { return wine_->Click(title, button, Display()); }, kWineTimeout))
        << "no button \"" << button << "\" in \"" << title
        << "\"; shown: " << PageText(wine_->Controls(title, Display()));
  }

  // Waits until the window of this title shows a control with this text, and gives all it shows.
  std::vector<Control> WaitForText(const std::string& title, const std::string& text) const {
    std::vector<Control> shown;
    EXPECT_TRUE(WaitUntil(
        [&] {
          shown = wine_->Controls(title, Display());
          return Visible(shown, text) != nullptr;
        },
        kWineTimeout))
        << "no \"" << text << "\" in \"" << title << "\"; shown: " << PageText(shown);
    return shown;
  }

  // What an installation is: the files of its folder with their times, its shortcut, and its
  // Uninstall entry; two equal ones mean nothing was touched in between.
  struct Installation {
    std::map<std::string, fs::file_time_type> files;
    bool shortcut = false;
    std::optional<std::map<std::string, std::pair<std::string, std::string>>> entry;
    bool operator==(const Installation&) const = default;
  };
  Installation Installed(const fs::path& folder, const fs::path& shortcut, const std::string& key) const {
    Installation i;
    for (const std::string& file : FilesUnder(folder)) i.files[file] = fs::last_write_time(folder / file);
    i.shortcut = fs::exists(shortcut);
    i.entry = RegistryKey(key);
    return i;
  }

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
inline std::string KiBAsDword(std::uintmax_t bytes) {
  std::ostringstream hex;
  hex << "0x" << std::hex << (bytes + 1023) / 1024;
  return hex.str();
}

}  // namespace gvtest
