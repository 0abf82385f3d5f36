// The fixture of the window tests: a private server with the program running on it and its
// window showing the photo, plus the places in the window the tests look at.
#pragma once

#include <memory>
#include <ostream>
#include <regex>
#include <string>

#include "tests/window/expected.h"
#include "tests/window/harness.h"

namespace gvtest {

// Where things are, in client-area pixels, on a 96 dpi screen.
inline constexpr Rect kFormRect{301, 225, 618, 348};  // outer, on the screen
inline constexpr Rect kPhotoRect{0, 0, 240, 320};
inline constexpr Rect kButtonRect{248, 136, 75, 25};
inline constexpr Rect kRenditionRect{340, 0, 240, 320};

class ProgramTest : public testing::Test {
 public:
  void TearDown() override;

  // Starts a server and the program on it, and waits until its window shows the photo.
  void Launch(const XServer::Options& options, const std::string& program = GV_PROGRAM);
  // Starts only the server; the test launches what it wants.
  void StartServer(const XServer::Options& options);

  // The photo and its rendition as this screen must show them: as decoded on a TrueColor
  // screen; on one of 8 bits as the decoder quantises the photo for it, and the grays of that.
  const Picture& PhotoOnScreen() const;
  const Picture& RenditionOnScreen() const;
  // Whether pixels read back from the screen show expected (skipping pixels where skip holds):
  // on a TrueColor screen exactly, once expected is put on the screen's grid; on a colormap
  // screen each pixel in a colour of the colormap nearest to expected's.
  testing::AssertionResult Shows(const Picture& actual, const Picture& expected,
                                 const std::function<bool(int, int)>& skip = nullptr) const;
  // Polls until the rectangle r of the client area shows expected; the last difference if it
  // never does.
  testing::AssertionResult WaitForPixels(const Rect& r, const Picture& expected,
                                         const std::function<bool(int, int)>& skip = nullptr) const;
  testing::AssertionResult WaitForPhoto() const;
  testing::AssertionResult WaitForRendition() const;
  testing::AssertionResult WaitForBackgroundAtRendition() const;
  // Holds if the rendition area shows only background for the whole of `period`: for events
  // that must not paint, where there is nothing to wait for.
  testing::AssertionResult StaysBackgroundAtRendition(Millis period = 400ms) const;

  // The button: the form's one child window.
  Rect Button() const;
  void ClickButton() const;
  // Waits until the form has the keyboard focus (under a window manager), or puts the pointer
  // over it (without one, where focus follows the pointer).
  void FocusForm() const;

 protected:
  std::shared_ptr<XServer> x_;  // shared with a compositor that serves several tests
  std::unique_ptr<Child> program_;
  XWindow form_ = 0;
};

// The program's name: its file's.
std::string NameOf(const std::string& program);
// How many times pattern matches in text.
long Count(const std::string& text, const std::regex& pattern);
// Whether the program's message box shows: its second top-level window, captioned with its name.
bool BoxShows(const XServer& x, const std::string& program);
// Clicks the box's one button, OK, and waits for the box to go.
testing::AssertionResult DismissBox(const XServer& x, const std::string& program);
// Arms the refusal of the test build (tests/support/refuse_pixels.cpp): the next pixel store the
// program asks for is refused. Returns once the program has taken note.
testing::AssertionResult ArmRefusal(Child& program);
// Has the window manager minimise the form and restore it, as its title bar and a task bar do;
// each returns once the form is off the screen, or back on it.
void Minimise(const XServer& x, XWindow form);
void Restore(const XServer& x, XWindow form);
void MinimiseAndRestore(const XServer& x, XWindow form);

}  // namespace gvtest
