/* The floor of start-up: the least program that shows the photo. Xlib and libjpeg-turbo, no
 * text, no toolkit: it opens the display, maps a window of grayview's size where grayview puts
 * its own, decodes the same JPEG bytes grayview carries straight into an image of the screen's
 * pixel layout on its heap, and puts that image into the window on each exposure. The first
 * paint is the photo on screen.
 *
 * Built with GV_CAPTION it is the plain Xft reference instead: the same, and the button's
 * caption drawn with Xft the obvious way, fontconfig initialised with the system's whole
 * configuration and the font opened by name.
 *
 * Built with GV_PHASE_CLOCK it writes the end of each stage of its start-up to the standard
 * error, as grayview's timed build does ("phase NAME NANOSECONDS REQUESTS TRIPS", monotonic
 * clock, with what it has sent to the server so far when bench/xcounts.c is linked in), and the
 * steps of its decode. With GV_BGR_ROWS too, it decodes into rows as grayview's bitmap holds
 * them (blue, green, red, 3 bytes a pixel, each row a multiple of 4 bytes) and makes the
 * screen's image from them after its decode, so that the two decodes compare like with like.
 *
 * The benchmark runs it on an Xvfb of depth 24 and ends it with a signal; it assumes a
 * TrueColor visual of 32 bits a pixel and says so otherwise. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <jpeglib.h>

#ifdef GV_CAPTION
#include <X11/Xft/Xft.h>
#include <fontconfig/fontconfig.h>
#endif

/* The photo's JPEG bytes, assembled in from resources/photo.jpg (floor_photo.S). */
extern const unsigned char gv_floor_photo[];
extern const unsigned char gv_floor_photo_end[];

/* Where grayview's window opens with no window manager, and its size; the photo at its top
 * left, and the button the reference writes its caption in. */
enum { kLeft = 301, kTop = 225, kWidth = 618, kHeight = 348 };
enum { kButtonLeft = 248, kButtonTop = 136, kButtonWidth = 75, kButtonHeight = 25 };
static const unsigned long kFace = 0xc0c0c0; /* the window's background, grayview's on X11 */

#ifdef GV_PHASE_CLOCK
void gv_phase_counts(long long* requests, long long* roundTrips) __attribute__((weak));

static void phase(const char* name) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long requests = -1, trips = -1;
  if (gv_phase_counts) gv_phase_counts(&requests, &trips);
  char line[120];
  const int n = snprintf(line, sizeof line, "phase %s %lld %lld %lld\n", name,
                         (long long)now.tv_sec * 1000000000LL + now.tv_nsec, requests, trips);
  if (n > 0 && write(2, line, (size_t)n) < 0) return;
}
#else
#define phase(name) ((void)0)
#endif

static void fail(const char* what) {
  fprintf(stderr, "floor: %s\n", what);
  exit(1);
}

#ifdef GV_BGR_ROWS
enum { kBytes = 3 };
static const J_COLOR_SPACE kOutput = JCS_EXT_BGR;
#else
enum { kBytes = 4 };
static const J_COLOR_SPACE kOutput = JCS_EXT_BGRX;
#endif

/* Decodes the photo into rows of kBytes a pixel, blue first, each row's length a multiple of 4. */
static char* decode(unsigned* width, unsigned* height, size_t* stride) {
  struct jpeg_decompress_struct cinfo;
  struct jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr); /* the photo is ours: an error is a fault, and exits */
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, gv_floor_photo, (unsigned long)(gv_floor_photo_end - gv_floor_photo));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = kOutput;
  jpeg_start_decompress(&cinfo);
  phase("photo.start");
  *width = cinfo.output_width;
  *height = cinfo.output_height;
  *stride = ((size_t)*width * kBytes + 3) / 4 * 4;
  char* pixels = malloc(*stride * *height);
  if (!pixels) fail("out of memory");
  phase("photo.buffer");
  while (cinfo.output_scanline < *height) {
    JSAMPROW row = (JSAMPROW)(pixels + (size_t)cinfo.output_scanline * *stride);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  phase("photo.rows");
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return pixels;
}

/* The decoded rows as a ZPixmap image of 32 bits a pixel, blue in its lowest byte. */
static XImage* image_of(Display* dpy, Visual* visual, int depth, char* rows, unsigned width,
                        unsigned height, size_t stride) {
  char* pixels = rows;
  if (kBytes != 4) {
    pixels = malloc((size_t)width * height * 4);
    if (!pixels) fail("out of memory");
    for (unsigned y = 0; y < height; ++y)
      for (unsigned x = 0; x < width; ++x) {
        const char* s = rows + y * stride + x * kBytes;
        char* d = pixels + ((size_t)y * width + x) * 4;
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 0;
      }
    free(rows);
  }
  XImage* image = XCreateImage(dpy, visual, (unsigned)depth, ZPixmap, 0, pixels, width, height, 32, 0);
  if (!image) fail("cannot make the image");
  return image;
}

int main(void) {
  phase("loaded");
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) fail("cannot open the display");
  const int screen = DefaultScreen(dpy);
  Visual* visual = DefaultVisual(dpy, screen);
  const int depth = DefaultDepth(dpy, screen);
  if (visual->class != TrueColor || depth < 24 || visual->blue_mask != 0xff) fail("needs a 24-bit TrueColor visual");
  phase("display");

#ifdef GV_CAPTION
  if (!FcInit()) fail("cannot initialise fontconfig");
  XftFont* font = XftFontOpenName(dpy, screen, "MS Sans Serif:pixelsize=11");
  if (!font) fail("cannot open the font");
  const char caption[] = "-->>";
  XGlyphInfo extents;
  XftTextExtentsUtf8(dpy, font, (const FcChar8*)caption, (int)strlen(caption), &extents);
  phase("font");
#endif

  XSetWindowAttributes attributes;
  attributes.background_pixel = kFace;
  attributes.event_mask = ExposureMask;
  const Window window = XCreateWindow(dpy, RootWindow(dpy, screen), kLeft, kTop, kWidth, kHeight, 0, depth,
                                      InputOutput, visual, CWBackPixel | CWEventMask, &attributes);
  XStoreName(dpy, window, "floor");
  XMapWindow(dpy, window);
  XFlush(dpy);
  const GC gc = XCreateGC(dpy, window, 0, NULL);
  phase("window");

  unsigned width, height;
  size_t stride;
  char* rows = decode(&width, &height, &stride);
  phase("photo");
  XImage* photo = image_of(dpy, visual, depth, rows, width, height, stride);

#ifdef GV_CAPTION
  XftDraw* draw = XftDrawCreate(dpy, window, visual, DefaultColormap(dpy, screen));
  XRenderColor black = {0, 0, 0, 0xffff};
  XftColor ink;
  if (!draw || !XftColorAllocValue(dpy, visual, DefaultColormap(dpy, screen), &black, &ink))
    fail("cannot draw the caption");
  const int textX = kButtonLeft + (kButtonWidth - extents.xOff) / 2;
  const int textY = kButtonTop + (kButtonHeight - font->ascent - font->descent) / 2 + font->ascent;
#endif

  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type != Expose || ev.xexpose.count != 0) continue;
    XPutImage(dpy, window, gc, photo, 0, 0, 0, 0, (unsigned)photo->width, (unsigned)photo->height);
#ifdef GV_CAPTION
    XftDrawStringUtf8(draw, &ink, font, textX, textY, (const FcChar8*)caption, (int)strlen(caption));
#endif
    XFlush(dpy);
  }
}
