/* A peer of start-up: the floor's window as a developer would write it with SDL2, SDL_image and
 * SDL_ttf: the photo decoded from the same JPEG bytes built in (floor_photo.S) and a button
 * "-->>" drawn where grayview has them, the caption in the sans face the caption maps to
 * (GV_SANS_FONT). Built with GV_SOFTWARE it asks for SDL's software renderer and a window surface
 * of the X server's own, without OpenGL (which SDL would otherwise put behind the surface too),
 * else it takes the default renderer (OpenGL where the server offers it). The benchmark ends it
 * with a signal. */
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#ifdef GV_SOFTWARE
enum { kRenderer = SDL_RENDERER_SOFTWARE };
#else
enum { kRenderer = 0 };
#endif

extern const unsigned char gv_floor_photo[];
extern const unsigned char gv_floor_photo_end[];

static int fail(const char* what) {
  SDL_Log("sdl2 peer: %s: %s", what, SDL_GetError());
  return 1;
}

int main(int argc, char** argv) {
  (void)argc, (void)argv;
#ifdef GV_SOFTWARE
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
#endif
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) return fail("cannot start");
  SDL_Window* window = SDL_CreateWindow("Form1", 301, 225, 618, 348, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, kRenderer) : NULL;
  if (!renderer) return fail("cannot make the window");
  SDL_Surface* photo =
      IMG_Load_RW(SDL_RWFromConstMem(gv_floor_photo, (int)(gv_floor_photo_end - gv_floor_photo)), 1);
  TTF_Font* font = TTF_OpenFont(GV_SANS_FONT, 11);
  SDL_Surface* caption = font ? TTF_RenderUTF8_Blended(font, "-->>", (SDL_Color){0, 0, 0, 255}) : NULL;
  if (!photo || !caption) return fail("cannot decode the photo or the caption");
  SDL_Texture* photoTexture = SDL_CreateTextureFromSurface(renderer, photo);
  SDL_Texture* captionTexture = SDL_CreateTextureFromSurface(renderer, caption);
  const SDL_Rect photoAt = {0, 0, photo->w, photo->h};
  const SDL_Rect button = {248, 136, 75, 25};
  const SDL_Rect captionAt = {button.x + (button.w - caption->w) / 2, button.y + (button.h - caption->h) / 2,
                              caption->w, caption->h};
  for (int draw = 1;;) {
    if (draw) {
      SDL_SetRenderDrawColor(renderer, 0xc0, 0xc0, 0xc0, 0xff);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, photoTexture, NULL, &photoAt);
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0xff);
      SDL_RenderDrawRect(renderer, &button);
      SDL_RenderCopy(renderer, captionTexture, NULL, &captionAt);
      SDL_RenderPresent(renderer);
    }
    SDL_Event ev;
    if (!SDL_WaitEvent(&ev) || ev.type == SDL_QUIT) break;
    draw = ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_EXPOSED;
  }
  SDL_Quit();
  return 0;
}
