// The Debian package as a user gets it: built by CPack, unpacked with dpkg-deb, its files
// checked by the desktop's own validators, and the unpacked program run on a private X server.
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "platform/pixels/xpm.h"
#include "tests/window/program_test.h"

namespace gvtest {
namespace {

namespace fs = std::filesystem;

struct Output {
  int status = -1;
  std::string text;  // stdout and stderr together
};

Output Shell(const std::string& command) {
  Output out;
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) != 0;) out.text.append(buf, n);
  const int raw = pclose(pipe);
  out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The value of key in a desktop entry's main group, or "" if it has none.
std::string DesktopKey(const fs::path& entry, const std::string& key) {
  std::istringstream in(ReadFile(entry));
  bool main_group = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("["))
      main_group = line == "[Desktop Entry]";
    else if (main_group && line.starts_with(key + "="))
      return line.substr(key.size() + 1);
  }
  return "";
}

// The one .deb the package build left.
fs::path PackageFile() {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(GV_PACKAGE_DIR))
    if (e.path().extension() == ".deb") found.push_back(e.path());
  if (found.size() != 1) ADD_FAILURE() << found.size() << " .deb files in " << GV_PACKAGE_DIR;
  return found.empty() ? fs::path() : found.front();
}

constexpr const char* kProgram = "usr/bin/grayview";
constexpr const char* kDesktopEntry = "usr/share/applications/grayview.desktop";
constexpr const char* kThemeIcon = "usr/share/icons/hicolor/32x32/apps/grayview.png";
// The theme's sizes, the window's own (32) among them, and its scalable icon.
constexpr int kThemeSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
std::string ThemeIcon(int size) {
  return "usr/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
         "/apps/grayview.png";
}
constexpr const char* kScalableIcon = "usr/share/icons/hicolor/scalable/apps/grayview.svg";
constexpr const char* kPixmapIcon = "usr/share/pixmaps/grayview.png";
constexpr const char* kMetainfo = "usr/share/metainfo/org.grayview.Grayview.metainfo.xml";
constexpr const char* kCopyright = "usr/share/doc/grayview/copyright";
constexpr const char* kChangelog = "usr/share/doc/grayview/changelog.gz";
constexpr const char* kManualPage = "usr/share/man/man1/grayview.1.gz";
constexpr const char* kAccessibilityModule = "usr/" GV_ATK_INSTALL_DIR "/grayview-atk.so";

class Package : public ProgramTest {
 protected:
  void SetUp() override {
    deb_ = PackageFile();
    ASSERT_FALSE(deb_.empty());
    const Output x = Shell("dpkg-deb -x " + Quoted(deb_) + " " + Quoted(root_.Path()));
    ASSERT_EQ(x.status, 0) << x.text;
  }

  fs::path Unpacked(const char* relative) const { return root_.Path() / relative; }

  std::string Field(const char* name) const {
    Output f = Shell("dpkg-deb -f " + Quoted(deb_) + " " + name);
    EXPECT_EQ(f.status, 0) << f.text;
    while (!f.text.empty() && f.text.back() == '\n') f.text.pop_back();
    return f.text;
  }

  // Starts the unpacked program under a window manager, as a desktop session would.
  void LaunchUnpacked() {
    StartServer({.depth = 24, .window_manager = true});
    program_ = x_->Launch(Unpacked(kProgram).string(), "grayview");
    form_ = x_->WaitForTopLevel("Form1");
    ASSERT_TRUE(WaitForPhoto());
  }

  fs::path deb_;
  TempDir root_;
};

TEST_F(Package, InstallsTheProgramWithItsDesktopFilesAndNothingElse) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root_.Path()))
    if (!e.is_directory()) files.insert(fs::relative(e.path(), root_.Path()).string());
  std::set<std::string> want{kProgram,   kDesktopEntry, kScalableIcon, kPixmapIcon,         kMetainfo,
                             kCopyright, kChangelog,    kManualPage,   kAccessibilityModule};
  for (const int size : kThemeSizes) want.insert(ThemeIcon(size));
  EXPECT_EQ(files, want);
  EXPECT_NE(fs::status(Unpacked(kProgram)).permissions() & fs::perms::others_exec, fs::perms::none);
  EXPECT_EQ(fs::status(Unpacked(kAccessibilityModule)).permissions() & fs::perms::others_exec,
            fs::perms::none);
  // Shipped stripped: the debug information stays in the build.
  for (const char* binary : {kProgram, kAccessibilityModule}) {
    const Output sections = Shell("readelf -S " + Quoted(Unpacked(binary)));
    ASSERT_EQ(sections.status, 0) << "readelf failed: " << sections.text;
    ASSERT_NE(sections.text.find(".text"), std::string::npos) << "no section list: " << sections.text;
    EXPECT_EQ(sections.text.find(".debug_info"), std::string::npos) << binary;
  }
}

// The names of a Depends-like field's packages, without their versions.
std::set<std::string> PackageNames(const std::string& field) {
  std::set<std::string> names;
  std::istringstream in(field);
  for (std::string item; std::getline(in, item, ',');) {
    const auto start = item.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    const auto end = item.find_first_of(" (", start);
    names.insert(item.substr(start, end - start));
  }
  return names;
}

// The program loads ATK, its bridge and GLib only through the module, and only when assistive
// technology is on: it links none of them, nor a D-Bus library.
TEST_F(Package, OnlyTheAccessibilityModuleLinksTheAccessibilityLibraries) {
  const auto needed = [&](const char* binary) {
    const Output dynamic = Shell("readelf -d " + Quoted(Unpacked(binary)));
    EXPECT_EQ(dynamic.status, 0) << dynamic.text;
    return dynamic.text;
  };
  const std::string program = needed(kProgram);
  ASSERT_NE(program.find("[libX11.so.6]"), std::string::npos) << program;
  for (const char* library : {"libatk", "libglib", "libgobject", "libdbus"})
    EXPECT_EQ(program.find(std::string("[") + library), std::string::npos) << library << " in " << program;
  const std::string module = needed(kAccessibilityModule);
  for (const char* library : {"[libatk-1.0.so", "[libatk-bridge-2.0.so", "[libglib-2.0.so"})
    EXPECT_NE(module.find(library), std::string::npos) << library << " not in " << module;
}

TEST_F(Package, ControlFieldsNameTheLibrariesLinkedAndTheFont) {
  EXPECT_EQ(Field("Package"), "grayview");
  EXPECT_EQ(Field("Version"), GV_VERSION);
  EXPECT_EQ(Field("Section"), "graphics");
  EXPECT_EQ(Field("Homepage"), "");
  EXPECT_FALSE(Field("Maintainer").empty());
  EXPECT_FALSE(Field("Description").empty());
  const Output arch = Shell("dpkg --print-architecture");
  EXPECT_EQ(arch.status, 0) << arch.text;
  EXPECT_EQ(Field("Architecture") + "\n", arch.text);

  // Each dependency is "name" or "name (>= version)", separated by commas.
  const std::set<std::string> depends = PackageNames(Field("Depends"));
  for (const char* needed :
       {"libc6", "libx11-6", "libxft2", "libjpeg62-turbo", "libxext6", "fonts-liberation"})
    EXPECT_TRUE(depends.contains(needed)) << needed << " missing from Depends: " << Field("Depends");
  // A program that carries the part of the C++ runtime it uses needs no package of it.
  for (const char* runtime : {"libstdc++6", "libgcc-s1"})
    EXPECT_EQ(depends.contains(runtime), !GV_CARRIES_CXX_RUNTIME)
        << runtime << ", Depends: " << Field("Depends");
  // What only the accessibility module links is recommended: the program runs without it.
  const std::set<std::string> recommends = PackageNames(Field("Recommends"));
  for (const char* accessibility : {"libatk1.0-0", "libatk-bridge2.0-0", "libglib2.0-0"}) {
    EXPECT_TRUE(recommends.contains(accessibility))
        << accessibility << " missing from Recommends: " << Field("Recommends");
    EXPECT_FALSE(depends.contains(accessibility)) << accessibility << " in Depends";
  }
}

TEST_F(Package, DesktopFilesValidateAndPointAtInstalledFiles) {
  const Output entry = Shell("desktop-file-validate " + Quoted(Unpacked(kDesktopEntry)));
  EXPECT_EQ(entry.status, 0) << entry.text;
  EXPECT_EQ(entry.text, "");  // not even a hint
  const Output metainfo = Shell("appstreamcli validate --no-net " + Quoted(Unpacked(kMetainfo)));
  EXPECT_EQ(metainfo.status, 0) << metainfo.text;

  EXPECT_EQ("usr/bin/" + DesktopKey(Unpacked(kDesktopEntry), "Exec"), kProgram);
  EXPECT_EQ("usr/share/pixmaps/" + DesktopKey(Unpacked(kDesktopEntry), "Icon") + ".png", kPixmapIcon);
  const std::string xml = ReadFile(Unpacked(kMetainfo));
  EXPECT_NE(xml.find("<launchable type=\"desktop-id\">grayview.desktop</launchable>"), std::string::npos);
  EXPECT_NE(xml.find("<icon type=\"stock\">" + DesktopKey(Unpacked(kDesktopEntry), "Icon") + "</icon>"),
            std::string::npos);
  // The newest release the metainfo names is the package's version.
  EXPECT_NE(xml.find("<release version=\"" GV_VERSION "\""), std::string::npos);
}

// Debian's own check of a package: not one error or warning (lintian's informational tags are
// shown, not counted).
TEST_F(Package, LintianFindsNoErrorOrWarning) {
  const Output lint = Shell("lintian --allow-root --fail-on error,warning --display-info " + Quoted(deb_));
  EXPECT_EQ(lint.status, 0) << lint.text;
  std::istringstream in(lint.text);
  for (std::string line; std::getline(in, line);)
    EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
}

// The manual page and the changelog speak of the version packaged, not of an older one.
TEST_F(Package, ManualPageAndChangelogNameThePackagedVersion) {
  const Output page = Shell("gzip -dc " + Quoted(Unpacked(kManualPage)));
  ASSERT_EQ(page.status, 0) << page.text;
  EXPECT_NE(page.text.find("\n.TH GRAYVIEW 1 "), std::string::npos) << page.text;
  EXPECT_NE(page.text.find("\"grayview " GV_VERSION "\""), std::string::npos);
  const Output changelog = Shell("gzip -dc " + Quoted(Unpacked(kChangelog)));
  ASSERT_EQ(changelog.status, 0) << changelog.text;
  EXPECT_TRUE(changelog.text.starts_with("grayview (" GV_VERSION ") ")) << changelog.text;
}

// An installed PNG as 8-bit RGBA rows.
struct Png {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* At(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)) *
                 4];
  }
};

Png ReadPng(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Png png;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
    return png;
  }
  image.format = PNG_FORMAT_RGBA;
  png.rgba.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, png.rgba.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
    return {};
  }
  png.width = static_cast<int>(image.width);
  png.height = static_cast<int>(image.height);
  return png;
}

// Both 32 x 32 icons are the window's icon, transparent where it is.
TEST_F(Package, IconsAreTheWindowIconWithItsTransparency) {
  const gv::Icon want = gv::ReadXpm(ReadFile(GV_MAINICON_XPM));
  ASSERT_EQ(want.width, 32);
  ASSERT_EQ(want.height, 32);
  for (const char* icon : {kThemeIcon, kPixmapIcon}) {
    SCOPED_TRACE(icon);
    const Png png = ReadPng(Unpacked(icon));
    ASSERT_EQ(png.width, 32);
    ASSERT_EQ(png.height, 32);
    int transparent = 0, wrong = 0;
    for (std::size_t i = 0; i < want.argb.size(); ++i) {
      const std::uint32_t v = want.argb[i];
      const std::uint8_t* p = &png.rgba[i * 4];
      const std::uint32_t got =
          std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
      if (v >> 24 == 0) {
        ++transparent;
        if (p[3] != 0) ++wrong;
      } else if (got != v) {
        ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(transparent, 0);  // else the icon shows no transparency to check
  }
}

// The theme has the icon at each of its sizes: the window icon's picture.
// Wherever the 32 x 32 icon is one colour over a cell and its neighbours (two cells each way at
// sizes below 32, where a pixel covers more than one cell), the icon at that size shows that
// colour, opaque, at the same place; or nothing where the 32 x 32 is transparent. The scalable
// icon is the SVG the sizes are drawn from.
TEST_F(Package, ThemeHasTheIconAtEverySize) {
  const gv::Icon icon = gv::ReadXpm(ReadFile(GV_MAINICON_XPM));
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  const auto cell = [&](int x, int y) {
    return icon.argb[static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)];
  };
  for (const int size : kThemeSizes) {
    SCOPED_TRACE(size);
    const Png png = ReadPng(Unpacked(ThemeIcon(size).c_str()));
    ASSERT_EQ(png.width, size);
    ASSERT_EQ(png.height, size);
    const int reach = size >= 32 ? 1 : 2;
    int compared = 0, wrong = 0;
    for (int cy = reach; cy < 32 - reach; ++cy)
      for (int cx = reach; cx < 32 - reach; ++cx) {
        const std::uint32_t want = cell(cx, cy);
        bool uniform = true;
        for (int dy = -reach; dy <= reach; ++dy)
          for (int dx = -reach; dx <= reach; ++dx) uniform = uniform && cell(cx + dx, cy + dy) == want;
        if (!uniform) continue;
        ++compared;
        const std::uint8_t* p = png.At((2 * cx + 1) * size / 64, (2 * cy + 1) * size / 64);
        const std::uint32_t got =
            std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        if (want >> 24 == 0 ? p[3] != 0 : got != want) {
          if (++wrong <= 5)
            ADD_FAILURE() << "cell (" << cx << ", " << cy << "): " << std::hex << got << ", not " << want;
        }
      }
    EXPECT_GT(compared, 10);
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_EQ(ReadFile(Unpacked(kScalableIcon)), ReadFile(GV_ICON_SVG));
}

// The icon's outline at each size: walking in from the left along the middle row and down from
// the top along the middle column, transparent pixels end at the frame's black outline, opaque.
// The sizes up to 48 are drawn for their own grid (the window's icon at 32), so none of their
// pixels is partly transparent; those above are scaled from the 48-pixel drawing, and one pixel
// where the outline begins may be.
TEST_F(Package, ThemeIconsHaveOpaqueOutlines) {
  for (const int size : kThemeSizes) {
    SCOPED_TRACE(size);
    const Png png = ReadPng(Unpacked(ThemeIcon(size).c_str()));
    ASSERT_EQ(png.width, size);
    ASSERT_EQ(png.height, size);
    const bool onGrid = size <= 48;
    if (onGrid) {
      int partial = 0;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) partial += png.At(x, y)[3] != 0 && png.At(x, y)[3] != 255;
      EXPECT_EQ(partial, 0) << "partly transparent pixels";
    }
    for (const bool across : {true, false}) {
      const auto at = [&](int i) { return across ? png.At(i, size / 2) : png.At(size / 2, i); };
      int i = 0;
      while (i < size && at(i)[3] == 0) ++i;
      if (!onGrid && i < size && at(i)[3] != 255) ++i;
      ASSERT_LT(i, size) << (across ? "the middle row" : "the middle column") << " is transparent";
      const std::uint8_t* p = at(i);
      EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255)
          << (across ? "row " : "column ") << size / 2 << " at " << i << ": " << int{p[0]} << ", "
          << int{p[1]} << ", " << int{p[2]} << ", alpha " << int{p[3]} << ", not the outline's opaque black";
    }
  }
}

TEST_F(Package, UnpackedProgramShowsItsWindowAndPaintsAtAPress) {
  ASSERT_NO_FATAL_FAILURE(LaunchUnpacked());
  ClickButton();
  EXPECT_TRUE(WaitForRendition());
}

// What a desktop matches the window against: its class to the desktop entry's
// StartupWMClass, its process and host to a running program (to kill it when it hangs).
TEST_F(Package, WindowNamesItsClassProcessAndHost) {
  ASSERT_NO_FATAL_FAILURE(LaunchUnpacked());
  const std::string wm_class = x_->TextProperty(form_, "WM_CLASS", "STRING");
  EXPECT_EQ(wm_class, std::string("grayview\0Grayview\0", 18));
  EXPECT_EQ(wm_class.substr(wm_class.find('\0') + 1),
            DesktopKey(Unpacked(kDesktopEntry), "StartupWMClass") + std::string(1, '\0'));

  EXPECT_EQ(x_->CardinalProperty(form_, "_NET_WM_PID"), std::vector<long>{program_->Pid()});
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(x_->TextProperty(form_, "WM_CLIENT_MACHINE", "STRING"), host);
}

}  // namespace
}  // namespace gvtest
