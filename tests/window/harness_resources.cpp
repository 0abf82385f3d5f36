// What the X server holds for a client, through the X-Resource extension. Apart from the rest of
// the harness so that only the tests that ask need libXRes.
#include "tests/window/harness.h"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <stdexcept>

namespace gvtest {

std::map<std::string, long> XServer::ClientResources(Window w) const {
  int count = 0;
  XResType* types = nullptr;
  if (XResQueryClientResources(dpy_, w, &count, &types) == 0)
    throw std::runtime_error("XResQueryClientResources failed");
  std::map<std::string, long> resources;
  for (int i = 0; i < count; ++i) {
    char* name = XGetAtomName(dpy_, types[i].resource_type);
    resources[name != nullptr ? name : "?"] = static_cast<long>(types[i].count);
    if (name != nullptr) XFree(name);
  }
  if (types != nullptr) XFree(types);
  return resources;
}

unsigned long XServer::ClientPixmapBytes(Window w) const {
  unsigned long bytes = 0;
  if (XResQueryClientPixmapBytes(dpy_, w, &bytes) == 0)
    throw std::runtime_error("XResQueryClientPixmapBytes failed");
  return bytes;
}

}  // namespace gvtest
