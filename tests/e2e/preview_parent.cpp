// A stand-in for the program that hands the saver a window for its preview (the Display
// Properties applet on Windows): makes a top-level window of the size asked for, prints its id
// in decimal once it is on the screen, and destroys it when told to ("destroy" on standard
// input, or the end of the input).
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  int width = 152;
  int height = 112;
  if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) {
    std::fprintf(stderr, "usage: velmora-e2e-parent [WxH]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "velmora-e2e-parent: no X display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  // A white window, so that a preview that paints nothing shows.
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, BlackPixel(display, screen),
                                            WhitePixel(display, screen));
  XStoreName(display, window, "Velmora preview parent");
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  std::printf("%lu\n", static_cast<unsigned long>(window));
  std::fflush(stdout);
  char line[64];
  while (std::fgets(line, sizeof line, stdin) != nullptr && std::strncmp(line, "destroy", 7) != 0) {
  }
  XDestroyWindow(display, window);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
