// The main form: the start-up sequence, the close, the settings dialog and the mode handlers.
#include "app/wMain.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "app/IniAccess.h"
#include "app/OneInstance.h"
#include "app/Preferences.h"
#include "app/VCLUtils.h"
#include "base/Basic.h"
#include "base/MiscProcs.h"
#include "base/RegWrap.h"
#include "base/WinUtils.h"
#include "platform/Platform.h"
#include "platform/common/ShowGeometry.h"
#include "show/DisplayEngine.h"
#include "show/PictLib.h"

namespace velmora {

const char* const kProductTitle = "Velmora 2.1";
const char* const kRegistryKey = "Software\\Velmora 2.1";
const char* const kSemaphoreName = "Velmora 2.1 Semaphore";
const char* const kCaptionText = "Velmora 2.1. Press ESC for extra options.";

namespace {

const char* const kWarnNoColour =
    "Your screen is not in high-color or true-color mode which means you will not be able to see "
    "the images. Please correct this by changing settings in the Control Panel / Display Settings.";
const char* const kWarnFewShades =
    "Your screen is not fully optimized for this screen saver. The images will show but not in "
    "full range of shades.\r\n\r\nTo view the images in full quality go to Control Panel / Display "
    "Settings and set the color depth to 24-bit or 32-bit.";
const char* const kShowRefused =
    "Sorry, this software works only on High-Color and True-Color displays. You can adjust the "
    "color depth by running Control Panel / Display applet.";
const char* const kLinkCaption = "Click here to visit Velmora 2.1 home page";

bool g_previewPainting = false;
// Set by every mode handler: a command line that runs none (a preview without a window) must
// still end the program rather than leave it waiting, invisible, for ever.
bool g_modeHandled = false;

// Runs an event handler; an error that leaves it is reported the framework's way and the
// loop goes on.
template <typename Handler>
void Guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(std::runtime_error("Unknown error"));
  }
}

std::string TrimControls(const std::string& s) {
  size_t first = 0;
  size_t last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= 32) --last;
  return s.substr(first, last - first);
}

}  // namespace

TfrmMain frmMain;
QscrData* ScrData = nullptr;

std::string RegisteredDataFolder() {
  const std::string stored = TrimControls(RegReadString(RegRoot::LocalMachine, kRegistryKey, "DataFolder"));
  // Nothing stored: where the user sets the folder, the Pictures folder serves until then.
  return stored.empty() ? Sys().DefaultDataFolder() : stored;
}

void ShowException(const std::exception& e) {
  std::string message = e.what();
  if (!message.empty() && message.back() != '.') message += '.';
  Gui().ApplicationMessageBox(message, Gui().ApplicationTitle(), kMbOk | kMbIconError);
}

void TfrmMain::FormShow() {
  Guarded([] { Gui().PostToForm(FormMessage::Startup); });
}

void TfrmMain::UMStartup() {
  Guarded([this] {
    if (started_) return;
    started_ = true;
    MainForm& form = Gui().Form();
    SavedBounds = form.GetBounds();
    form.SetBounds(Bounds{0, 0, 0, 0});
    form.SetCaption(kProductTitle);
    Gui().SetApplicationTitle(kProductTitle);
    DataFolder = RegisteredDataFolder();
    if (!Sys().DirectoryExists(DataFolder)) {
      // Where the user sets the folder in the settings dialog, the dialog opens all the same
      // (after the box, when a stored folder has gone) so that another can be chosen.
      const bool chooseInDialog = form.HasFolderRow() && ConfiguresSettings(Sys().CommandLine());
      if (!chooseInDialog || !DataFolder.empty()) {
        InfoBox(std::string("Invalid data folder: \"") + DataFolder + "\". Please reinstall " + kProductTitle);
      }
      if (!chooseInDialog) {
        CloseMainForm();
        return;
      }
      DataFolder.clear();  // no config.ini until a folder is chosen
    } else {
      UseDataFolder(DataFolder);
    }
    LoadPreferences();
    ScrData = ScrCreate(form.Handle(), Sys().CommandLine());
    ScrSetOnSaver(*ScrData, DoSaver);
    ScrSetOnPreviewInit(*ScrData, DoPreviewInit);
    ScrSetOnPreviewPaint(*ScrData, DoPreviewPaint);
    ScrSetOnPreviewDone(*ScrData, DoPreviewDone);
    ScrSetOnConfigure(*ScrData, DoConfigure);
    ScrSetOnChangePassword(*ScrData, DoChangePassword);
    ScrSetOnInstall(*ScrData, DoInstall);
    g_modeHandled = false;
    {
      // A close request handled while the mode ran left the record to this point: the show's
      // and the preview's loops use it until the dispatch returns, also when it ends with an
      // error.
      struct FreeIfClosed {
        const TfrmMain& form;
        ~FreeIfClosed() {
          if (form.closed_) ScrFree(ScrData);
        }
      } freeIfClosed{*this};
      ScrDispatch(*ScrData);
    }
    if (!g_modeHandled) CloseMainForm();
  });
}

void TfrmMain::FormClose() {
  Guarded([this] {
    if (closed_) return;
    SavePreferences();
    if (ScrData != nullptr && ScrDispatchActive()) {
      // A mode still runs further up the stack (the show, the preview, a modal box): it ends
      // first, and the start-up frees the record once the dispatch has returned.
      ScrRequestEnd(*ScrData);
    } else {
      ScrFree(ScrData);
    }
    closed_ = true;
  });
}

void TfrmMain::scrWaitChange() {
  Guarded([] { Gui().Form().SetPanelText(std::to_string(Gui().Form().ScrollPosition())); });
}

void TfrmMain::btnOKClick() {
  Guarded([] {
    StoreDelay();
    StoreProportions();
    StoreChosenFolder();
    CloseMainForm();
  });
}

void TfrmMain::btnChooseClick() {
  Guarded([] { ChooseDataFolder(); });
}

void TfrmMain::btnCancelClick() {
  Guarded([] { CloseMainForm(); });
}

void TfrmMain::labURLClick() {
  Guarded([] { OpenHomePage(); });
}

void CloseMainForm() { Gui().PostToForm(FormMessage::Close); }

int RunApplication() {
  Gui().Run(frmMain);
  PreviewBitmap.reset();
  RuntimeShutdown();
  return 0;
}

void SetupDelayControls() {
  MainForm& form = Gui().Form();
  form.SetScrollMin(kMinImageDelay);
  form.SetScrollMax(kMaxImageDelay);
  form.SetScrollSteps(1, 10);
  form.SetScrollPosition(ImageDelay);
  form.SetLinkLabel(kLinkCaption);
}

void StoreDelay() { ImageDelay = Gui().Form().ScrollPosition(); }

void SetupProportionsCheck() { Gui().Form().SetProportionsCheck(KeepProportions == 1); }

namespace {

// A folder chosen in the dialog and not yet stored: OK stores it, Cancel forgets it.
std::string g_chosenFolder;

// The folder as the row shows it: without its closing delimiter.
std::string FolderForDisplay(const std::string& folder) {
  std::string shown = folder;
  while (shown.size() > 1 && shown.back() == Sys().PathDelimiter()) shown.pop_back();
  return shown;
}

}  // namespace

bool ConfiguresSettings(const std::string& commandLine) {
  char mode = 0;
  int32_t number = 0;
  ScrParseCommandLine(commandLine, mode, number);
  return mode == 'C';
}

void UseDataFolder(const std::string& folder) {
  DataFolder = AddBackslash(folder);
  ConfigFile = DataFolder + "config.ini";
  PictureFolder = DataFolder;
}

void SetupFolderRow() {
  g_chosenFolder.clear();
  MainForm& form = Gui().Form();
  if (form.HasFolderRow()) form.SetFolderText(FolderForDisplay(DataFolder));
}

void ChooseDataFolder() {
  MainForm& form = Gui().Form();
  if (!form.HasFolderRow()) return;
  const std::string current = g_chosenFolder.empty() ? FolderForDisplay(DataFolder) : g_chosenFolder;
  const std::string chosen = FolderForDisplay(Gui().ChooseFolder(current));
  if (chosen.empty()) return;
  // A folder without photos may still be meant (they may come later); the user is told.
  PictureList pictures;
  ListPictures(pictures, chosen);
  const bool photos = std::any_of(pictures.begin(), pictures.end(),
                                  [](const std::string& p) { return Sys().RegularFileExists(p); });
  if (!photos) WarnBox("The folder " + chosen + " holds no JPEG photos.");
  g_chosenFolder = chosen;
  form.SetFolderText(chosen);
}

void StoreChosenFolder() {
  if (g_chosenFolder.empty()) return;
  const std::string chosen = g_chosenFolder;
  g_chosenFolder.clear();
  if (AddBackslash(chosen) == DataFolder) return;
  if (!Sys().RegWriteString(RegRoot::LocalMachine, kRegistryKey, "DataFolder", chosen)) {
    WarnBox("The photos folder " + chosen + " could not be stored; the show keeps " +
            (DataFolder.empty() ? std::string("none") : FolderForDisplay(DataFolder)) + ".");
    return;
  }
  // The delay and the proportions go with the folder into its config.ini.
  UseDataFolder(chosen);
}

void StoreProportions() { KeepProportions = Gui().Form().ProportionsCheck() ? 1 : 0; }

void DoConfigure(QscrData&) {
  g_modeHandled = true;
  MainForm& form = Gui().Form();
  form.SetBounds(SavedBounds);
  form.ShowControl(FormControl::boxDelay);
  form.ShowControl(FormControl::boxHomePage);
  form.ShowControl(FormControl::btnOK);
  form.ShowControl(FormControl::btnCancel);
  SetupDelayControls();
  SetupProportionsCheck();
  SetupFolderRow();
  const int32_t bits = BitsPerPixel(form.GetCanvas());
  if (bits < 15) {
    WarnBox(kWarnNoColour);
  } else if (bits < 24) {
    WarnBox(kWarnFewShades);
  }
}

void DoChangePassword(QscrData& data) {
  g_modeHandled = true;
  ScrChangePassword(data.ParentWindow);
  CloseMainForm();
}

void DoInstall(QscrData&) {
  g_modeHandled = true;
  try {
    ScrInstall(Sys().ProgramPath());
  } catch (...) {
    // An install that fails ends the program like one that worked.
  }
  CloseMainForm();
}

QcycleInfo ShowInfo(QscrData& scr, ImageControl& image) {
  QcycleInfo info;
  info.Scr = &scr;
  info.Folder = PictureFolder;
  info.Image = &image;
  info.Delay = ImageDelay;
  info.KeepProportions = KeepProportions == 1;
  info.PictureArea = ShowGeometryFor(Gui().Monitors()).picture;
  info.Caption = kCaptionText;
  info.EscKey = 1;
  return info;
}

void DoSaver(QscrData&) {
  g_modeHandled = true;
  if (SemaphoreExists(kSemaphoreName)) {
    CloseMainForm();
    return;
  }
  const SemaphoreId semaphore = SemaphoreCreate(kSemaphoreName);
  try {
    MainForm& form = Gui().Form();
    if (BitsPerPixel(form.GetCanvas()) < 15) {
      WarnBox(kShowRefused);
      CloseMainForm();
    } else {
      Gui().ShowCursor(false);
      Gui().SetCursorPos(Gui().ScreenWidth(), Gui().ScreenHeight());
      form.BecomeShowWindow();
      ImageControl& image = form.CreateImageControl();
      QcycleInfo info = ShowInfo(*ScrData, image);
      info.Window = form.Handle();
      info.OnEscape = ShowExtrasMenu;
      RunSlideShow(info);
    }
  } catch (...) {
    CloseMainForm();
    throw;
  }
  CloseMainForm();
  Gui().SetCursorPos(Gui().ScreenWidth() / 2, Gui().ScreenHeight() / 2);
  SemaphoreClose(semaphore);
}

namespace {

// The applet may take the preview away while its picture decodes, which takes a second or more
// for a large photograph: the decode is abandoned once the parent window is gone (or a close
// request came), so that the preview ends at once instead of after the picture.
bool AbandonWithoutParent(void* context) noexcept {
  QscrData& data = *static_cast<QscrData*>(context);
  try {
    Rect r;
    return ScrEndRequested(data) || !Gui().GetWindowRect(data.ParentWindow, r);
  } catch (...) {
    // A question that fails is no answer: the decode goes on.
  }
  return false;
}

}  // namespace

void DoPreviewInit(QscrData& data) {
  g_modeHandled = true;
  PreviewBitmap = Gfx().CreateBitmap();
  const DecodeWatch watch(AbandonWithoutParent, &data);
  // A parent that is no window gives no size; there is then nothing to fit to.
  if (data.PreviewWidth > 0 && data.PreviewHeight > 0) {
    LoadRandomPictureFitted(*PreviewBitmap, PictureFolder, data.PreviewWidth, data.PreviewHeight, KeepProportions == 1);
  } else {
    LoadRandomPicture(*PreviewBitmap, PictureFolder);
  }
}

void DoPreviewPaint(QscrData& data) {
  if (g_previewPainting) return;
  g_previewPainting = true;
  struct Clear {
    ~Clear() { g_previewPainting = false; }
  } clear;
  if (!PreviewBitmap) return;
  std::unique_ptr<WindowCanvas> canvas = Gui().GetWindowCanvas(data.PreviewWindow);
  if (canvas) canvas->GetCanvas().Draw(0, 0, *PreviewBitmap);
}

void DoPreviewDone(QscrData&) {
  PreviewBitmap.reset();
  CloseMainForm();
}

void ResetMainFormForTests() {
  frmMain = TfrmMain();
  ScrFree(ScrData);
  g_previewPainting = false;
  g_modeHandled = false;
  ResetPreferences();
  IniSelect("", "");
}

}  // namespace velmora
