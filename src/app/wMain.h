// The main form: start-up, close, the settings dialog's events and the seven mode handlers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Gui.h"
#include "saver/SSaver.h"
#include "show/DisplayEngine.h"

namespace velmora {

constexpr uint32_t UM_STARTUP = 0x08D2;  // the private start-up message
extern const char* const kProductTitle;   // "Velmora 2.1"
extern const char* const kRegistryKey;    // under HKEY_LOCAL_MACHINE
extern const char* const kSemaphoreName;
extern const char* const kCaptionText;

// The form's logic. The platform's main window reports its events here.
class TfrmMain : public MainFormEvents {
 public:
  void FormShow() override;
  void FormClose() override;
  void UMStartup() override;
  void scrWaitChange() override;
  void btnOKClick() override;
  void btnCancelClick() override;
  void labURLClick() override;
  void btnChooseClick() override;

  bool StartupDone() const { return started_; }
  bool Closed() const { return closed_; }

 private:
  bool started_ = false;
  bool closed_ = false;
};

extern TfrmMain frmMain;
extern QscrData* ScrData;

// Program entry: runs the application until its main form has closed, then the end-of-program
// steps. Returns the process's exit code.
int RunApplication();

// The data folder as the registry holds it, blanks and control characters around it removed.
std::string RegisteredDataFolder();

// Ends the program by posting a close request to the form.
void CloseMainForm();

// The settings dialog.
void SetupDelayControls();
void StoreDelay();
// The proportions check box: set from KeepProportions, and stored back on OK.
void SetupProportionsCheck();
void StoreProportions();
// The photos folder row, where the platform has one: shows the data folder; Choose... opens the
// folder chooser (a folder without photos gets a warning and may still be kept); OK stores a
// chosen folder where the data folder is read, and the delay then goes into its config.ini.
void SetupFolderRow();
void ChooseDataFolder();
void StoreChosenFolder();
// The data folder and its config.ini.
void UseDataFolder(const std::string& folder);
// True when the command line asks for the settings dialog.
bool ConfiguresSettings(const std::string& commandLine);

// The mode handlers.
void DoConfigure(QscrData& data);
void DoChangePassword(QscrData& data);
void DoInstall(QscrData& data);
void DoSaver(QscrData& data);
// The show's parameters from the preferences, for the show on the record `scr` in `image`: the
// folder, delay, proportions, the primary monitor's place, the caption; the caller adds the
// owner window and the extras menu where there are such.
QcycleInfo ShowInfo(QscrData& scr, ImageControl& image);
void DoPreviewInit(QscrData& data);
void DoPreviewPaint(QscrData& data);
void DoPreviewDone(QscrData& data);

// The extras menu of the show, and where the wallpaper file goes.
bool ShowExtrasMenu(Bitmap& picture);
std::string WindowsDir();

// The framework's standard report of an error that leaves an event handler.
void ShowException(const std::exception& e);

// Puts the form's guards and the shared state back to their start; for tests.
void ResetMainFormForTests();

}  // namespace velmora
