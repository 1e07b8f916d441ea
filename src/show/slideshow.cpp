// The show loop: list, shuffle, show each picture, hold it for the delay, poll the input.
#include <exception>
#include <new>
#include <utility>

#include "base/Errors.h"
#include "base/MiscProcs.h"
#include "base/Random.h"
#include "platform/Platform.h"
#include "show/DisplayEngine.h"

namespace velmora {

void RunSlideShow(QcycleInfo& info) {
  QcycleState state;
  state.Info = &info;
  state.Stop = false;
  info.EscPressed = false;
  state.Mirrored = (Sys().TickCount() & 1u) != 0;
  state.Bitmap = Gfx().CreateBitmap();

  FillCanvas(info.Image->GetCanvas(), Rgb(0, 0, 0));
  info.Image->Repaint();
  Gui().ProcessMessages();
  if (ScrEndRequested(*info.Scr)) return;

  ListPictures(state.List, info.Folder);
  ShufflePictures(state.List);
  if (state.List.empty()) return;

  const auto count = static_cast<int32_t>(state.List.size());
  state.Index = 0;
  do {
    ShowPicture(state);
    StopwatchStart(state.Timer);
    double elapsed = 0.0;
    do {
      Sys().Sleep(50);
      elapsed = StopwatchSeconds(state.Timer);
      if (!state.Stop) CheckInput(state);
    } while (!state.Stop && !(static_cast<double>(info.Delay) < elapsed));
    state.Index = Wrap(state.Index + 1, 0, count - 1);
    if (state.Index == 0) {
      state.Mirrored = !state.Mirrored;
      // A fault that hits every picture must not hide behind a black screen: when a whole
      // pass showed nothing and the image library failed on its pictures, the last failure
      // ends the show and is reported.
      if (!state.Stop && state.ShownInPass == 0 && state.PrepareFailure) {
        std::rethrow_exception(state.PrepareFailure);
      }
      state.ShownInPass = 0;
      state.PrepareFailure = nullptr;
    }
  } while (!state.Stop);
}

bool CheckInput(QcycleState& state) {
  QcycleInfo& info = *state.Info;
  // A close request to the program ends the show without asking for anything more.
  if (ScrEndRequested(*info.Scr)) {
    state.Stop = true;
    return true;
  }
  bool mouse = ScrMouseActivity(*info.Scr);
  int32_t key = ScrFirstKey(*info.Scr);
  // What the decode watch saw counts as if it were seen now: a short tap or a small movement
  // is over by the time the decode has been abandoned.
  if (state.InputSeen) mouse = true;
  if (state.EscSeen && key == QUndefined) key = info.EscKey;
  state.InputSeen = false;
  state.EscSeen = false;
  info.EscPressed = key == info.EscKey;
  if (info.EscPressed) {
    Gui().ShowCursor(true);
    bool goOn = false;
    try {
      goOn = info.OnEscape != nullptr && info.OnEscape(*state.Bitmap);
    } catch (...) {
      Gui().ShowCursor(false);
      throw;
    }
    if (goOn) {
      key = QUndefined;
      mouse = false;
      ScrResetMouse(*info.Scr);
    }
    Gui().ShowCursor(false);
  }
  state.Stop = mouse || key != QUndefined;
  if (state.Stop && !ScrPasswordOK(info.Window)) {
    state.Stop = false;
    ScrResetMouse(*info.Scr);
  }
  // The extras menu and the password dialog run loops of their own, where a close request
  // may have arrived.
  if (ScrEndRequested(*info.Scr)) state.Stop = true;
  return state.Stop;
}

void ShufflePictures(PictureList& list) {
  if (list.size() < 2) return;
  Randomize();
  const auto count = static_cast<int32_t>(list.size());
  for (int32_t i = 0; i < count; ++i) {
    const int32_t j = Random(count);
    std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
  }
}

void FillCanvas(Canvas& canvas, Colour colour) { canvas.FillRect(canvas.ClipRect(), colour); }

Rect PictureAreaOf(const QcycleInfo& info) {
  const Rect& a = info.PictureArea;
  if (a.right > a.left && a.bottom > a.top) return a;
  return Rect{0, 0, Gui().ScreenWidth(), Gui().ScreenHeight()};
}

namespace {

// Polls the input while a picture decodes: activity (or a close request) abandons the decode so
// that the show can end at once; Esc is only noted, and the menu opens once a picture is shown.
bool AbandonForInput(void* context) noexcept {
  QcycleState& state = *static_cast<QcycleState*>(context);
  try {
    QcycleInfo& info = *state.Info;
    if (ScrEndRequested(*info.Scr)) return true;
    const bool mouse = ScrMouseActivity(*info.Scr);
    const int32_t key = ScrFirstKey(*info.Scr);
    if (mouse || (key != QUndefined && key != info.EscKey)) {
      state.InputSeen = true;
      return true;
    }
    if (key == info.EscKey) state.EscSeen = true;
  } catch (...) {
    // An input device that fails reads as no input, as everywhere else.
  }
  return false;
}

}  // namespace

void ShowPicture(QcycleState& state) {
  const std::string& name = state.List[static_cast<size_t>(state.Index)];
  // The picture is prepared in the spare bitmap and only a finished one takes the shown one's
  // place: a picture that fails half-way leaves the bitmap (and the wallpaper the extras menu
  // would save from it) exactly as the screen shows it.
  if (!state.Spare) state.Spare = Gfx().CreateBitmap();
  const DecodeWatch watch(AbandonForInput, &state);
  try {
    // Load, fit and mirror in one road: the same bitmap, without passes the result does not
    // need.
    const Rect area = PictureAreaOf(*state.Info);
    const int32_t width = area.right - area.left;
    const int32_t height = area.bottom - area.top;
    const bool prepared = state.Info->KeepProportions
                              ? PreparePictureKeepingProportions(*state.Spare, name, width, height, state.Mirrored)
                              : PreparePicture(*state.Spare, name, width, height, state.Mirrored);
    if (!prepared) return;
  } catch (const EMon&) {
    // One picture the image library cannot prepare is skipped like one that cannot be
    // loaded: the screen keeps what it showed and the show goes on.
    state.PrepareFailure = std::current_exception();
    return;
  } catch (const std::bad_alloc&) {
    state.PrepareFailure = std::current_exception();
    return;
  }
  std::swap(state.Bitmap, state.Spare);
  state.ShownInPass++;
  DrawCaption(state.Bitmap->GetCanvas(), state.Info->Caption);
  if (Random(10) == 0) {
    WipeBoxIn(state);
  } else {
    WipeLines(state);
  }
  Gui().ProcessMessages();
}

}  // namespace velmora
