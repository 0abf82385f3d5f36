// Inside platform/backends/x11 only: the window manager's frame around a top-level. What runs
// the screen's frames is found out once (ManagerProbe); each top-level is fitted to its frame
// (FrameFit), so that the frame's outer size is the layout's. frame.cpp holds all of it: the
// window and the event loop only hand it their windows' events and sizes.
#pragma once

#include <X11/Xlib.h>

#include <optional>

#include "platform/backends/x11/x11.h"
#include "platform/windowsystem/clientsize.h"

namespace gv::x11 {

// What runs the screen's window frames.
enum class WindowManager {
  Unknown,            // not asked yet
  Absent,             // none: the windows have no frame, and take the focus themselves
  Plain,              // frames windows without saying how: the frame is measured
  SetsFrameExtents,   // sets _NET_FRAME_EXTENTS once it has framed a window
  TellsFrameExtents,  // ... and also answers _NET_REQUEST_FRAME_EXTENTS before
};

// Finds out what runs the frames: the questions go out as soon as their atoms are known, and
// their answers are read when first wanted, by when they have come back, so that the probe costs
// no round trip of its own.
class ManagerProbe {
 public:
  explicit ManagerProbe(ConnectionImpl& display) : d_(display) {}
  ManagerProbe(const ManagerProbe&) = delete;
  ManagerProbe& operator=(const ManagerProbe&) = delete;

  void Ask();
  // Reads the answers the first time; the same answer after.
  WindowManager Find();
  // Drops the answers never read, before the connection closes.
  void Discard();

 private:
  ConnectionImpl& d_;
  WindowManager found_ = WindowManager::Unknown;
  // The questions' sequence numbers; 0: not asked, or answered.
  unsigned check_ = 0, attributes_ = 0, supported_ = 0;
};

// A top-level fitted to the manager's frame: its client size is whatever leaves the frame's
// outer size the one asked for (Begin, Place). Its states:
// - not fitting: no manager, a dialog (its size is its client area's), a manager that told its
//   frame before the window was shown (the size was right from the start), or a window the user
//   or the manager has sized otherwise since (that size holds);
// - fitting to the extents the manager sets (_NET_FRAME_EXTENTS): each new value refits the
//   window;
// - fitting to the measured frame, under a manager that tells nothing: the frame window is
//   found as the root's child above ours and watched for resizes; a frame with an alpha channel
//   may hold a compositor's shadow, which is measured once the frame is drawn (its property
//   changes are watched until then) and left out of the extents;
// - while measuring, a resize on its way: a manager resizes the window and its frame one after
//   the other, and between the two the frame measures the old size against the new, so the frame
//   is not measured again until the manager has resized both since the request, or reparented
//   the window.
class FrameFit {
 public:
  explicit FrameFit(ClientWindowImpl& window) : w_(window) {}
  FrameFit(const FrameFit&) = delete;
  FrameFit& operator=(const FrameFit&) = delete;

  // The window has just been made at the size it has without a frame, not yet shown: sizes it
  // for its frame if the manager tells it now, else starts the fit.
  void Begin(const ws::TopLevelOptions& options);
  // The window is to be placed at outer (frame included): its client size is set for the frame
  // as last known, and kept fitted from there. The window itself is moved by the caller.
  void Place(const TRect& outer, int scaleM, int scaleD);
  // An event of the window, after the window has taken its new size from it, or of another
  // client's window, which may be the frame being watched.
  void Track(const XEvent& ev);
  // How far the manager's frame reaches beyond the window now, as it tells or shows it; none
  // without a manager.
  ws::FrameExtents Extents();

 private:
  struct Fit {
    TRect outer;
    int scaleM = 1, scaleD = 1;
    bool measured = false;                    // the frame's extents are measured, not read
    std::optional<ws::FrameExtents> extents;  // what the client size was last worked out from
    ws::ClientSize asked;                     // the client size last asked for
    Window frame = 0;                         // the manager's frame window last measured
    std::optional<ws::FrameExtents> shadow;   // how far its shadow reaches, once it is drawn
    ws::ClientSize frameSize;                 // its size when last measured
    unsigned long resizing = 0;               // the serial of the resize on its way; 0: none
    ws::ClientSize resizedFrom;               // the window's size before that resize
    bool windowResized = false, frameResized = false;
  };

  void ExtentsChanged();
  void FrameMayHaveChanged();
  void ManagerConfigured(unsigned long serial, bool frame, ws::ClientSize to);
  void ResizingNext(ws::ClientSize from);
  void WatchFrame(Window frame, long events);
  void Refit(const std::optional<ws::FrameExtents>& extents, ws::ClientSize current);
  void End();

  ClientWindowImpl& w_;
  std::optional<Fit> fit_;  // while fitting
};

}  // namespace gv::x11
