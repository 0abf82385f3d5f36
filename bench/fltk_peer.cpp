// A peer of start-up: the floor's window as a developer would write it in FLTK 1.3, the photo
// in a box and the button "-->>" placed where grayview has them, the photo decoded from the same
// JPEG bytes built in (floor_photo.S) by FLTK's own JPEG image. The benchmark ends it with a
// signal.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_Window.H>

#include <cstdio>

extern "C" const unsigned char gv_floor_photo[];

int main(int argc, char** argv) {
  Fl_JPEG_Image photo("photo", gv_floor_photo);
  if (photo.fail()) {
    std::fprintf(stderr, "fltk peer: cannot decode the photo\n");
    return 1;
  }
  Fl_Window window(301, 225, 618, 348, "Form1");
  Fl_Box image(0, 0, photo.w(), photo.h());
  image.image(photo);
  Fl_Button button(248, 136, 75, 25, "-->>");
  window.end();
  window.show(argc, argv);
  return Fl::run();
}
