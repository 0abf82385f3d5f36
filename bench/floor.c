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
 * error, as grayview's timed build does ("phase NAME NANOSECONDS", monotonic clock).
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
static const unsigned long kFace = 0xd4d0c8; /* the window's background, as grayview's */

#ifdef GV_PHASE_CLOCK
static void phase(const char* name) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[80];
  const int n = snprintf(line, sizeof line, "phase %s %lld\n", name,
                         (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  if (n > 0 && write(2, line, (size_t)n) < 0) return;
}
#else
#define phase(name) ((void)0)
#endif

static void fail(const char* what) {
  fprintf(stderr, "floor: %s\n", what);
  exit(1);
}

/* Decodes the photo into a ZPixmap image of 32 bits a pixel, blue in its lowest byte. */
static XImage* decode(Display* dpy, Visual* visual, int depth) {
  struct jpeg_decompress_struct cinfo;
  struct jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr); /* the photo is ours: an error is a fault, and exits */
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, gv_floor_photo, (unsigned long)(gv_floor_photo_end - gv_floor_photo));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&cinfo);
  const unsigned width = cinfo.output_width, height = cinfo.output_height;
  char* pixels = malloc((size_t)width * height * 4);
  if (!pixels) fail("out of memory");
  while (cinfo.output_scanline < height) {
    JSAMPROW row = (JSAMPROW)(pixels + (size_t)cinfo.output_scanline * width * 4);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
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

  XImage* photo = decode(dpy, visual, depth);
  phase("photo");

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
