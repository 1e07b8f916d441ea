/*
 * Shows a message box with bare Xlib on a connection of its own: ShowPlainBox opens the display,
 * builds a Box, runs it and closes the display again. The Box constructor measures everything
 * before any window exists: it reads the work area, loads a core font, wraps the text with
 * WrapText using that font's widths and derives the window size from it. Run creates and maps the
 * window and loops on events until a key, a click on OK, the window manager's close or the
 * window's destruction ends it. The destructor frees the GC, window and font while the connection
 * is still open.
 */
#include "platform/x11/PlainBox.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

#include "platform/System.h"
#include "platform/common/WorkArea.h"

namespace velmora::x11 {

// Each paragraph is filled word by word: a word joins the line while the joined text measures no
// more than width. For example, at 6 pixels a character and width 60, "aaaa bbbb cccc" gives "aaaa
// bbbb" (54) and then "cccc", since the whole would be 84.
std::vector<std::string> WrapText(const std::string& text, int32_t width,
                                  const std::function<int32_t(const std::string&)>& measure) {
  std::vector<std::string> lines;
  std::string paragraph;
  auto wrap = [&](const std::string& p) {
    std::string line;
    size_t at = 0;
    // The test is <= so that the word after the last space is still taken; an empty paragraph
    // yields one empty line, and runs of spaces give empty words, which keeps the spaces.
    while (at <= p.size()) {
      size_t end = p.find(' ', at);
      if (end == std::string::npos) end = p.size();
      const std::string word = p.substr(at, end - at);
      at = end + 1;
      const std::string longer = line.empty() ? word : line + " " + word;
      // Only a non-empty line can be ended, so a word wider than width goes on an empty line as it
      // is.
      if (!line.empty() && measure(longer) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = longer;
      }
    }
    lines.push_back(line);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    // A "\r" directly before "\n" is skipped; a lone "\r" stays in the text.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') {
      wrap(paragraph);
      paragraph.clear();
    } else {
      paragraph += text[i];
    }
  }
  // The text after the last "\n" is always wrapped, so a text ending in "\n" ends with an empty
  // line.
  wrap(paragraph);
  return lines;
}

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kMostTextWidth = 420;

// The desktop's work area (_NET_WORKAREA of the current desktop), else the whole screen.
Rect WorkAreaOf(Display* display) {
  const int screen = DefaultScreen(display);
  Rect area{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom workArea = XInternAtom(display, "_NET_WORKAREA", False);
  // Asks for the first four 32-bit values of the root's _NET_WORKAREA: x, y, width and height.
  if (XGetWindowProperty(display, DefaultRootWindow(display), workArea, 0, 4, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    if (type == XA_CARDINAL && format == 32 && count == 4) {
      // Xlib hands 32-bit property data back as an array of long, whatever the size of long.
      const auto* v = reinterpret_cast<const long*>(data);
      // Width and height become right and bottom: 0, 24, 1920, 1056 gives the Rect 0, 24, 1920,
      // 1080. A zero width or height keeps the whole screen.
      if (v[2] > 0 && v[3] > 0) area = Rect{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
                                            static_cast<int32_t>(v[0] + v[2]), static_cast<int32_t>(v[1] + v[3])};
    }
    XFree(data);
  }
  return area;
}

// The pixel of a named colour in the default colour map, or the fallback when the map cannot give
// it.
unsigned long Colour(Display* display, const char* name, unsigned long fallback) {
  XColor shown{};
  XColor exact{};
  if (XAllocNamedColor(display, DefaultColormap(display, DefaultScreen(display)), name, &shown, &exact)) {
    return shown.pixel;
  }
  return fallback;
}

class Box {
 public:
  Box(Display* display, const std::string& caption, const std::string& text, uint32_t flags)
      : display_(display), caption_(caption), flags_(flags) {
    const int screen = DefaultScreen(display_);
    black_ = BlackPixel(display_, screen);
    white_ = WhitePixel(display_, screen);
    face_ = Colour(display_, "gray85", white_);
    font_ = XLoadQueryFont(display_, "-*-helvetica-medium-r-normal--12-*-*-*-p-*-iso8859-1");
    if (font_ == nullptr) font_ = XLoadQueryFont(display_, "fixed");
    auto measure = [this](const std::string& s) { return Width(s); };
    // As wide as a line of text may be, and on a small screen no wider than the work area.
    area_ = WorkAreaOf(display_);
    // On a 640-wide area with an icon, 640 - 24 - 44 - 12 - 2 = 558 leaves the text its full 420;
    // on a 400-wide one only 318. The floor of 1 keeps the width positive on a tiny area.
    const int room = area_.right - area_.left - 2 * kMargin - IconWidth() - kMargin - 2;
    lines_ = WrapText(text, std::max(std::min(kMostTextWidth, room), 1), measure);
    for (const std::string& line : lines_) textWidth_ = std::max(textWidth_, Width(line));
    lineHeight_ = font_ != nullptr ? font_->ascent + font_->descent : 13;
    const int textHeight = static_cast<int>(lines_.size()) * lineHeight_;
    // A 300-pixel text with an icon gives 12 + 44 + 300 + 24 = 380; the floor of 99 keeps the
    // button inside.
    width_ = std::max(kMargin + IconWidth() + textWidth_ + 2 * kMargin, kButtonWidth + 2 * kMargin);
    // Two 13-pixel lines beside an icon: 12 + max(32, 26) + 12 + 23 + 12 = 91.
    height_ = kMargin + std::max(IconWidth() > 0 ? kIconSize : 0, textHeight) + kMargin + kButtonHeight + kMargin;
  }
  ~Box() {
    if (gc_ != nullptr) XFreeGC(display_, gc_);
    // window_ is 0 once a DestroyNotify was seen, so a window the server already destroyed is not
    // destroyed again.
    if (window_ != 0) XDestroyWindow(display_, window_);
    if (font_ != nullptr) XFreeFont(display_, font_);
    // Sends the frees and waits until the server has handled them.
    XSync(display_, False);
  }

  void Run() {
    const int screen = DefaultScreen(display_);
    const WindowFit fit = FitInWorkArea(area_, width_, height_, 0, 0);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = face_;
    attributes.border_pixel = black_;
    // StructureNotifyMask brings the DestroyNotify the loop ends on; presses and releases are both
    // needed for a click on OK.
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    window_ = XCreateWindow(display_, RootWindow(display_, screen), fit.left, fit.top, static_cast<unsigned>(width_),
                            static_cast<unsigned>(height_), 1, CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    XStoreName(display_, window_, caption_.c_str());
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    // XStoreName sets a Latin-1 name, so the UTF-8 caption also goes into _NET_WM_NAME.
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption_.data()), static_cast<int>(caption_.size()));
    // A dialog of fixed size that stays above the other windows.
    XSizeHints* hints = XAllocSizeHints();
    // Equal minimum and maximum sizes keep the window at its computed size.
    hints->flags = PPosition | PMinSize | PMaxSize;
    hints->x = fit.left;
    hints->y = fit.top;
    hints->min_width = hints->max_width = width_;
    hints->min_height = hints->max_height = height_;
    XSetWMNormalHints(display_, window_, hints);
    XFree(hints);
    const Atom type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
    const Atom above = XInternAtom(display_, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&above), 1);
    Atom deleteWindow = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    // With WM_DELETE_WINDOW registered, the window manager's close arrives as a ClientMessage
    // instead of ending the connection.
    XSetWMProtocols(display_, window_, &deleteWindow, 1);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    if (font_ != nullptr) XSetFont(display_, gc_, font_->fid);
    XMapRaised(display_, window_);

    bool focused = false;
    for (;;) {
      XEvent event;
      XNextEvent(display_, &event);
      switch (event.type) {
        case Expose:
          // A count of 0 marks the last rectangle of a batch, so a batch is painted once.
          if (event.xexpose.count == 0) Paint();
          // Without a window manager nothing else gives the box the keyboard.
          if (!focused) {
            focused = true;
            XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
          }
          break;
        case KeyPress: {
          // Index 0 is the unshifted symbol, so Return, Esc and Space count with Shift held too.
          const KeySym key = XLookupKeysym(&event.xkey, 0);
          if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space) return;
          break;
        }
        case ButtonPress:
          // A press counts only with the left button over OK.
          pressed_ = event.xbutton.button == Button1 && OnButton(event.xbutton.x, event.xbutton.y);
          break;
        case ButtonRelease:
          // A click closes the box only when both press and release fall on OK; releasing
          // elsewhere cancels it.
          if (pressed_ && event.xbutton.button == Button1 && OnButton(event.xbutton.x, event.xbutton.y)) return;
          pressed_ = false;
          break;
        case ClientMessage:
          if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) return;
          break;
        case DestroyNotify:
          if (event.xdestroywindow.window == window_) {
            // Set before returning so that the destructor leaves the already destroyed window
            // alone.
            window_ = 0;
            return;
          }
          break;
        default:
          break;
      }
    }
  }

 private:
  int Width(const std::string& s) const {
    if (font_ == nullptr) return static_cast<int>(s.size()) * 6;
    return XTextWidth(font_, s.data(), static_cast<int>(s.size()));
  }
  // Any of the bits 0xF0 asks for an icon and reserves its 32 pixels plus a margin.
  int IconWidth() const { return (flags_ & 0xF0u) != 0 ? kIconSize + kMargin : 0; }
  int ButtonLeft() const { return (width_ - kButtonWidth) / 2; }
  int ButtonTop() const { return height_ - kMargin - kButtonHeight; }
  // Half-open on the right and bottom, like the 75 by 23 pixels filled for the button.
  bool OnButton(int x, int y) const {
    return x >= ButtonLeft() && x < ButtonLeft() + kButtonWidth && y >= ButtonTop() && y < ButtonTop() + kButtonHeight;
  }

  // Draws the whole box each time; text baselines lie at 12 + ascent + i * lineHeight, so 22 and
  // 35 for ascent 10 and line height 13.
  void Paint() {
    XSetForeground(display_, gc_, black_);
    PaintIcon();
    const int ascent = font_ != nullptr ? font_->ascent : 10;
    const int left = kMargin + IconWidth();
    for (size_t i = 0; i < lines_.size(); ++i) {
      XDrawString(display_, window_, gc_, left, kMargin + ascent + static_cast<int>(i) * lineHeight_,
                  lines_[i].data(), static_cast<int>(lines_[i].size()));
    }
    // The OK button, the default one: a raised face with a dark outline.
    const int bx = ButtonLeft();
    const int by = ButtonTop();
    XSetForeground(display_, gc_, white_);
    XFillRectangle(display_, window_, gc_, bx, by, kButtonWidth, kButtonHeight);
    XSetForeground(display_, gc_, black_);
    // XDrawRectangle covers width + 1 pixels, hence the - 1; the second outline one pixel inside
    // makes the thicker border of a default button.
    XDrawRectangle(display_, window_, gc_, bx, by, kButtonWidth - 1, kButtonHeight - 1);
    XDrawRectangle(display_, window_, gc_, bx + 1, by + 1, kButtonWidth - 3, kButtonHeight - 3);
    const std::string ok = "OK";
    // The baseline centres the ascent-above-descent height in the button: ascent 11 and descent 3
    // put it at by + 15.
    XDrawString(display_, window_, gc_, bx + (kButtonWidth - Width(ok)) / 2,
                by + (kButtonHeight + ascent - (font_ != nullptr ? font_->descent : 2)) / 2, ok.data(),
                static_cast<int>(ok.size()));
    XFlush(display_);
  }

  // The icon of the box's kind in black and white: a triangle with "!" for a warning, a circle
  // with "i" for information, a circle with "x" for an error.
  void PaintIcon() {
    const uint32_t kind = flags_ & 0xF0u;
    // Any kind other than warning or error gets the circle with "i".
    if (kind == 0) return;
    const int x = kMargin;
    const int y = kMargin;
    const int s = kIconSize;
    std::string mark = "i";
    if (kind == kMbIconWarning) {
      XPoint corners[3] = {{static_cast<short>(x + s / 2), static_cast<short>(y)},
                           {static_cast<short>(x + s - 1), static_cast<short>(y + s - 1)},
                           {static_cast<short>(x), static_cast<short>(y + s - 1)}};
      XSetForeground(display_, gc_, white_);
      XFillPolygon(display_, window_, gc_, corners, 3, Convex, CoordModeOrigin);
      XSetForeground(display_, gc_, black_);
      XPoint outline[4] = {corners[0], corners[1], corners[2], corners[0]};
      XDrawLines(display_, window_, gc_, outline, 4, CoordModeOrigin);
      mark = "!";
    } else {
      XSetForeground(display_, gc_, white_);
      // Arc angles are in 64ths of a degree: 360 * 64 is the full circle.
      XFillArc(display_, window_, gc_, x, y, s - 1, s - 1, 0, 360 * 64);
      XSetForeground(display_, gc_, black_);
      XDrawArc(display_, window_, gc_, x, y, s - 1, s - 1, 0, 360 * 64);
      if (kind == kMbIconError) mark = "x";
    }
    const int ascent = font_ != nullptr ? font_->ascent : 10;
    // The mark is centred horizontally and its baseline placed a little below the icon's middle.
    XDrawString(display_, window_, gc_, x + (s - Width(mark)) / 2, y + (s + ascent) / 2 + 2, mark.data(),
                static_cast<int>(mark.size()));
  }

  Display* display_;
  std::string caption_;
  uint32_t flags_;
  unsigned long black_ = 0;
  unsigned long white_ = 0;
  unsigned long face_ = 0;
  XFontStruct* font_ = nullptr;
  std::vector<std::string> lines_;
  int textWidth_ = 0;
  int lineHeight_ = 13;
  Rect area_;
  int width_ = 0;
  int height_ = 0;
  Window window_ = 0;
  GC gc_ = nullptr;
  bool pressed_ = false;
};

}  // namespace

bool ShowPlainBox(const std::string& caption, const std::string& text, uint32_t flags) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  {
    // The box lives in its own scope so that its destructor frees its resources before the display
    // is closed.
    Box box(display, caption, text, flags);
    box.Run();
  }
  XCloseDisplay(display);
  // False only when the display could not be opened; a box that ran always gives true.
  return true;
}

}  // namespace velmora::x11
