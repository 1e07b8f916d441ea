#include "app/WindowShow.h"

#include <exception>

#include "app/Preferences.h"
#include "app/wMain.h"
#include "base/Basic.h"
#include "base/MiscProcs.h"
#include "platform/Platform.h"
#include "platform/common/ShowGeometry.h"
#include "show/DisplayEngine.h"

namespace velmora {
namespace {

// Where the line goes: the middle of the picture's area, in a font that fits its width.
void DrawLine(ImageControl& image, const std::string& line) {
  Canvas& canvas = image.GetCanvas();
  FillCanvas(canvas, Rgb(0, 0, 0));
  const Rect area = ShowGeometryFor(Gui().Monitors()).picture;
  const int32_t width = area.right - area.left;
  const int32_t height = area.bottom - area.top;
  int32_t font = CaptionFontHeight(height);
  TextSize size{};
  for (;; --font) {
    canvas.SetFont("Arial", font, false);
    size = canvas.TextExtent(line);
    if (size.cx <= width - 16 || font <= 8) break;
  }
  const int32_t x = area.left + (size.cx <= width - 16 ? (width - size.cx) / 2 : 8);
  canvas.TextOut(x, area.top + (height - size.cy) / 2, line, Rgb(192, 224, 255));
  image.Repaint();
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  std::string line;
  for (char c : text) {
    if (c != ' ' || line.empty() || line.back() != ' ') line += c;
  }
  return line;
}

// Polls as the show does while it holds a picture, so that the platform's devices hear the end
// and the window is kept painted; what they read is not this show's to judge.
void WaitForEnd(QscrData& scr) {
  while (!ScrEndRequested(scr)) {
    Sys().Sleep(50);
    ScrMouseActivity(scr);
  }
}

}  // namespace

std::string NoFolderLine(const std::string& folder) {
  const std::string fix = " Choose one in: velmora /c";
  if (folder.empty()) return std::string(kProductTitle) + ": no photo folder is set." + fix;
  return std::string(kProductTitle) + ": the photo folder \"" + folder + "\" is not there." + fix;
}

std::string NoPicturesLine(const std::string& folder) {
  return std::string(kProductTitle) + ": no photos (*.jpg, *.jpeg) in \"" + folder + "\".";
}

void RunWindowShow(ImageControl& image, QscrData& scr, int32_t delay,
                   const std::function<void(const std::string&)>& report) {
  std::string line;
  DataFolder = RegisteredDataFolder();
  if (!Sys().DirectoryExists(DataFolder)) {
    line = NoFolderLine(DataFolder);
  } else {
    DataFolder = AddBackslash(DataFolder);
    ConfigFile = DataFolder + "config.ini";
    PictureFolder = DataFolder;
    LoadPreferences();
    if (delay != 0) ImageDelay = Clamp(delay, kMinImageDelay, kMaxImageDelay);
    QcycleInfo info = ShowInfo(scr, image);
    try {
      RunSlideShow(info);
      // Without input the show ends early only when the folder listed no picture.
      if (!ScrEndRequested(scr)) line = NoPicturesLine(PictureFolder);
    } catch (const std::exception& e) {
      line = std::string(kProductTitle) + ": " + OneLine(e.what());
    } catch (...) {
      line = std::string(kProductTitle) + ": Unknown error";
    }
  }
  if (!line.empty() && !ScrEndRequested(scr)) {
    DrawLine(image, line);
    if (report) report(line);
    WaitForEnd(scr);
  }
  ResetPreferences();
}

}  // namespace velmora
