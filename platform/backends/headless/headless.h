// The headless backend: a display in memory, with no window system under it. Each window is a
// memory surface of its own (child windows too); events come only from the test, which posts
// them to a window, and the loop hands them on in order. The functions here are the test's view
// of the display the program opened with ws::OpenDisplay().
//
// What it provides, and what it leaves to the shared code:
// - push button: the shared drawn one (platform/windowsystem/drawnbutton.h) on a child window;
// - error box: none; ShowErrorBox answers false and the window half shows its own modal form,
//   whose loop the test drives through SetIdle;
// - accessibility: the tree and its changes kept for the test to read (AccessibleTree,
//   TakeAccessibleEvents), as assistive technology reads them;
// - frames: the test's (Options::frame) around top-levels while it says a window manager runs;
//   the client size by the shared rule (platform/windowsystem/clientsize.h);
// - dpi: the test's (Options::ppi); a change only as a DpiChange event the test posts;
// - palettes: none to realise; 8-bit pictures are drawn through their colours onto surfaces of
//   24-bit pixels, and the depth the test sets is only what the display answers;
// - system colours: the classic scheme; fonts: metrics that follow the pixel size (13 high at
//   11 pixels); the window's icon: none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windowsystem/clientsize.h"
#include "platform/windowsystem/windowsystem.h"

namespace gv::headless {

struct Options {
  int depth = 24;
  int ppi = 96;
  int width = 1280, height = 1024;
  bool windowManager = true;  // without one, windows have no frame
  // The frame a window manager puts around a top-level window (around a dialog's client area,
  // which is its outer size).
  ws::FrameExtents frame{4, 4, 23, 4};
};

// The options the next ws::OpenDisplay() takes; after that, the defaults hold again.
void Configure(const Options& options);

// The display open now, or nullptr.
ws::Display* Current();

// The top-level windows in the order they were made, shown or not.
std::vector<ws::Window*> TopLevels();
// The newest top-level window with this title, or nullptr.
ws::Window* FindTopLevel(std::string_view title);

// The window a push button of the display is drawn on.
ws::Window& WindowOf(const ws::Button& button);

// What the test can see of a window.
std::string Title(const ws::Window& window);
// A top-level window's place on the screen with its frame; a child's bounds in its parent.
TRect OuterRect(const ws::Window& window);
// Whether the window and all its parents are shown (drawing on a window not shown is lost).
bool Viewable(const ws::Window& window);
// A pixel of the window's own surface as 0x00RRGGBB; 0 outside it. A parent's surface does not
// show its children.
std::uint32_t Pixel(const ws::Window& window, int x, int y);
// The top-level window with the keyboard focus, or nullptr.
const ws::Window* Focus();
// The program's name as the platform told it (Display::SetApplication).
std::string ApplicationName();

// Queues an event for the window, handed on by a later Display::HandleNextEvent().
void Post(const ws::Window& window, const ws::Event& event);
std::size_t Pending();
// Called by HandleNextEvent whenever it finds nothing queued, so that a test can script what
// happens inside a nested loop (a modal box). If the queue is still empty after it,
// HandleNextEvent throws std::logic_error: a loop waiting for an event that will never come. As
// the application reports that in a modal box whose loop would starve too, a second starving
// ends the process with the message. Cleared when the display closes.
void SetIdle(std::function<void()> idle);

// The accessible tree as assistive technology reads it: each top-level node from the time its
// window was shown until it is destroyed, in the order they were shown, and beneath each its
// children as they describe themselves now.
struct AccessibleNode {
  ws::Role role;
  std::string name;
  std::string description;
  // On the screen: a top-level node's window with its frame; every other node its place in the
  // client area, moved to where the client area lies on the screen.
  TRect extents;
  unsigned states;  // ws::AccessibleState bits
  std::vector<std::string> actions;
  std::vector<AccessibleNode> children;
};
std::vector<AccessibleNode> AccessibleTree();

// Asks for an action of the first node (top-level nodes first, then their children, depth
// first) with this role and name, as assistive technology does: the request returns at once,
// and the loop does the action as it hands on what is queued, after the events queued before.
// False when there is no such node or action. A node destroyed first takes its actions with it.
bool RequestAction(ws::Role role, std::string_view name, int action);

// What the class library told the display of the tree, in order, but for Destroyed: a node that
// is being destroyed is asked nothing.
struct AccessibleEvent {
  ws::AccessibleChange change;
  ws::Role role;
  std::string name;
  unsigned states;  // at the time
};
// The events told since the last call, and forgets them.
std::vector<AccessibleEvent> TakeAccessibleEvents();

}  // namespace gv::headless
