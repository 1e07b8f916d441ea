// The slide show: the loop with its timing and input checks, the two wipes and the caption.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "base/Basic.h"
#include "platform/Graphics.h"
#include "platform/Gui.h"
#include "saver/SSaver.h"
#include "show/PictLib.h"

namespace velmora {

// The extras menu's handler: given the current picture, true means go on with the show.
using QescapeProc = bool (*)(Bitmap& picture);

// The parameters of one run, filled by the caller.
struct QcycleInfo {
  QscrData* Scr = nullptr;          // source of keyboard and mouse state
  WindowId Window = 0;              // owner of the password dialog
  std::string Folder;               // the picture folder, ending in a path delimiter
  ImageControl* Image = nullptr;    // the control that fills the screen
  int32_t Delay = 0;                // seconds each picture stays after its transition
  bool KeepProportions = false;     // fitted inside the screen, centred on black
  // Where in the control the picture goes (the primary monitor); empty: the whole screen.
  Rect PictureArea{};
  std::string Caption;              // drawn into every picture
  int32_t EscKey = 1;               // the key that opens the extras menu
  QescapeProc OnEscape = nullptr;
  bool EscPressed = false;          // written by every CheckInput
};

// The state of one run.
struct QcycleState {
  QcycleInfo* Info = nullptr;
  PictureList List;                 // full paths in playing order
  int32_t Index = 0;
  bool Mirrored = false;
  Stopwatch Timer;
  bool Stop = false;                // set only by CheckInput
  std::unique_ptr<velmora::Bitmap> Bitmap;  // the current picture as shown, reused for every picture
  // The next picture is prepared here and changes places with Bitmap once it is complete.
  std::unique_ptr<velmora::Bitmap> Spare;
  int32_t ShownInPass = 0;                 // pictures put on the screen in the current pass
  // Input the decode watch saw while a picture decoded, for the next CheckInput: activity that
  // ended the decode, and an Esc that only asks for the menu.
  bool InputSeen = false;
  bool EscSeen = false;
  std::exception_ptr PrepareFailure;       // the last picture of this pass the library failed on
};

// Runs the show until input ends it, the extras menu closes it, or there are no pictures.
void RunSlideShow(QcycleInfo& info);
// Polls the keyboard and the mouse; returns the new value of Stop.
bool CheckInput(QcycleState& state);
// The exchange shuffle: every entry exchanged with one drawn from the whole list.
void ShufflePictures(PictureList& list);
void FillCanvas(Canvas& canvas, Colour colour);
// The picture's place in the control: PictureArea, or the whole screen when that is empty.
Rect PictureAreaOf(const QcycleInfo& info);

void ShowPicture(QcycleState& state);
void WipeBoxIn(QcycleState& state);
void WipeLines(QcycleState& state);
void DrawCaption(Canvas& canvas, const std::string& text);

// Font height of the caption on a screen of that many lines.
int32_t CaptionFontHeight(int32_t screenHeight);

}  // namespace velmora
