// What runs the screen's window frames, if anything, and what it says of them.
#include "platform/x11/xlib.h"

namespace gv::x11 {

WindowManager Display::Impl::ProbeWindowManager() {
  if (wm != WindowManager::Unknown) return wm;
  const auto windowProperty = [this](::Window w, Atom name) -> ::Window {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window value = 0;
    if (XGetWindowProperty(dpy, w, name, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
      value = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return value;
  };
  // A window manager that has gone leaves its check window's id behind; a live one's check
  // window names itself.
  const ::Window check = windowProperty(root, atoms[kNetSupportingWMCheck]);
  bool live = false;
  if (check) {
    ErrorTrap trapped(dpy);
    live = windowProperty(check, atoms[kNetSupportingWMCheck]) == check;
  }
  if (!live) {
    // Without the hint a window manager may still run: one has the root's redirect.
    XWindowAttributes root_attributes;
    XGetWindowAttributes(dpy, root, &root_attributes);
    wm = (root_attributes.all_event_masks & SubstructureRedirectMask) ? WindowManager::Plain
                                                                      : WindowManager::Absent;
    return wm;
  }
  wm = WindowManager::Plain;
  bool sets = false, tells = false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, root, atoms[kNetSupported], 0, 4096, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    const auto* supported = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      sets = sets || supported[i] == atoms[kNetFrameExtents];
      tells = tells || supported[i] == atoms[kNetRequestFrameExtents];
    }
  }
  if (data) XFree(data);
  if (tells)
    wm = WindowManager::TellsFrameExtents;
  else if (sets)
    wm = WindowManager::SetsFrameExtents;
  return wm;
}

}  // namespace gv::x11
