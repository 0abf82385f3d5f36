// The fixture of the tests of the Windows build, grayview.exe, under Wine on a private X server:
// where Windows says its window and button are, what the screen shows there, and real input sent
// through XTest. Under Wine's virtual desktop Wine draws the Windows frame itself (caption, close
// box, system menu); under openbox each Windows top-level window is an X window that openbox
// frames.
#pragma once

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/window/expected.h"
#include "tests/windows/wine_harness.h"

namespace gvtest {

// The stored layout, made where the form's font measures kStoredTextHeight pixels.
constexpr Rect kStoredForm{301, 225, 618, 348};
constexpr Rect kStoredButton{248, 136, 75, 25};
// The photo and the rendition keep their pixel sizes and places whatever the font measures.
constexpr Rect kPhoto{0, 0, 240, 320};
constexpr Rect kRendition{340, 0, 240, 320};

// Windows' style bits and ShowWindow commands, spelt out: the tests are a Linux program.
constexpr unsigned long kOverlappedWindow = 0x00CF0000;          // WS_OVERLAPPEDWINDOW
constexpr unsigned long kVisible = 0x10000000;                   // WS_VISIBLE
constexpr unsigned long kStaticKind = 0x1F, kStaticIcon = 0x03;  // SS_TYPEMASK, SS_ICON
constexpr int kShowMinimized = 2, kShowMaximized = 3, kMinimize = 6, kRestore = 9;

// Where the tests run: Wine's settings and whether openbox manages the X screen.
struct Config {
  const char* name;
  WineSettings wine;
  bool openbox = false;
};

// "MS Sans Serif" at height -11 measures 13 pixels on Windows. This prefix has no such font, and
// DejaVu Sans, substituted for it, measures the same; Wine's own choice for it, Liberation Sans,
// measures 12, where the stored layout holds.
const Config kDesktop{
    "VirtualDesktop", {.virtual_desktop = true, .dpi = 0, .sans_serif = "DejaVu Sans"}, false};
const Config kOpenbox{"Openbox", {.virtual_desktop = false, .dpi = 0, .sans_serif = "DejaVu Sans"}, true};
const Config kStockFont{"StockFont", {.virtual_desktop = true, .dpi = 0, .sans_serif = ""}, false};
const Config kDpi192{"Dpi192", {.virtual_desktop = true, .dpi = 192, .sans_serif = "DejaVu Sans"}, false};

inline std::string Windows(const std::filesystem::path& p) { return "Z:" + p.string(); }

// A way of doing something, tried under each set-up that frames the window differently: Wine's
// virtual desktop, where Wine draws the Windows frame, and openbox, which frames each Windows
// top-level as an X window. A case is named by both, "VirtualDesktopClick", "OpenboxClick".
template <class Way>
struct UnderSetup {
  std::string name;
  Config setup;
  Way way;
  friend std::ostream& operator<<(std::ostream& os, const UnderSetup& c) { return os << c.name; }
};

template <class Way>
std::vector<UnderSetup<Way>> UnderEachSetup(std::initializer_list<Way> ways) {
  std::vector<UnderSetup<Way>> cases;
  for (const Config& setup : {kDesktop, kOpenbox})
    for (const Way& way : ways) cases.push_back({std::string(setup.name) + way.name, setup, way});
  return cases;
}

struct SetupCaseName {
  template <class Way>
  std::string operator()(const testing::TestParamInfo<UnderSetup<Way>>& p) const {
    return p.param.name;
  }
};

class WineProgram : public testing::Test {
 public:
  void TearDown() override {
    if (HasFailure() && x_) SaveScreen();
    if (HasFailure() && program_) std::cerr << "program's stderr:\n" << program_->Stderr() << "\n";
    wine_.reset();  // ends the Wine server and every Windows program with it
    program_.reset();
    x_.reset();
  }

  const std::string& Display() const { return x_->DisplayName(); }
  const Config& Setup() const { return setup_; }

  void StartServers(const Config& setup) {
    setup_ = setup;
    x_ = std::make_unique<XServer>(XServer::Options{.depth = 24, .window_manager = setup.openbox});
    wine_ = std::make_unique<WinePrefix>(setup.wine);
  }

  // Starts argv (grayview.exe by default) in a prefix with the setup's settings and waits until
  // Form1 shows the photo.
  void Launch(const Config& setup, const std::vector<std::string>& argv = {GV_WIN_PROGRAM}) {
    StartServers(setup);
    const auto start = std::chrono::steady_clock::now();
    program_ = wine_->Start(argv, Display(), "grayview");
    form_ = wine_->WaitForWindow("Form1", Display());
    FindScreen();
    ASSERT_TRUE(WaitForPhoto()) << form_;
    Figure("start_to_photo_ms", std::to_string(MillisSince(start)));
    Figure("form", testing::PrintToString(form_));
  }

  // Wine's screen on the X screen: its virtual desktop's window, or the X screen itself.
  void FindScreen() {
    screen_ = {};
    if (!setup_.wine.virtual_desktop) return;
    const auto desktop = x_->FindTopLevel("Default - Wine desktop");
    ASSERT_TRUE(desktop) << "no window of Wine's virtual desktop";
    const Rect r = x_->ClientRect(*desktop);
    screen_ = {r.x, r.y};
  }

  void Refresh() { form_ = wine_->WaitForWindow("Form1", Display()); }

  static long MillisSince(std::chrono::steady_clock::time_point t) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
  }

  void Figure(const std::string& key, const std::string& value) const {
    RecordProperty(key, value);
    std::cout << "[ figure   ] " << key << ": " << value << std::endl;
  }

  // A point of the form's client area on the X screen.
  Point OnScreen(int x, int y) const {
    return {screen_.x + form_.origin.x + x, screen_.y + form_.origin.y + y};
  }

  Picture GrabClient(const Rect& r) const {
    const Point p = OnScreen(r.x, r.y);
    return x_->Grab(x_->Root(), p.x, p.y, r.width, r.height);
  }

  // Polls until the rectangle r of the client area shows expected exactly (24-bit screen), but
  // where skip holds; the last difference if it never does. Generous: a Windows program under
  // Wine on a loaded machine paints late.
  testing::AssertionResult WaitForPixels(const Rect& r, const Picture& expected,
                                         const std::function<bool(int, int)>& skip = nullptr) const {
    testing::AssertionResult last = testing::AssertionFailure();
    WaitUntil(
        [&] {
          last = SamePixels(GrabClient(r), expected, {}, skip);
          return static_cast<bool>(last);
        },
        20000ms);
    if (!last) last << " in " << r << " of the client area";
    return last;
  }

  // Pixels under the button, where a scaled button reaches into the photo or the rendition, are
  // the button's; and of the rendition only what lies inside the client area shows.
  std::function<bool(int, int)> Hidden(const Rect& r) const {
    const Rect b = Button().rect;
    const Rect client{0, 0, form_.client_width, form_.client_height};
    return [=](int x, int y) { return b.Contains(r.x + x, r.y + y) || !client.Contains(r.x + x, r.y + y); };
  }

  testing::AssertionResult WaitForPhoto() const { return WaitForPixels(kPhoto, Photo(), Hidden(kPhoto)); }

  testing::AssertionResult WaitForRendition() const {
    return WaitForPixels(kRendition, PhotoGray(), Hidden(kRendition));
  }

  // The form's background: the system's button face, as GetSysColor gave it when form_ was read.
  Rgb Face() const { return form_.btn_face; }

  testing::AssertionResult WaitForBackgroundAtRendition() const {
    return WaitForPixels(kRendition, Picture(kRendition.width, kRendition.height, Face()),
                         Hidden(kRendition));
  }

  // Polls until the client area shows only background outside the photo and the button. A grown
  // window may reach past the X screen's edge, where there is nothing to read.
  testing::AssertionResult WaitForBackgroundAround() const {
    const Point corner = OnScreen(0, 0);
    const Rect client{0, 0, std::min(form_.client_width, kScreenWidth - corner.x),
                      std::min(form_.client_height, kScreenHeight - corner.y)};
    const Rect button = Button().rect;
    return WaitForPixels(client, Picture(client.width, client.height, Face()),
                         [&](int x, int y) { return kPhoto.Contains(x, y) || button.Contains(x, y); });
  }

  // For input that must not paint: there is nothing to wait for, so the rendition's place is
  // watched for the whole period.
  testing::AssertionResult StaysBackgroundAtRendition(Millis period = 1500ms) const {
    const Picture background(kRendition.width, kRendition.height, Face());
    testing::AssertionResult last = testing::AssertionSuccess();
    WaitUntil(
        [&] {
          last = SamePixels(GrabClient(kRendition), background, {}, Hidden(kRendition));
          return !last;
        },
        period);
    return last;
  }

  // The form's one control, the button, as Windows has it.
  ChildWindow Button() const {
    for (const ChildWindow& c : form_.children)
      if (c.class_name == "Button") return c;
    ADD_FAILURE() << "the form has no BUTTON child: " << form_;
    return {};
  }

  void ClickClient(int x, int y) const {
    const Point p = OnScreen(x, y);
    x_->Click(x_->Root(), p.x, p.y);
  }

  void ClickButton() const {
    const Rect b = Button().rect;
    ClickClient(b.x + b.width / 2, b.y + b.height / 2);
  }

  // Waits until Windows has the form in the foreground, so that keys go to its focused button.
  void WaitForForeground() {
    ASSERT_TRUE(WaitUntil(
        [&] {
          Refresh();
          return form_.foreground;
        },
        kWineTimeout))
        << "the form never came to the foreground";
  }

  int MeasuredTextHeight() const {
    const FontMetrics m = wine_->Font("MS Sans Serif", "form", Display());
    Figure("text_height", std::to_string(m.tm_height) + " (" + m.face + " at " + std::to_string(m.height) +
                              ", " + std::to_string(m.logpixelsy) + " ppi, ascent " +
                              std::to_string(m.tm_ascent) + ", descent " + std::to_string(m.tm_descent) +
                              ")");
    return m.tm_height;
  }

  // What the X screen showed when a test failed, as a PPM beside the test prefixes.
  void SaveScreen() const {
    const Picture p = x_->Grab(x_->Root(), 0, 0, kScreenWidth, kScreenHeight);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir = std::filesystem::path(GV_WINE_PREFIXES).parent_path() / "screens";
    std::filesystem::create_directories(dir);
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".ppm";
    for (char& c : name)
      if (c == '/') c = '_';
    std::ofstream out(dir / name, std::ios::binary);
    out << "P6\n" << p.Width() << " " << p.Height() << "\n255\n";
    for (int y = 0; y < p.Height(); ++y)
      for (int x = 0; x < p.Width(); ++x) out << p.At(x, y).r << p.At(x, y).g << p.At(x, y).b;
    std::cerr << "the screen: " << (dir / name) << "\n";
  }

 protected:
  Config setup_;
  std::unique_ptr<XServer> x_;
  std::unique_ptr<WinePrefix> wine_;
  std::unique_ptr<Child> program_;
  WindowInfo form_;
  Point screen_;
};

// Minimised and restored by Windows, as the task bar does.
inline void MinimiseAndRestore(const XServer& x, const WinePrefix& wine) {
  wine.Show("Form1", kMinimize, x.DisplayName());
  ASSERT_TRUE(WaitUntil([&] { return wine.WaitForWindow("Form1", x.DisplayName()).iconic; }, kWineTimeout))
      << "the form was not minimised";
  wine.Show("Form1", kRestore, x.DisplayName());
  ASSERT_TRUE(WaitUntil([&] { return !wine.WaitForWindow("Form1", x.DisplayName()).iconic; }, kWineTimeout))
      << "the form was not restored";
}

// Minimised and restored by the window manager, which Wine passes on to Windows.
inline void MinimiseAndRestoreByManager(const XServer& x, const WinePrefix& wine) {
  constexpr long kNormal = 1, kIconic = 3;
  const auto form = x.FindTopLevel("Form1");
  ASSERT_TRUE(form) << "no X window titled Form1";
  x.Iconify(*form);
  ASSERT_TRUE(WaitUntil(
      [&] { return x.WmState(*form) == kIconic && wine.WaitForWindow("Form1", x.DisplayName()).iconic; },
      kWineTimeout))
      << "the form was not minimised";
  x.Activate(*form);
  ASSERT_TRUE(WaitUntil(
      [&] { return x.WmState(*form) == kNormal && !wine.WaitForWindow("Form1", x.DisplayName()).iconic; },
      kWineTimeout))
      << "the form was not restored";
}

}  // namespace gvtest
