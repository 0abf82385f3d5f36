// Pixels to the server: converted to the screen's format and put through the shared-memory
// segment (MIT-SHM) where that is worth it, else in requests, a band of rows at a time.
#include <X11/Xlib-xcb.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/backends/x11/backend.h"
#include "platform/classes/classes.h"

namespace gv::x11 {

namespace {

void DestroyImage(XImage* image) {
  image->data = nullptr;  // the pixels belong to a vector or to the shared segment
  XDestroyImage(image);
}

// Images smaller than this go in the request itself: for them a round trip to make sure the
// server is done with the shared segment would cost more than the copy it saves.
constexpr std::size_t kSharedFrom = 64 * 1024;
constexpr std::size_t kSharedGranule = 64 * 1024;

// Whether the connection is a local socket: a server elsewhere cannot map our memory, and
// could even find a segment of the same id on its own machine.
bool IsLocal(Display* dpy) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getsockname(ConnectionNumber(dpy), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
         address.ss_family == AF_UNIX;
}

// The shared-memory calls, from libXext, which is loaded when the first picture that goes
// through the segment is put: until a press, nothing needs it, and a program that loaded it at
// start would pay for its loading and its pages before the first paint. Once loaded it stays,
// with the hooks it sets on the display, for as long as the program runs. nullptr if the
// library or a call is missing: pictures then go in requests.
struct SharedMemoryCalls {
  Bool (*QueryExtension)(::Display*) = nullptr;
  Bool (*Attach)(::Display*, XShmSegmentInfo*) = nullptr;
  Bool (*Detach)(::Display*, XShmSegmentInfo*) = nullptr;
  XImage* (*CreateImage)(::Display*, Visual*, unsigned, int, char*, XShmSegmentInfo*, unsigned,
                         unsigned) = nullptr;
  Bool (*PutImage)(::Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool) = nullptr;
};

const SharedMemoryCalls* SharedMemory() {
  static const SharedMemoryCalls* const calls = []() -> const SharedMemoryCalls* {
    void* library = dlopen("libXext.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!library) return nullptr;
    static SharedMemoryCalls c;
    const auto find = [library](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
      return call != nullptr;
    };
    if (find(c.QueryExtension, "XShmQueryExtension") && find(c.Attach, "XShmAttach") &&
        find(c.Detach, "XShmDetach") && find(c.CreateImage, "XShmCreateImage") &&
        find(c.PutImage, "XShmPutImage"))
      return &c;
    return nullptr;
  }();
  return calls;
}

// Turns area of pixels into the screen's format in image's rows.
void Convert(ConnectionImpl& d, const TPixelView& pixels, const TRect& area, XImage& image) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(image.data);
  if (d.trueColor) {
    TrueColorLayout layout = d.layout;
    layout.bitsPerPixel = image.bits_per_pixel;
    ConvertTrueColor(pixels, area, layout, bytes, image.bytes_per_line);
  } else if (pixels.format == pf8bit) {
    ConvertThroughTable(pixels, area, d.PaletteTable(pixels.colors), image.bits_per_pixel, bytes,
                        image.bytes_per_line);
  } else {
    ConvertThroughTable(pixels, area, d.CubeTable(), image.bits_per_pixel, bytes, image.bytes_per_line);
  }
}

void CheckImage(const XImage* image) {
  if (!image) throw EOutOfMemory();
  if (image->bits_per_pixel % 8 != 0)
    throw EOutOfResources("Cannot draw on a screen of " + std::to_string(image->bits_per_pixel) +
                          " bits per pixel");
}

using ImageOwner = std::unique_ptr<XImage, void (*)(XImage*)>;

// Through the shared segment; false if it cannot be had, and nothing was drawn.
bool PutShared(ConnectionImpl& d, Drawable drawable, GC gc, int x, int y, const TPixelView& pixels,
               const TRect& area) {
  const unsigned width = Extent(area.Width()), height = Extent(area.Height());
  if (std::size_t{width} * height * 4 < kSharedFrom || !d.shared.WorthHaving() || !d.shared.Usable(d.dpy))
    return false;
  const SharedMemoryCalls& shm = *SharedMemory();  // there, or the segment would not be usable
  ImageOwner image(shm.CreateImage(d.dpy, d.visual, static_cast<unsigned>(d.depth), ZPixmap, nullptr,
                                   d.shared.Info(), width, height),
                   DestroyImage);
  CheckImage(image.get());
  const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * height;
  XShmSegmentInfo* segment = d.shared.Acquire(d.dpy, bytes);
  if (!segment) return false;
  image->data = segment->shmaddr;
  Convert(d, pixels, area, *image);
  shm.PutImage(d.dpy, drawable, gc, image.get(), 0, 0, x, y, width, height, False);
  d.shared.InUse(d.dpy);
  return true;
}

}  // namespace

SharedPixels::~SharedPixels() {
  if (info_.shmaddr) shmdt(info_.shmaddr);
}

bool SharedPixels::Usable(Display* dpy) {
  if (state_ == State::Unknown) {
    // Our rows are little-endian words and go to the server as they are.
    const SharedMemoryCalls* shm = ImageByteOrder(dpy) == LSBFirst && IsLocal(dpy) ? SharedMemory() : nullptr;
    const bool possible = shm && shm->QueryExtension(dpy);
    state_ = possible ? State::Usable : State::Unusable;
  }
  return state_ == State::Usable;
}

XShmSegmentInfo* SharedPixels::Acquire(Display* dpy, std::size_t bytes) {
  if (bytes > size_) {
    Detach(dpy);
    const std::size_t grown = std::max(bytes, 2 * size_);
    if (!Attach(dpy, (grown + kSharedGranule - 1) / kSharedGranule * kSharedGranule)) return nullptr;
  } else if (pending_ != 0 && LastKnownRequestProcessed(dpy) < pending_) {
    // The server may still be reading the last image: let it finish before we overwrite it.
    XSync(dpy, False);
  }
  pending_ = 0;
  return &info_;
}

bool SharedPixels::Attach(Display* dpy, std::size_t bytes) {
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  info_ = {};
  info_.shmid = id;
  info_.shmaddr = static_cast<char*>(address);
  info_.readOnly = True;  // the server only reads what we put there
  int error = 0;
  {
    ErrorTrap trap(dpy);
    SharedMemory()->Attach(dpy, &info_);
    error = trap.Sync();
  }
  // Both sides have it mapped now (or never will): the segment goes once both let go.
  shmctl(id, IPC_RMID, nullptr);
  if (error != 0) {
    shmdt(address);
    info_ = {};
    state_ = State::Unusable;  // a server that refuses once refuses always
    return false;
  }
  size_ = bytes;
  return true;
}

void SharedPixels::Detach(Display* dpy) {
  if (!info_.shmaddr) return;
  // The server detaches after the requests before this one, so our mapping can go now.
  SharedMemory()->Detach(dpy, &info_);
  shmdt(info_.shmaddr);
  info_ = {};
  size_ = 0;
  pending_ = 0;
}

void SharedPixels::Close(Display* dpy) { Detach(dpy); }

void PutPixels(ConnectionImpl& d, Drawable drawable, GC gc, int x, int y, const TPixelView& pixels,
               const TRect& area) {
  if (area.Empty()) return;
  if (PutShared(d, drawable, gc, x, y, pixels, area)) return;
  // In bands of rows, each converted into one buffer and sent: a large picture needs no copy of
  // its own size in the screen's format.
  const int width = area.Width();
  const int rows =
      std::clamp(static_cast<int>(kSharedFrom / (4 * static_cast<std::size_t>(width))), 1, area.Height());
  ImageOwner image(XCreateImage(d.dpy, d.visual, static_cast<unsigned>(d.depth), ZPixmap, 0, nullptr,
                                Extent(width), Extent(rows), 32, 0),
                   DestroyImage);
  CheckImage(image.get());
  // Our rows are little-endian; Xlib swaps them for a server that wants the other order.
  image->byte_order = LSBFirst;
  // Rows without padding are converted whole before they are sent, and need no clearing first;
  // the padding of others is cleared, so that no stale memory reaches the server.
  const std::size_t size = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(rows);
  const bool unpadded = std::size_t{8} * static_cast<std::size_t>(image->bytes_per_line) ==
                        static_cast<std::size_t>(width) * static_cast<std::size_t>(image->bits_per_pixel);
  const auto data = unpadded ? std::make_unique_for_overwrite<char[]>(size) : std::make_unique<char[]>(size);
  image->data = data.get();
  for (int top = area.Top; top < area.Bottom; top += rows) {
    const TRect band{area.Left, top, area.Right, std::min(area.Bottom, top + rows)};
    Convert(d, pixels, band, *image);
    XPutImage(d.dpy, drawable, gc, image.get(), 0, 0, x, y + (top - area.Top), Extent(width),
              Extent(band.Height()));
  }
}

std::vector<char> ScreenImage(ConnectionImpl& d, const TPixelView& pixels, int& bytesPerLine) {
  const TRect area{0, 0, pixels.width, pixels.height};
  if (area.Empty() || ImageByteOrder(d.dpy) != LSBFirst) return {};
  ImageOwner image(XCreateImage(d.dpy, d.visual, static_cast<unsigned>(d.depth), ZPixmap, 0, nullptr,
                                Extent(pixels.width), Extent(pixels.height), 32, 0),
                   DestroyImage);
  CheckImage(image.get());
  // The server pads each row of the depth's format to its own unit; Xlib's images to 32 bits.
  const xcb_setup_t* setup = xcb_get_setup(XGetXCBConnection(d.dpy));
  bool same = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == d.depth)
      same = f.data->bits_per_pixel == image->bits_per_pixel && f.data->scanline_pad == 32;
  if (!same) return {};
  image->byte_order = LSBFirst;
  std::vector<char> data(static_cast<std::size_t>(image->bytes_per_line) *
                         static_cast<std::size_t>(pixels.height));
  image->data = data.data();
  Convert(d, pixels, area, *image);
  bytesPerLine = image->bytes_per_line;
  return data;
}

}  // namespace gv::x11
