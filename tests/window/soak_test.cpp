// Many presses in a row: after the first hundred, the program's resident memory stays put and
// so does everything the X server holds for it (windows, pixmaps, GCs, colormap cells, and the
// server's own memory). The window tests press a few hundred times; tests/reliability/long.sh
// presses ten thousand.
//
// The presses come in batches as fast as XTest sends them, so the program has many queued at
// once. After each batch the test waits until the program has handled all of it, and counts
// the rendition's paints the program sent the server: a press that was handled but did not
// paint is a press the program lost, which is told apart from a program that is only behind.
#include <X11/keysym.h>
#include <sys/types.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/window/program_test.h"

// Xlib's macros last, after everything that could trip over them.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#ifndef GV_SOAK_PRESSES
#define GV_SOAK_PRESSES 300
#endif

namespace gvtest {
namespace {

constexpr int kWarmUp = 100;
constexpr int kBatch = 50;
constexpr int kPresses = GV_SOAK_PRESSES;
static_assert(kPresses > kWarmUp && kPresses % kBatch == 0 && kWarmUp % kBatch == 0);
// How long the program may take over a batch, however loaded the machine (a sanitizer build
// handles fifty presses in under a second when the machine is idle).
constexpr Millis kBatchTimeout = 20000ms;
constexpr long kRssGrowthKiB = 64;
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds freed blocks back before it reuses them, so the resident memory of a
// sanitizer build grows without a leak; its own leak check covers that build instead.
constexpr bool kRssTells = false;
#else
constexpr bool kRssTells = true;
#endif

// The resident set of a process, in KiB.
long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// Bytes a process has written through system calls: the program's requests to the server.
long long WrittenBytes(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string line;
  while (std::getline(io, line)) {
    if (line.starts_with("wchar:")) return std::stoll(line.substr(6));
  }
  return -1;
}

struct Usage {
  long rss_kib = 0;
  long server_rss_kib = 0;
  long long written = 0;
  std::map<std::string, long> resources;
  unsigned long pixmap_bytes = 0;
  int free_cells = 0;
  std::vector<Rgb> colormap;
};

std::string Describe(const std::map<std::string, long>& resources) {
  std::ostringstream os;
  for (const auto& [type, count] : resources) os << type << " " << count << ", ";
  return os.str();
}

// What the program does with its input, seen from the server, on connections of the test's own.
//
// Paints: the server's RECORD extension hands over every image request of the program's
// connection; those that put pixels at the rendition's corner of the form are paints of a press
// (a picture too large for one request goes in several, but only its first starts there).
//
// Marks: a small spot of the form is painted over and the program is sent an Expose for it.
// The program handles its events in order, so once the spot shows what it showed before, every
// event sent ahead of the Expose has been handled. Only the program repaints the spot: an Expose
// of the test's own making comes without the server's clearing to the background, which would
// show the background at once, before the program has looked at its queue.
class Witness {
 public:
  Witness(const XServer& x, XWindow form, Rect spot) : x_(x), form_(form), spot_(spot) {
    control_ = XOpenDisplay(x.DisplayName().c_str());
    data_ = XOpenDisplay(x.DisplayName().c_str());
    if (control_ == nullptr || data_ == nullptr) throw std::runtime_error("cannot open " + x.DisplayName());
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(control_, &major, &minor)) throw std::runtime_error("the server has no RECORD");
    int first_event = 0, first_error = 0;
    if (!XQueryExtension(control_, "MIT-SHM", &shm_opcode_, &first_event, &first_error)) shm_opcode_ = -1;

    XRecordRange* range = XRecordAllocRange();
    range->core_requests = {X_PutImage, X_PutImage};
    if (shm_opcode_ > 0) {
      const auto op = static_cast<unsigned char>(shm_opcode_);
      range->ext_requests = {{op, op}, {kShmPutImage, kShmPutImage}};
    }
    XRecordClientSpec client = form;  // any resource of a client stands for it
    context_ = XRecordCreateContext(control_, 0, &client, 1, &range, 1);
    XFree(range);
    XSync(control_, False);
    if (!XRecordEnableContextAsync(data_, context_, OnRecorded, reinterpret_cast<XPointer>(this)))
      throw std::runtime_error("cannot record the program's requests");

    before_ = x.Grab(form, spot.x, spot.y, spot.width, spot.height);
    gc_ = XCreateGC(control_, form, 0, nullptr);
    XSetForeground(control_, gc_, BlackPixel(control_, DefaultScreen(control_)));
  }

  ~Witness() {
    XFreeGC(control_, gc_);
    XRecordDisableContext(control_, context_);
    XSync(control_, False);
    XRecordProcessReplies(data_);
    XRecordFreeContext(control_, context_);
    XCloseDisplay(data_);
    XCloseDisplay(control_);
  }
  Witness(const Witness&) = delete;
  Witness& operator=(const Witness&) = delete;

  // Paints of the rendition the server has had from the program so far.
  long Paints() {
    XRecordProcessReplies(data_);
    return paints_;
  }

  // Covers the spot and asks the program to repaint it, behind everything sent to it so far.
  void Mark() {
    XFillRectangle(control_, form_, gc_, spot_.x, spot_.y, static_cast<unsigned>(spot_.width),
                   static_cast<unsigned>(spot_.height));
    XEvent ev{};
    ev.xexpose.type = Expose;
    ev.xexpose.window = form_;
    ev.xexpose.x = spot_.x;
    ev.xexpose.y = spot_.y;
    ev.xexpose.width = spot_.width;
    ev.xexpose.height = spot_.height;
    XSendEvent(control_, form_, False, ExposureMask, &ev);
    XSync(control_, False);
  }

  // Whether the program has repainted the spot since the last mark.
  bool MarkReached() const {
    return static_cast<bool>(
        SamePixels(x_.Grab(form_, spot_.x, spot_.y, spot_.width, spot_.height), before_, {}));
  }

  const Picture& SpotBefore() const { return before_; }

 private:
  static constexpr unsigned short kShmPutImage = 3;  // MIT-SHM's minor opcode for ShmPutImage

  static void OnRecorded(XPointer self, XRecordInterceptData* d) {
    auto& w = *reinterpret_cast<Witness*>(self);
    if (d->category == XRecordFromClient && d->data != nullptr && d->data_len * 4 >= 28) {
      const unsigned char* r = d->data;
      const auto card32 = [r](int at) {
        return static_cast<XWindow>(r[at] | r[at + 1] << 8 | r[at + 2] << 16 |
                                    std::uint32_t{r[at + 3]} << 24);
      };
      const auto int16 = [r](int at) { return static_cast<std::int16_t>(r[at] | r[at + 1] << 8); };
      // The destination's place: PutImage has it at bytes 16 and 18, ShmPutImage at 24 and 26.
      const bool core = r[0] == X_PutImage;
      const bool shm = w.shm_opcode_ > 0 && r[0] == w.shm_opcode_ && r[1] == kShmPutImage;
      const int at = core ? 16 : 24;
      if ((core || shm) && card32(4) == w.form_ && int16(at) == kRenditionRect.x &&
          int16(at + 2) == kRenditionRect.y)
        ++w.paints_;
    }
    XRecordFreeData(d);
  }

  const XServer& x_;
  XWindow form_;
  Rect spot_;
  Picture before_;
  Display* control_ = nullptr;
  Display* data_ = nullptr;
  XRecordContext context_ = 0;
  GC gc_ = nullptr;
  int shm_opcode_ = -1;
  long paints_ = 0;
};

class Soak : public ProgramTest, public testing::WithParamInterface<int> {
 public:
  // The witness's connections go while the server is still there.
  void TearDown() override {
    witness_.reset();
    ProgramTest::TearDown();
  }

 protected:
  Usage Measure() const {
    return {ResidentKiB(program_->Pid()), ResidentKiB(x_->ServerPid()), WrittenBytes(program_->Pid()),
            x_->ClientResources(form_),   x_->ClientPixmapBytes(form_), x_->FreeColormapCells(),
            x_->ColormapColors()};
  }

  // A batch of presses by Enter, with the rendition's place cleared before it. Returns once the
  // program has handled every press of it and the rendition shows; fails telling whether the
  // program lost presses or did not get through its input in time.
  void PressBatch() {
    x_->ExposeArea(form_, kRenditionRect);
    ASSERT_TRUE(WaitForBackgroundAtRendition());
    for (int i = 0; i < kBatch; ++i) x_->Tap(XK_Return);
    pressed_ += kBatch;
    witness_->Mark();
    const bool handled = WaitUntil([&] { return witness_->MarkReached(); }, kBatchTimeout);
    long painted = witness_->Paints();
    // What the server recorded may still be on its way to the test.
    if (handled) WaitUntil([&] { return (painted = witness_->Paints()) >= pressed_; }, 1000ms);
    ASSERT_TRUE(handled) << "the program did not get through its input: " << kBatchTimeout.count()
                         << " ms after the last press it had not yet handled an event sent after it, "
                         << "and had painted " << painted << " of " << pressed_ << " presses";
    ASSERT_EQ(painted, pressed_) << "the program lost " << pressed_ - painted
                                 << " presses: it handled the events sent after them, and painted " << painted
                                 << " times for " << pressed_ << " presses";
    const Picture shown =
        x_->Grab(form_, kRenditionRect.x, kRenditionRect.y, kRenditionRect.width, kRenditionRect.height);
    ASSERT_TRUE(Shows(shown, RenditionOnScreen())) << "after " << pressed_ << " presses";
  }

  std::unique_ptr<Witness> witness_;
  long pressed_ = 0;
};

TEST_P(Soak, MemoryAndServerResourcesStayFlat) {
  Launch({.depth = GetParam()});
  FocusForm();
  // The spot: the client area's bottom right corner, where neither the photo nor the rendition
  // reaches and nothing is drawn but the background.
  const Rect client = x_->ClientRect(form_);
  witness_ = std::make_unique<Witness>(*x_, form_, Rect{client.width - 8, client.height - 8, 8, 8});
  ASSERT_TRUE(SamePixels(witness_->SpotBefore(), Picture(8, 8, x_->OnScreenGrid(kBtnFace)), {}))
      << "the spot is not background";

  const auto start = std::chrono::steady_clock::now();
  while (pressed_ < kWarmUp) ASSERT_NO_FATAL_FAILURE(PressBatch());
  const Usage before = Measure();
  while (pressed_ < kPresses) ASSERT_NO_FATAL_FAILURE(PressBatch());
  const Usage after = Measure();
  const auto took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start);

  std::cout << "soak at " << GetParam() << " bits: " << kPresses << " presses in " << took.count()
            << " ms\n  program RSS " << before.rss_kib << " KiB after " << kWarmUp << " presses, "
            << after.rss_kib << " KiB after " << kPresses << " (growth " << after.rss_kib - before.rss_kib
            << " KiB)\n  server resources " << Describe(before.resources) << "pixmap bytes "
            << before.pixmap_bytes << ", free colormap cells " << before.free_cells
            << "\n  after: " << Describe(after.resources) << "pixmap bytes " << after.pixmap_bytes
            << ", free colormap cells " << after.free_cells << "\n  server RSS growth "
            << after.server_rss_kib - before.server_rss_kib << " KiB\n  sent to the server "
            << (after.written - before.written) / (kPresses - kWarmUp) << " bytes a press\n";
  // Each press sends at least one image request: the pixels themselves, or, through shared
  // memory, the 40-byte request that points the server at them. Both figures are taken with
  // every press before them handled.
  EXPECT_GE((after.written - before.written) / (kPresses - kWarmUp), 40);
  if (kRssTells) {
    EXPECT_LE(after.rss_kib - before.rss_kib, kRssGrowthKiB);
  }
  EXPECT_EQ(after.resources, before.resources);
  EXPECT_EQ(after.pixmap_bytes, before.pixmap_bytes);
  EXPECT_EQ(after.free_cells, before.free_cells);
  EXPECT_TRUE(after.colormap == before.colormap) << "the colormap's cells changed";
  // Cells the program allocates again and again without freeing would grow the server.
  EXPECT_LE(after.server_rss_kib - before.server_rss_kib, kRssGrowthKiB);
  EXPECT_TRUE(WaitForPhoto());
  EXPECT_TRUE(program_->Running());
}

INSTANTIATE_TEST_SUITE_P(Window, Soak, testing::Values(24, 8), [](const testing::TestParamInfo<int>& p) {
  return std::to_string(p.param) + "bit";
});

}  // namespace
}  // namespace gvtest
