// XGetImage over the SDL window's own X connection, after it has sent everything it queued.
#include "x11_grab.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace render_test {

// Copies a window's pixels from the X server row by row from the top, the order that at() indexes
// by, and returns the picture still empty when SDL reports no X11 window or the attributes or
// image can't be had.
WindowPicture grab_window(SDL_Window* window) {
  WindowPicture out;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return out;
  Display* display = info.info.x11.display;
  XSync(display, False);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return out;
  XImage* image = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return out;
  out.width = image->width;
  out.height = image->height;
  // The mask's position cancels out in the division, so no shift is needed: with mask 0xff0000,
  // pixel 0x80ff00 gives 0x800000 / 0xff0000, about 0.502.
  auto channel = [](unsigned long pixel, unsigned long mask) {
    return static_cast<float>(pixel & mask) / static_cast<float>(mask);
  };
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      out.pixels.push_back(
          {channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)});
    }
  XDestroyImage(image);
  return out;
}

}  // namespace render_test
