// The Windows packages as a user gets them: the zip's files, and the installer run silently in a
// Wine prefix of its own, its version information, files, Start menu shortcut and Add or Remove
// Programs entry checked, the installed program run and pressed, and the uninstaller leaving
// nothing behind.
#include "tests/windows/wine_installer.h"

namespace gvtest {
namespace {

namespace fs = std::filesystem;

TEST(WindowsZip, HoldsTheProgramAndTheTextsWithCrLf) {
  TempDir dir;
  Unzip(fs::path(GV_WIN_PACKAGES) / (kPackage + ".zip"), dir.Path());
  const fs::path top = dir.Path() / kPackage;
  EXPECT_EQ(FilesUnder(dir.Path()),
            (std::set<std::string>{kPackage + "/COPYRIGHT.txt", kPackage + "/README.txt",
                                   kPackage + "/grayview.exe"}));
  EXPECT_EQ(ReadFile(top / "README.txt"), WindowsReadme());
  EXPECT_EQ(ReadFile(top / "COPYRIGHT.txt"), WindowsCopyright());
  // The notice a Windows user reads names the holder and years the version information does,
  // in sentences, not as the fields of a file for tools.
  const std::string notice = ReadFile(GV_WINDOWS_COPYRIGHT);
  EXPECT_NE(notice.find(Copyright() + "."), std::string::npos) << notice;
  std::istringstream lines(notice);
  for (std::string line; std::getline(lines, line);)
    for (const char* field : {"Format:", "Files:", "License:", "Copyright:"})
      EXPECT_FALSE(line.starts_with(field)) << line;
}

// What the installer's window was told to show from the Installing page's title to the next
// page's, as recorded: the lines of its details list, and the texts its controls were given.
std::pair<std::vector<std::string>, std::vector<std::string>> InstallingPage(const std::string& recorded) {
  std::vector<std::string> details, statuses;
  bool on = false;
  std::istringstream in(recorded);
  for (std::string line; std::getline(in, line);) {
    if (line == "text=Installing") on = true;
    if (line == "text=Installation Complete") break;
    if (!on) continue;
    if (line.starts_with("line=")) details.push_back(line.substr(5));
    if (line.starts_with("text=") && line != "text=Installing") statuses.push_back(line.substr(5));
  }
  return {details, statuses};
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
  const std::string installer = Installer();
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
  // A standard user is asked for nothing, an administrator once.
  EXPECT_EQ(ManifestLevel(installer), "highestAvailable");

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

  // The uninstaller describes itself, not the installer, and asks for the rights of what it
  // removes: an installation for all users.
  auto uninstaller = wine_->VersionInfo((Folder() / "Uninstall.exe").string());
  Figure("uninstaller_version", VersionText(uninstaller));
  auto uninstaller_want = setup_want;
  uninstaller_want["FileDescription"] = "grayview Uninstall";
  uninstaller_want["OriginalFilename"] = "Uninstall.exe";
  EXPECT_EQ(uninstaller, uninstaller_want);
  EXPECT_EQ(ManifestLevel(Folder() / "Uninstall.exe"), "requireAdministrator");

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
  // placeholder contact, no empty link, no web site the project does not have): its size is that
  // of the installed files, uninstaller included, each counted in whole KiB as the installer's
  // folder page counts them.
  std::uintmax_t bytes = 0;
  for (const std::string& file : FilesUnder(Folder()))
    bytes += (fs::file_size(Folder() / file) + 1023) / 1024 * 1024;
  const auto entry = RegistryKey(kUninstallKey);
  ASSERT_TRUE(entry) << "no " << kUninstallKey;
  const std::map<std::string, Value> want = {
      {"DisplayName", {"REG_SZ", "grayview"}},
      {"DisplayVersion", {"REG_SZ", GV_VERSION}},
      {"Publisher", {"REG_SZ", "The grayview developers"}},
      {"Comments", {"REG_SZ", "grayview, a photograph viewer with a 256-step gray rendition"}},
      {"Readme", {"REG_SZ", "C:\\Program Files\\grayview\\README.txt"}},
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

// A size in KiB as the installer's pages write it: KB below a MiB, else MB or GB with one
// decimal cut, not rounded, from the binary fraction.
std::string AsSetupShowsIt(std::uintmax_t kib) {
  const auto [shift, unit] = kib >= 1024 * 1024 ? std::pair{20, "GB"}
                             : kib >= 1024      ? std::pair{10, "MB"}
                                                : std::pair{0, "KB"};
  return std::to_string(kib >> shift) + "." + std::to_string(((kib * 10) >> shift) % 10) + " " + unit;
}

// The installer as a user clicks through it: a welcome that says what it does, the choice of
// users an administrator has (here: himself alone), the folder, the finish page, and no licence
// to agree to; the window is titled "grayview Setup" on every page; every page's bottom line
// names the program and its version, not the installer's maker; the finish page offers to run
// grayview, ticked, and Finish runs it. The Installing page shows each file as it is copied.
TEST_F(WindowsInstaller, PagesAskNoLicenceAndTheLastRunsGrayview) {
  StartServers(kDesktop);
  const std::string branding = std::string("grayview ") + GV_VERSION;
  const std::string window = "grayview Setup";
  const auto setup = wine_->Start({Installer()}, Display(), "installer");

  // Each page known by its title, what is chosen on it, and the button that leaves it.
  const struct {
    const char* title;
    const char* choice;
    const char* next;
  } pages[] = {
      {"Welcome to grayview Setup", nullptr, "Next >"},
      {"Choose Users", "Install just for me", "Next >"},
      {"Choose Install Location", nullptr, "Install"},
      {"Completing grayview Setup", nullptr, "Finish"},
  };
  std::string space_required, recorded;
  for (const auto& page : pages) {
    const std::vector<Control> shown = WaitForText(window, page.title);
    if (HasFailure()) return;
    // What the Installing page shows goes by too fast to be read: every text the installer's
    // window is given from the first page on is recorded instead.
    if (recorded.empty()) recorded = wine_->RecordTexts(window, Display());
    for (const Control& c : shown)
      if (c.text.starts_with("Space required: ")) space_required = c.text;
    Figure(std::string("page ") + page.title, PageText(shown));
    EXPECT_FALSE(Visible(shown, "I Agree")) << PageText(shown);
    EXPECT_FALSE(Visible(shown, "License Agreement")) << PageText(shown);
    EXPECT_EQ(PageText(shown).find("system files"), std::string::npos) << PageText(shown);
    // The line at the bottom, which the first and the last page hide.
    const bool branded =
        std::any_of(shown.begin(), shown.end(), [&](const Control& c) { return c.text == branding; });
    const bool nsis = std::any_of(shown.begin(), shown.end(), [](const Control& c) {
      return c.text.find("Nullsoft") != std::string::npos;
    });
    EXPECT_TRUE(branded && !nsis) << "the bottom line is not \"" << branding << "\": " << PageText(shown);
    if (page.title == std::string("Choose Install Location")) {
      // The user's own programs folder, for him alone.
      const bool own = std::any_of(shown.begin(), shown.end(), [](const Control& c) {
        return c.class_name == "Edit" &&
               c.text.find("\\AppData\\Local\\Programs\\grayview") != std::string::npos;
      });
      EXPECT_TRUE(own) << PageText(shown);
    }
    if (page.next == std::string("Finish")) {
      const Control* run = Visible(shown, "Run grayview");
      ASSERT_TRUE(run) << PageText(shown);
      EXPECT_TRUE(run->checked);
    }
    if (page.choice) ClickWhenShown(window, page.choice);
    ClickWhenShown(window, page.next);
  }
  EXPECT_EQ(setup->Wait(kWineTimeout), std::optional<int>(0));
  program_ = nullptr;
  form_ = wine_->WaitForWindow("Form1", Display());
  EXPECT_EQ(wine_->Processes("grayview.exe"), 1);
  FindScreen();
  EXPECT_TRUE(WaitForPhoto());
  const auto entry = RegistryKey(kUserUninstallKey);
  ASSERT_TRUE(entry) << "no " << kUserUninstallKey;
  EXPECT_TRUE(entry->at("InstallLocation").second.ends_with("\\AppData\\Local\\Programs\\grayview"))
      << entry->at("InstallLocation").second;
  EXPECT_FALSE(RegistryKey(kUninstallKey)) << "an entry for all users";

  const std::string dir = entry->at("InstallLocation").second;
  const std::string profile =
      dir.substr(0, dir.size() - std::string("\\AppData\\Local\\Programs\\grayview").size());
  const auto [details, statuses] = InstallingPage(ReadFile(OnDriveC(recorded)));
  // The Installing page: each file as it is copied, and nothing but that and its own words.
  const std::vector<std::string> details_want = {
      "Output folder: " + dir,
      "Extract: COPYRIGHT.txt",
      "Extract: README.txt",
      "Extract: grayview.exe",
      "Output folder: " + dir,
      "Extract: Uninstall.exe",
      "Create shortcut: " + profile +
          "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\grayview.lnk",
      "Completed",
  };
  EXPECT_EQ(details, details_want);
  for (const std::string& status : statuses) {
    const bool detail = std::any_of(details.begin(), details.end(), [&](const std::string& d) {
      return status == d || status == d + "... 100%";
    });
    const bool own = status.empty() || status == "Please wait while grayview is being installed." ||
                     status == "Show &details" || status == window;
    EXPECT_TRUE(detail || own) << "the Installing page showed \"" << status << "\"";
  }

  // One size: what the folder page said is needed is what was installed, in the entry too.
  const fs::path folder = OnDriveC(entry->at("InstallLocation").second);
  std::uintmax_t kib = 0;
  for (const std::string& file : FilesUnder(folder)) kib += (fs::file_size(folder / file) + 1023) / 1024;
  EXPECT_EQ(space_required, "Space required: " + AsSetupShowsIt(kib));
  EXPECT_EQ(entry->at("EstimatedSize").second, KiBAsDword(kib * 1024));
}

// The uninstaller as a user clicks through it: its window titled "grayview Uninstall" to the end,
// a Cancel that asks first, and a last page that says it is done, until the user closes it.
TEST_F(WindowsInstaller, UninstallerAsksBeforeQuittingAndShowsWhatItRemoves) {
  StartServers(kDesktop);
  ASSERT_EQ(wine_->Run({Installer(), "/S"}, Display()).code, std::optional<int>(0));
  const std::string window = "grayview Uninstall";
  const auto uninstaller =
      wine_->Start({"C:\\Program Files\\grayview\\Uninstall.exe"}, Display(), "uninstaller");
  WaitForText(window, "Uninstall grayview");
  ClickWhenShown(window, "Cancel");
  // The uninstaller's boxes are titled with the program's name.
  WaitForText("grayview", "Are you sure you want to quit grayview Uninstall?");
  ClickWhenShown("grayview", "No");
  ClickWhenShown(window, "Uninstall");
  const std::vector<Control> done = WaitForText(window, "Uninstallation Complete");
  Figure("uninstalled", PageText(done));
  EXPECT_TRUE(Visible(done, "Completed")) << PageText(done);
  EXPECT_EQ(PageText(done).find("Size:"), std::string::npos) << PageText(done);
  ClickWhenShown(window, "Close");
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(Folder()); }, kWineTimeout));
  EXPECT_FALSE(RegistryKey(kUninstallKey));
}

}  // namespace
}  // namespace gvtest
