// The two wipes and the caption.
#include "base/Basic.h"
#include "base/Random.h"
#include "platform/Platform.h"
#include "show/DisplayEngine.h"

namespace velmora {
namespace {

// A band of the picture to the same place of the picture's area on the screen.
void CopyBand(QcycleState& state, const Rect& r) {
  const Rect area = PictureAreaOf(*state.Info);
  const Rect to{r.left + area.left, r.top + area.top, r.right + area.left, r.bottom + area.top};
  state.Info->Image->GetCanvas().CopyRect(to, state.Bitmap->GetCanvas(), r);
}

// One frame shown: repaint, pause, poll.
void EndFrame(QcycleState& state, uint32_t pauseMs) {
  state.Info->Image->Repaint();
  Sys().Sleep(pauseMs);
  CheckInput(state);
}

}  // namespace

void WipeBoxIn(QcycleState& state) {
  const int32_t w = state.Bitmap->Width();
  const int32_t h = state.Bitmap->Height();
  const int32_t hw = w / 2;
  const int32_t hh = h / 2;
  int32_t px = 0;
  int32_t py = 0;
  int32_t pw = w;
  int32_t p = 0;
  do {
    p += 5;
    const int32_t ex = Clamp((1000 - p) * hw / 1000, 0, hw);
    const int32_t ey = Clamp((1000 - p) * hh / 1000, 0, hh);
    const int32_t l = hw - ex;
    const int32_t t = hh - ey;
    const int32_t nw = 2 * ex;
    CopyBand(state, Rect{px, py, px + pw, t});             // top
    CopyBand(state, Rect{px, h - t, px + pw, h - py});     // bottom
    CopyBand(state, Rect{px, py, l, h - py});              // left
    CopyBand(state, Rect{w - l, py, w - px, h - py});      // right
    px = l;
    py = t;
    pw = nw;
    EndFrame(state, 20);
  } while (p < 1000 && !state.Stop);
}

void WipeLines(QcycleState& state) {
  const int32_t w = state.Bitmap->Width();
  const int32_t h = state.Bitmap->Height();
  for (int32_t y = 0; y < h; y += 3) {
    CopyBand(state, Rect{0, y, w, y + 1});
    EndFrame(state, 15);
    if (state.Stop) return;
  }
  for (int32_t y = h - 1; y + 3 > 0;) {
    CopyBand(state, Rect{0, y, w, y + 3});
    y -= 3;
    EndFrame(state, 15);
    if (state.Stop) return;
  }
}

int32_t CaptionFontHeight(int32_t screenHeight) { return Clamp(screenHeight / 64, 12, 64); }

void DrawCaption(Canvas& canvas, const std::string& text) {
  // Sized by the screen the picture fills: on several monitors, the primary one.
  const Rect primary = Gui().Monitors().primary;
  canvas.SetFont("Arial", CaptionFontHeight(primary.bottom - primary.top), true);
  const TextSize size = canvas.TextExtent(text);
  const Rect clip = canvas.ClipRect();
  int32_t x = Random(2) == 0 ? 16 : clip.right - size.cx - 16;
  int32_t y = clip.bottom - size.cy - 12;
  x += Random(4) - 2;
  y += Random(4) - 2;
  // A one-pixel dark outline, then the text itself; no background box.
  const Colour outline = Rgb(64, 64, 64);
  const int32_t around[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (const auto& d : around) canvas.TextOut(x + d[0], y + d[1], text, outline);
  canvas.TextOut(x, y, text, Rgb(192, 224, 255));
}

}  // namespace velmora
