// Linked into a test build of the program: memory runs out at one allocation of start-up. The
// allocations counted are the program's own, each operator new and each pixel store, from the
// start until a top-level window is first painted; the one numbered GV_OOM_AT (from 1)
// fails as if memory had run out, and none fails when it is 0 or unset. The program writes on
// standard output "failed allocation N" when it fails one, and at that first paint "painted
// after N allocations", so that a test can go through every allocation start-up makes. At exit
// it writes what is still alive.
//
// With GV_REFUSE_PIXELS=1 every pixel store is refused besides, from the start to the end, as
// where the memory for pictures has run out for good: each paint of the photo and each press
// fail the same way. With GV_FONT_MATCHES=N the font system matches N fonts, and every match
// after those fails as fontconfig's does when it runs out of memory.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "platform/backends/x11/x11.h"
#include "platform/pixels/pixelstore.h"
#include "tests/support/refusal_notes.h"

namespace {

// Constant-initialised, so that allocations made before any constructor of the program runs
// are counted too.
std::atomic<long> allocations{0};
std::atomic<bool> counting{true};

long FailAt() {
  static const long n = [] {
    const char* text = std::getenv("GV_OOM_AT");
    return text ? std::atol(text) : 0L;
  }();
  return n;
}

bool RefusesPixels() {
  static const bool refuses = [] {
    const char* text = std::getenv("GV_REFUSE_PIXELS");
    return text && std::string_view(text) == "1";
  }();
  return refuses;
}

// Written without allocating: the note of a failed allocation comes from operator new.
void Note(const char* format, long n) {
  char line[64];
  const int length = std::snprintf(line, sizeof line, format, n);
  if (length > 0) (void)!write(STDOUT_FILENO, line, static_cast<std::size_t>(length));
}

bool Fails() {
  if (!counting.load()) return false;
  const long n = ++allocations;
  if (n != FailAt()) return false;
  Note("failed allocation %ld\n", n);
  return true;
}

// Counts a font match; whether it is to fail, noted as a failed allocation is.
bool MatchFails() {
  static const long allowed = [] {
    const char* text = std::getenv("GV_FONT_MATCHES");
    return text ? std::atol(text) : -1L;
  }();
  static std::atomic<long> matches{0};
  const long n = ++matches;
  if (allowed < 0 || n <= allowed) return false;
  Note("failed font match %ld\n", n);
  return true;
}

void* Allocate(std::size_t size, std::size_t alignment = 0) {
  if (Fails()) return nullptr;
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  void* p = nullptr;
  return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment = 0) {
  void* p = Allocate(size, alignment);
  if (!p) throw std::bad_alloc();
  return p;
}

const bool installed = [] {
  gv::PixelStoreAllowed = [](std::size_t) { return !Fails() && !RefusesPixels(); };
  gv::x11::TopLevelPainted = [] {
    if (counting.exchange(false)) Note("painted after %ld allocations\n", allocations.load());
  };
  gvtest::NoteAliveAtExit();
  return true;
}();

}  // namespace

// fontconfig's matches, taken in place of the library's: the program's font match ends in one of
// them, and each calls the library's unless the match is to fail, as fontconfig's does when it
// runs out of memory. Declared with the types left opaque (an FcResult is an int), so that no
// font header comes into the program's test build. fontconfig calls its own within itself, not
// these, so a match is counted once.
struct _FcConfig;
struct _FcPattern;
struct _FcFontSet;
constexpr int kResultOutOfMemory = 4;  // FcResultOutOfMemory
extern "C" _FcPattern* FcFontMatch(_FcConfig* config, _FcPattern* pattern, int* result) {
  using Match = _FcPattern* (*)(_FcConfig*, _FcPattern*, int*);
  static const auto library = reinterpret_cast<Match>(dlsym(RTLD_NEXT, "FcFontMatch"));
  if (!MatchFails()) return library(config, pattern, result);
  *result = kResultOutOfMemory;
  return nullptr;
}
extern "C" _FcPattern* FcFontSetMatch(_FcConfig* config, _FcFontSet** sets, int nsets, _FcPattern* pattern,
                                      int* result) {
  using Match = _FcPattern* (*)(_FcConfig*, _FcFontSet**, int, _FcPattern*, int*);
  static const auto library = reinterpret_cast<Match>(dlsym(RTLD_NEXT, "FcFontSetMatch"));
  if (!MatchFails()) return library(config, sets, nsets, pattern, result);
  *result = kResultOutOfMemory;
  return nullptr;
}

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
