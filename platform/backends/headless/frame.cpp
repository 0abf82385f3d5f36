// The frame a window manager puts around a top-level window (the test's, while it says one
// runs), and where a top-level goes with it for the client size the layout asks for.
#include "platform/backends/headless/backend.h"
#include "platform/windowsystem/clientsize.h"

namespace gv::headless {

ws::FrameExtents Connection::ManagersFrame() const {
  return options_.windowManager ? options_.frame : ws::FrameExtents{};
}

Placement Connection::Place(const TRect& asked, int scaleM, int scaleD, bool dialog) const {
  const ws::FrameExtents frame = ManagersFrame();
  const ws::ClientSize size = ws::ClientSizeFor(asked, dialog ? ws::FrameExtents{} : frame, scaleM, scaleD);
  const TRect outer{asked.Left, asked.Top, asked.Left + frame.left + size.width + frame.right,
                    asked.Top + frame.top + size.height + frame.bottom};
  return {outer, size.width, size.height};
}

}  // namespace gv::headless
