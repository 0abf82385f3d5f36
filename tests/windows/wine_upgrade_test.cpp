// The installer over an installation already there, while grayview runs, and for the user alone,
// each case in a Wine prefix of its own: the files, the shortcut, the Uninstall entry and its
// InstallLocation before and after, and the questions a user answers through their buttons.
#include "tests/windows/wine_installer.h"

namespace gvtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWindow = "grayview Setup";
const std::set<std::string> kFiles = {"COPYRIGHT.txt", "README.txt", "Uninstall.exe", "grayview.exe"};

class Upgrade : public WindowsInstaller {
 protected:
  fs::path AllUsersShortcut() const { return Programs() / "grayview.lnk"; }

  // Runs the installer (or another program) silently to its end and gives its exit code.
  std::optional<int> Silently(std::vector<std::string> argv) const {
    return wine_->Run(argv, Display()).code;
  }

  // Walks the pages from the welcome to the folder page, an administrator's default of all users
  // kept, and gives what the folder page shows.
  std::vector<Control> ToTheFolderPage() const {
    WaitForText(kWindow, "Welcome to grayview Setup");
    ClickWhenShown(kWindow, "Next >");
    WaitForText(kWindow, "Choose Users");
    ClickWhenShown(kWindow, "Next >");
    return WaitForText(kWindow, "Choose Install Location");
  }

  // The folder the folder page shows.
  static std::string FolderShown(const std::vector<Control>& page) {
    for (const Control& c : page)
      if (c.class_name == "Edit" && c.visible) return c.text;
    return {};
  }

  // The Uninstall entry's value, or "" if there is no entry or no such value.
  std::string EntryValue(const std::string& key, const std::string& name) const {
    const auto entry = RegistryKey(key);
    if (!entry || !entry->contains(name)) return {};
    return entry->at(name).second;
  }
};

// Installed in a folder of the user's choice, then installed again silently: the second stays in
// that folder, whole, with nothing left in Program Files. Uninstalled, the installation takes the
// folder it made above its own along, unless something else is in it.
TEST_F(Upgrade, SilentlyKeepsTheFolderChosen) {
  StartServers(kDesktop);
  ASSERT_EQ(Silently({Installer(), "/S", "/D=C:\\Tools\\grayview"}), std::optional<int>(0));
  const fs::path folder = DriveC() / "Tools/grayview";
  ASSERT_EQ(FilesUnder(folder), kFiles);

  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Silently({Installer(), "/S"}), std::optional<int>(0));
  Figure("upgrade_ms", std::to_string(MillisSince(start)));
  EXPECT_EQ(FilesUnder(folder), kFiles);
  EXPECT_FALSE(fs::exists(Folder())) << "the upgrade moved to Program Files";
  EXPECT_EQ(EntryValue(kUninstallKey, "InstallLocation"), "C:\\Tools\\grayview");
  EXPECT_EQ(EntryValue(kUninstallKey, "UninstallString"), "\"C:\\Tools\\grayview\\Uninstall.exe\"");
  const std::string link = ReadFile(AllUsersShortcut());
  EXPECT_NE(link.find("C:\\Tools\\grayview\\grayview.exe"), std::string::npos)
      << "the shortcut is not the folder's";

  // Something of the user's in the folder above: it stays, and so does that folder.
  std::ofstream(DriveC() / "Tools/notes.txt") << "mine\n";
  ASSERT_EQ(Silently({"C:\\Tools\\grayview\\Uninstall.exe", "/S"}), std::optional<int>(0));
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(folder); }, kWineTimeout))
      << testing::PrintToString(FilesUnder(folder));
  EXPECT_EQ(FilesUnder(DriveC() / "Tools"), std::set<std::string>{"notes.txt"});
  EXPECT_FALSE(RegistryKey(kUninstallKey));
  EXPECT_FALSE(fs::exists(AllUsersShortcut()));
}

// Over an older version, interactively: the question names both versions; a Cancel on a later
// page, confirmed, leaves the old installation as it was, and it still runs; the next time,
// Install replaces it in its folder. Uninstalled, nothing is left, the folder above that the
// installer made included.
TEST_F(Upgrade, CancelLeavesTheOldInstallationAndInstallReplacesItInPlace) {
  StartServers(kDesktop);
  // (A folder named with /D= has no quotes, and Wine would quote an argument with a space.)
  const std::string dir = "C:\\Logiciels\\grayview";
  ASSERT_EQ(Silently({Installer(), "/S", "/D=" + dir}), std::optional<int>(0));
  ASSERT_EQ(Silently({"reg", "add", kUninstallKey, "/v", "DisplayVersion", "/d", "0.9.0", "/f"}),
            std::optional<int>(0));
  const fs::path folder = OnDriveC(dir);
  const Installation before = Installed(folder, AllUsersShortcut(), kUninstallKey);
  ASSERT_EQ(before.files.size(), kFiles.size());

  auto setup = wine_->Start({Installer()}, Display(), "installer");
  const std::string question = "grayview 0.9.0 is installed in " + dir +
                               ".\n\nDo you want to replace it with grayview " + GV_VERSION +
                               "? Nothing is changed before you click Install.";
  const std::vector<Control> asked = WaitForText(kWindow, question);
  Figure("question", PageText(asked));
  EXPECT_EQ(wine_->Icon(kWindow, Display()), "question");
  ClickWhenShown(kWindow, "Yes");
  EXPECT_EQ(FolderShown(ToTheFolderPage()), dir);
  ClickWhenShown(kWindow, "Cancel");
  WaitForText(kWindow, "Are you sure you want to quit grayview Setup?");
  ClickWhenShown(kWindow, "Yes");
  EXPECT_TRUE(setup->Wait(kWineTimeout).has_value()) << "the installer did not end";
  if (HasFailure()) return;
  EXPECT_TRUE(Installed(folder, AllUsersShortcut(), kUninstallKey) == before)
      << "the cancelled upgrade changed something";

  program_ = wine_->Start({dir + "\\grayview.exe"}, Display(), "grayview");
  form_ = wine_->WaitForWindow("Form1", Display());
  FindScreen();
  EXPECT_TRUE(WaitForPhoto()) << "the old installation does not run";
  program_->Kill();
  program_ = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return wine_->Processes("grayview.exe") == 0; }, kWineTimeout));

  setup = wine_->Start({Installer()}, Display(), "installer");
  WaitForText(kWindow, question);
  ClickWhenShown(kWindow, "Yes");
  EXPECT_EQ(FolderShown(ToTheFolderPage()), dir);
  ClickWhenShown(kWindow, "Install");
  WaitForText(kWindow, "Completing grayview Setup");
  ClickWhenShown(kWindow, "Run grayview");  // unticked: nothing to start this time
  ClickWhenShown(kWindow, "Finish");
  EXPECT_EQ(setup->Wait(kWineTimeout), std::optional<int>(0));
  const Installation after = Installed(folder, AllUsersShortcut(), kUninstallKey);
  EXPECT_EQ(FilesUnder(folder), kFiles);
  EXPECT_TRUE(after.shortcut);
  EXPECT_EQ(EntryValue(kUninstallKey, "DisplayVersion"), GV_VERSION);
  EXPECT_EQ(EntryValue(kUninstallKey, "InstallLocation"), dir);
  EXPECT_NE(after.files.at("grayview.exe"), before.files.at("grayview.exe"))
      << "the program was not replaced";
  EXPECT_FALSE(fs::exists(Folder()));

  ASSERT_EQ(Silently({dir + "\\Uninstall.exe", "/S"}), std::optional<int>(0));
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(DriveC() / "Logiciels"); }, kWineTimeout))
      << "left: " << testing::PrintToString(FilesUnder(DriveC() / "Logiciels"));
  EXPECT_EQ(NamedGrayview(DriveC()), std::vector<std::string>{});
  EXPECT_FALSE(RegistryKey(kUninstallKey));
}

// While grayview runs, neither the installer nor the uninstaller touches anything: silently they
// wait a bounded time and end with exit code 3; interactively the installer asks for grayview to
// be closed, and Cancel ends it the same. Once grayview is closed, the upgrade goes through.
TEST_F(Upgrade, NothingChangesWhileGrayviewRuns) {
  StartServers(kDesktop);
  // A folder without a space, for the uninstaller's _?= below, which Wine would quote.
  const std::string dir = "C:\\Apps\\grayview";
  const fs::path folder = OnDriveC(dir);
  ASSERT_EQ(Silently({Installer(), "/S", "/D=" + dir}), std::optional<int>(0));
  const Installation before = Installed(folder, AllUsersShortcut(), kUninstallKey);
  program_ = wine_->Start({dir + "\\grayview.exe"}, Display(), "grayview");
  form_ = wine_->WaitForWindow("Form1", Display());

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Silently({Installer(), "/S"}), std::optional<int>(3));
  Figure("silent_install_gives_up_ms", std::to_string(MillisSince(start)));
  EXPECT_TRUE(Installed(folder, AllUsersShortcut(), kUninstallKey) == before)
      << "the installer changed something";
  // In its folder (_?=), the uninstaller's own process is the one that waits and ends.
  EXPECT_EQ(Silently({dir + "\\Uninstall.exe", "/S", "_?=" + dir}), std::optional<int>(3));
  EXPECT_TRUE(Installed(folder, AllUsersShortcut(), kUninstallKey) == before)
      << "the uninstaller changed something";

  const auto setup = wine_->Start({Installer()}, Display(), "installer");
  const std::vector<Control> asked = WaitForText(
      kWindow, "grayview is running.\n\nClose it, then click Retry. Cancel leaves everything as it is.");
  EXPECT_TRUE(Visible(asked, "Retry")) << PageText(asked);
  EXPECT_EQ(wine_->Icon(kWindow, Display()), "warning");
  ClickWhenShown(kWindow, "Cancel");
  EXPECT_EQ(setup->Wait(kWineTimeout), std::optional<int>(3));
  EXPECT_TRUE(Installed(folder, AllUsersShortcut(), kUninstallKey) == before)
      << "the installer changed something";

  program_->Kill();
  program_ = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return wine_->Processes("grayview.exe") == 0; }, kWineTimeout));
  EXPECT_EQ(Silently({Installer(), "/S"}), std::optional<int>(0));
  const Installation after = Installed(folder, AllUsersShortcut(), kUninstallKey);
  EXPECT_EQ(FilesUnder(folder), kFiles);
  EXPECT_NE(after.files.at("grayview.exe"), before.files.at("grayview.exe"))
      << "the program was not replaced";
}

// A user alone, as a standard user always is and an administrator chooses: the user's own
// programs folder, his Start menu and HKCU, and nothing for all users; an uninstaller that asks
// for no rights. Installed again without a choice, it stays the user's; uninstalled, nothing is
// left.
TEST_F(Upgrade, ForTheUserAloneWritesOnlyTheUsersFoldersAndKeys) {
  StartServers(kDesktop);
  ASSERT_EQ(Silently({Installer(), "/S", "/CurrentUser"}), std::optional<int>(0));
  const std::string dir = EntryValue(kUserUninstallKey, "InstallLocation");
  EXPECT_TRUE(dir.starts_with("C:\\users\\") && dir.ends_with("\\AppData\\Local\\Programs\\grayview")) << dir;
  const fs::path folder = OnDriveC(dir);
  EXPECT_EQ(FilesUnder(folder), kFiles);
  EXPECT_EQ(ManifestLevel(folder / "Uninstall.exe"), "asInvoker");
  const fs::path profile = folder.parent_path().parent_path().parent_path().parent_path();
  const fs::path shortcut = profile / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/grayview.lnk";
  EXPECT_TRUE(fs::exists(shortcut)) << shortcut;

  ASSERT_EQ(Silently({Installer(), "/S"}), std::optional<int>(0));
  EXPECT_EQ(EntryValue(kUserUninstallKey, "InstallLocation"), dir);
  std::vector<std::string> want = {folder.string()};
  for (const std::string& file : kFiles)
    if (file.starts_with("grayview")) want.push_back((folder / file).string());
  want.push_back(shortcut.string());
  std::vector<std::string> named = NamedGrayview(DriveC());
  std::sort(named.begin(), named.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(named, want);
  wine_->EndServer();
  std::vector<std::string> machine;
  for (const std::string& line : RegistryNamingGrayview())
    if (!line.starts_with("user.reg")) machine.push_back(line);
  EXPECT_EQ(machine, std::vector<std::string>{}) << "the installation for the user wrote for all users";

  ASSERT_EQ(Silently({dir + "\\Uninstall.exe", "/S"}), std::optional<int>(0));
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(folder) && !fs::exists(shortcut); }, kWineTimeout))
      << testing::PrintToString(FilesUnder(folder));
  EXPECT_EQ(NamedGrayview(DriveC()), std::vector<std::string>{});
  EXPECT_FALSE(RegistryKey(kUserUninstallKey));
}

}  // namespace
}  // namespace gvtest
