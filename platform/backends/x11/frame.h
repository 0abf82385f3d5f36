// Inside platform/backends/x11 only: the window manager's frame around a top-level, as
// frame.cpp reads, asks and measures it. Its state (what runs the frames, the fit of a top-level
// to its frame) is declared in xlib.h beside the connection and the window that hold it, as are
// the members of theirs that frame.cpp defines: the probe, and when the frame is measured again.
#pragma once

#include <optional>

#include "platform/backends/x11/xlib.h"

namespace gv::x11 {

// The frame a manager has put around a window, as its windows show it.
struct MeasuredFrame {
  Window id = 0;                   // the root's child that holds the window
  XWindowAttributes attributes{};  // its size, depth and visual
  TRect client;                    // where the window lies inside it
  ws::FrameExtents extents;        // how far it reaches beyond the window, border included
  // The bits of its pixels that are alpha; none on a frame without an alpha channel.
  unsigned long AlphaMask() const;
};
// Nothing if the window is not framed, or the frame has gone meanwhile.
std::optional<MeasuredFrame> MeasureFrame(ConnectionImpl& d, Window window);
// The part of the frame that is only shadow: translucent pixels around the opaque frame that a
// compositing manager draws into a frame window with an alpha channel. None on a frame without
// alpha; nothing while the frame is not drawn yet (all of it transparent).
std::optional<ws::FrameExtents> MeasureShadow(ConnectionImpl& d, const MeasuredFrame& frame);

// The extents the manager has set on window (_NET_FRAME_EXTENTS), if it has set any that a
// manager could have made.
std::optional<ws::FrameExtents> ReadFrameExtents(ConnectionImpl& d, Window window);
// Asks the window manager what frame it will put around window, before the window is shown.
std::optional<ws::FrameExtents> RequestFrameExtents(ConnectionImpl& d, Window window);

}  // namespace gv::x11
