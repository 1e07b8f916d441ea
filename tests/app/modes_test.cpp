/*
 * Drives the whole program through RunApplication on the fake platform, one command line per run:
 * /s shows pictures full screen, /c opens the settings dialog, /p draws into a foreign preview
 * window, /a changes the password, and /d installs the program. AppTest gives each test a 64 x 48
 * screen, a windows folder and a data folder named in the registry. Tests that vary a setting row
 * by row build a FakePlatform of their own and reset the main form and host before each
 * RunApplication. Queued user actions, timed callbacks and held keys stand in for the user. The
 * results are read back from the fake's recorded boxes, calls, surfaces and files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "TestJpeg.h"
#include "TestSupport.h"
#include "app/IniAccess.h"
#include "app/Preferences.h"
#include "app/wMain.h"
#include "base/Random.h"
#include "base/WinUtils.h"
#include "image/BmpFile.h"

namespace velmora {
namespace {

using test::TempDir;

// The exact box text the show gives when the display has too few colour bits.
const char* const kRefused =
    "Sorry, this software works only on High-Color and True-Color displays. You can adjust the color depth by "
    "running Control Panel / Display applet.";

// Width, height and pixel bits of a BMP file; zeros when it cannot be read.
struct Shape {
  int32_t width = 0, height = 0, bits = 0;
  // The defaulted comparison checks all three fields, which EXPECT_EQ on two shapes needs.
  friend bool operator==(const Shape&, const Shape&) = default;
  // Lets gtest print a mismatch as "w x h x bits" rather than as raw bytes.
  friend std::ostream& operator<<(std::ostream& o, const Shape& s) {
    return o << s.width << " x " << s.height << " x " << s.bits;
  }
};

// Decodes the whole file with ImgDecodeBmp and copies width, height and pixel bits only when the
// decode succeeds. ImgFree runs either way, on the image ImgInit prepared.
Shape BmpShape(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A path that cannot be opened yields an empty byte vector, which is passed to the decoder like
  // any other.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  Qimage img;
  ImgInit(img);
  std::string reason;
  Shape shape;
  if (ImgDecodeBmp(bytes.data(), bytes.size(), img, reason)) shape = {img.Width, img.Height, img.PixelBits};
  ImgFree(img);
  return shape;
}

// Base for the program tests: resets the main form and the host on both sides of every test, so
// that one run's form and handlers do not reach the next.
class AppTest : public test::PlatformTest {
 protected:
  // The base resets run first. After that the screen is 64 x 48 and the registry names the data
  // folder, so every Run finds a valid, empty folder unless the test writes into it.
  void SetUp() override {
    PlatformTest::SetUp();
    ResetMainFormForTests();
    detail::ResetHostForTests();
    // The generator is process-wide; a show of one picture draws its wipes from it unshuffled.
    RandSeed(20240611);
    platform.gui.screenWidth = 64;
    platform.gui.screenHeight = 48;
    sys.windowsDirectory = windows.path();
    sys.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", data.path());
  }
  // The form and host are reset before the base TearDown, so its open-frame check and table reset
  // come last.
  void TearDown() override {
    ResetMainFormForTests();
    detail::ResetHostForTests();
    PlatformTest::TearDown();
  }
  // Sets the command line that the program parses, then runs the program to its end on the
  // fixture's platform. RunApplication's return value is dropped.
  void Run(const std::string& commandLine) {
    sys.commandLine = commandLine;
    RunApplication();
  }
  // Counts recorded system calls whose names begin with ProfileWrite. rfind from position 0 can
  // only match at the start, so it works as a prefix test.
  int ProfileWrites() const {
    int n = 0;
    for (const std::string& c : sys.calls) n += c.rfind("ProfileWrite", 0) == 0 ? 1 : 0;
    return n;
  }
  // Writes n flat 64 x 48 pictures p0.jpg, p1.jpg, and so on, each with a different first colour
  // value: 40, 100 and 160 for i = 0, 1, 2. From i = 4 the uint8_t cast wraps, so 280 becomes 24.
  void Pictures(int n) {
    for (int i = 0; i < n; ++i) {
      test::WriteFlatJpeg(data.File("p" + std::to_string(i) + ".jpg"), 64, 48, uint8_t(60 * i + 40), 100, 200);
    }
  }

  TempDir data;
  TempDir windows;
};

// Each row runs /s on its own FakePlatform, so its boxes and calls start empty. The registry value
// is absent, names a missing folder, names a file, or holds only blanks. Every row must end in
// exactly one box, with blanks shown trimmed to nothing. No input system may be created and the
// profile may not be written.
TEST_F(AppTest, InvalidDataFolderEndsWithTheMessage) {
  const struct {
    const char* what;
    std::optional<std::string> value;
    std::string shown;
  } rows[] = {
      {"no value", std::nullopt, ""},
      {"a missing folder", std::string("/no/such/folder"), "/no/such/folder"},
      {"a file", std::string("FILE"), "FILE"},
      {"blanks only", std::string("   "), ""},
  };
  for (const auto& r : rows) {
    fake::FakePlatform local;
    local.system.windowsDirectory = windows.path();
    ResetMainFormForTests();
    detail::ResetHostForTests();
    std::string value = r.value.value_or("");
    // FILE marks the row whose value is a real file in the data folder. Its path is only known at
    // run time, so the expected text below takes it as well.
    if (value == "FILE") value = data.Write("afile", "x");
    // The no-value row leaves the key out of the registry entirely, which is not the same as an
    // empty string.
    if (r.value) local.system.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", value);
    local.system.commandLine = "velmora /s";
    RunApplication();
    ASSERT_EQ(local.gui.appBoxes.size(), 1u) << r.what;
    const std::string shown = r.value && *r.value == "FILE" ? value : r.shown;
    EXPECT_EQ(local.gui.appBoxes[0].text, "Invalid data folder: \"" + shown + "\". Please reinstall Velmora 2.1") << r.what;
    EXPECT_EQ(local.gui.appBoxes[0].caption, "Velmora 2.1") << r.what;
    EXPECT_EQ(local.gui.appBoxes[0].flags, 0x40u) << r.what;
    EXPECT_TRUE(local.gui.formClosed);
    // No input system is created, so the run ends before any show begins.
    EXPECT_EQ(local.input.inputSystemsCreated, 0) << r.what;
    for (const std::string& c : local.system.calls) EXPECT_EQ(c.rfind("ProfileWrite", 0), std::string::npos) << c;
    // No config file is chosen once the folder is refused.
    EXPECT_EQ(ConfigFile, "");
  }
}

// Leading and trailing blanks, a tab and a CR LF are trimmed, and a trailing slash is not doubled:
// all three values give the folder with exactly one '/'. The picture folder equals the data
// folder, and config.ini lives in it.
TEST_F(AppTest, FolderIsTrimmedAndGetsOneDelimiter) {
  for (const std::string& value : {"  " + data.path() + "  ", data.path() + "/", "\t" + data.path() + "/ \r\n"}) {
    ResetMainFormForTests();
    sys.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", value);
    Run("velmora /d");
    EXPECT_EQ(DataFolder, data.path() + "/") << value;
    EXPECT_EQ(PictureFolder, DataFolder);
    EXPECT_EQ(ConfigFile, data.path() + "/config.ini");
  }
}

TEST_F(AppTest, StartupBoundsCaptionAndTitle) {
  Run("velmora /d");
  fake::FakeForm& form = platform.gui.TheForm();
  // The saved bounds centre a 403 x 231 form on the 64 x 48 screen. The offsets go negative and
  // C++ division truncates toward zero: (64 - 403) / 2 = -169 and (48 - 231) / 2 = -91.
  EXPECT_EQ(SavedBounds, (Bounds{(64 - 403) / 2, (48 - 231) / 2, 403, 231}));
  EXPECT_EQ(form.caption, "Velmora 2.1");
  EXPECT_EQ(platform.gui.applicationTitle, "Velmora 2.1");
  EXPECT_EQ(form.Look(), fake::FormLook::Collapsed);
}

// A Startup message posted while the /c dialog is open must not open the keyboard or the mouse a
// second time, and the devices are all closed at the end.
TEST_F(AppTest, SecondStartupAndSecondCloseDoNothing) {
  fake::FakeForm& form = platform.gui.TheForm();
  // A second start-up request reaches the loop while the dialog is up.
  platform.gui.userActions.push_back([this] { platform.gui.PostToForm(FormMessage::Startup); });
  platform.gui.userActions.push_back([&form] { form.ClickCancel(); });
  Run("velmora /c");
  EXPECT_EQ(platform.input.keyboardOpenedFor.size(), 1u);
  EXPECT_EQ(platform.input.mouseOpenedFor.size(), 1u);
  EXPECT_EQ(form.bounds, SavedBounds);
  EXPECT_EQ(platform.input.devicesOpen, 0);

  // Once more after the run, straight to the handlers: neither opens devices or writes again.
  const int writes = ProfileWrites();
  // Calling the handlers directly after the run checks that they guard themselves: no device
  // opens, no ScrData is made, and closing writes nothing more.
  frmMain.UMStartup();
  EXPECT_EQ(platform.input.keyboardOpenedFor.size(), 1u);
  EXPECT_EQ(ScrData, nullptr);
  frmMain.FormClose();
  EXPECT_EQ(ProfileWrites(), writes);
}

// With ImageDelay=5 loaded, the dialog opens at 5 on a 2..30 bar with steps of 1 and 10. Dragging
// to 17 and pressing OK writes 17 back in place of 5.
TEST_F(AppTest, ConfigureShowsTheDialogAtTheLoadedValue) {
  data.Write("config.ini", "[Main]\nImageDelay=5\n");
  fake::FakeForm& form = platform.gui.TheForm();
  int32_t seenPosition = 0;
  std::string seenPanel;
  // The action runs while the dialog is open, so the values it records are the ones shown when it
  // opened.
  platform.gui.userActions.push_back([&] {
    seenPosition = form.scrollPosition;
    seenPanel = form.panelText;
    form.DragScrollTo(17);
    form.ClickOK();
  });
  Run("velmora /c");
  EXPECT_EQ(seenPosition, 5);
  EXPECT_EQ(seenPanel, "5");
  EXPECT_EQ(form.bounds, SavedBounds);
  EXPECT_EQ(form.shown, (std::vector<FormControl>{FormControl::boxDelay, FormControl::boxHomePage, FormControl::btnOK,
                                                  FormControl::btnCancel}));
  EXPECT_EQ(form.scrollMin, 2);
  EXPECT_EQ(form.scrollMax, 30);
  EXPECT_EQ(form.scrollSmall, 1);
  EXPECT_EQ(form.scrollLarge, 10);
  EXPECT_EQ(form.linkCaption, "Click here to visit Velmora 2.1 home page");
  EXPECT_TRUE(form.linkStyled);
  EXPECT_TRUE(platform.gui.appBoxes.empty());  // 32 bits: no warning
  EXPECT_EQ(data.Read("config.ini"), "[Main]\nImageDelay=17\n");
}

// Cancel discards the drag to 17 and writes the loaded 5 back, leaving the file byte for byte as
// it was.
TEST_F(AppTest, CancelWritesTheLoadedValueBack) {
  data.Write("config.ini", "[Main]\nImageDelay=5\n");
  fake::FakeForm& form = platform.gui.TheForm();
  platform.gui.userActions.push_back([&] {
    form.DragScrollTo(17);
    form.ClickCancel();
  });
  Run("velmora /c");
  EXPECT_EQ(data.Read("config.ini"), "[Main]\nImageDelay=5\n");
}

// Each row opens the dialog with or without KeepProportions=1, checks that the box shows the
// loaded state, flips it once, and leaves by OK, Cancel or the close box. Only OK stores the
// flipped value, as 1 or 0; the other two write the loaded file back unchanged.
TEST_F(AppTest, ProportionsCheckBoxIsStoredOnOkAndTheLoadedValueKeptOtherwise) {
  const struct {
    const char* before;
    const char* how;  // "OK", "Cancel" or "close box", after one click on the check box
    bool shownChecked;
    const char* after;
  } rows[] = {
      {"[Main]\nImageDelay=5\n", "OK", false, "[Main]\nImageDelay=5\nKeepProportions=1\n"},
      {"[Main]\nImageDelay=5\n", "Cancel", false, "[Main]\nImageDelay=5\n"},
      {"[Main]\nImageDelay=5\n", "close box", false, "[Main]\nImageDelay=5\n"},
      {"[Main]\nImageDelay=5\nKeepProportions=1\n", "OK", true, "[Main]\nImageDelay=5\nKeepProportions=0\n"},
      {"[Main]\nImageDelay=5\nKeepProportions=1\n", "Cancel", true, "[Main]\nImageDelay=5\nKeepProportions=1\n"},
      {"[Main]\nImageDelay=5\nKeepProportions=1\n", "close box", true,
       "[Main]\nImageDelay=5\nKeepProportions=1\n"},
  };
  for (const auto& r : rows) {
    const std::string where = std::string(r.before) + " then " + r.how;
    fake::FakePlatform local;
    local.system.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", data.path());
    ResetMainFormForTests();
    detail::ResetHostForTests();
    data.Write("config.ini", r.before);
    fake::FakeForm& form = local.gui.TheForm();
    // Starts opposite to the expected value, so the check fails if the action never ran.
    bool seenChecked = !r.shownChecked;
    local.gui.userActions.push_back([&] {
      seenChecked = form.proportionsChecked;
      form.ClickProportionsCheck();
      EXPECT_EQ(form.proportionsChecked, !r.shownChecked) << where;
      if (std::string(r.how) == "OK") {
        form.ClickOK();
      } else if (std::string(r.how) == "Cancel") {
        form.ClickCancel();
      } else {
        form.ClickCloseBox();
      }
    });
    local.system.commandLine = "velmora /c";
    RunApplication();
    EXPECT_EQ(seenChecked, r.shownChecked) << where;
    EXPECT_EQ(data.Read("config.ini"), r.after) << where;
  }
}

// ---- The photos folder row (a platform whose user, not a setup program, sets the folder) -----

class FolderRowTest : public AppTest {
 protected:
  // Turns the folder row on, makes the registry writable, and puts one picture in the old data
  // folder and one in the photos folder. The old folder's config starts at delay 5.
  void SetUp() override {
    AppTest::SetUp();
    platform.gui.TheForm().folderRow = true;
    sys.registryWritable = true;
    data.Write("config.ini", "[Main]\nImageDelay=5\n");
    test::WriteFlatJpeg(data.File("old.jpg"), 16, 12, 200, 0, 0);
    test::WriteFlatJpeg(photos.File("new.jpg"), 16, 12, 0, 200, 0);
  }
  // The folder the registry holds now, or "(none)" when the value is missing.
  std::string Stored() {
    return sys.RegReadString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder").value_or("(none)");
  }
  // Opens the dialog, chooses `choices` in turn with Choose..., moves the delay to 9, and leaves
  // by `how` ("OK" or "Cancel").
  void Configure(std::vector<std::string> choices, const std::string& how) {
    fake::FakeForm& form = platform.gui.TheForm();
    // Each choice is queued for the chooser just before its Choose... click, so the chooser
    // answers the clicks in order.
    platform.gui.userActions.push_back([&form, choices, how, this] {
      // Records the row's text as the dialog opens, before any choice changes it.
      rowAtOpen = form.folderText;
      for (const std::string& c : choices) {
        platform.gui.folderChoices.push_back(c);
        form.ClickChoose();
      }
      form.DragScrollTo(9);
      if (how == "OK") {
        form.ClickOK();
      } else {
        form.ClickCancel();
      }
    });
    Run("velmora /c");
  }
  TempDir photos;
  TempDir empty;
  std::string rowAtOpen;
};

// Choosing the photos folder and pressing OK stores that folder in the registry and writes delay 9
// to the new folder's config.ini. The chooser starts at the old folder.
TEST_F(FolderRowTest, ChoosingAndOkStoresTheFolderWithTheDelay) {
  Configure({photos.path()}, "OK");
  EXPECT_EQ(rowAtOpen, data.path());
  ASSERT_EQ(platform.gui.folderChooserStarts.size(), 1u);
  EXPECT_EQ(platform.gui.folderChooserStarts[0], data.path());
  EXPECT_EQ(platform.gui.TheForm().folderText, photos.path());
  EXPECT_TRUE(platform.gui.appBoxes.empty());
  EXPECT_EQ(Stored(), photos.path());
  // The delay goes with the folder; the old folder's file keeps what it held.
  EXPECT_EQ(photos.Read("config.ini"), "[Main]\nImageDelay=9\n");
  EXPECT_EQ(data.Read("config.ini"), "[Main]\nImageDelay=5\n");
  // And the show then runs on it.
  ResetMainFormForTests();
  detail::ResetHostForTests();
  platform.input.HoldKey(30, 3000, 500);
  Run("velmora /s");
  EXPECT_EQ(PictureFolder, photos.path() + "/");
}

// Three ways to finish without a new folder: Cancel after a choice, a cancelled chooser (an empty
// choice), and the same folder given with a trailing slash. None of them may call RegWriteString
// or leave a config in the photos folder. OK still writes delay 9 to the old folder.
TEST_F(FolderRowTest, CancelAndACancelledChooserStoreNothing) {
  const struct {
    const char* what;
    std::vector<std::string> choices;
    const char* how;
    const char* config;  // the old folder's config.ini afterwards
  } rows[] = {
      {"chosen, then Cancel", {photos.path()}, "Cancel", "[Main]\nImageDelay=5\n"},
      {"the chooser cancelled, then OK", {""}, "OK", "[Main]\nImageDelay=9\n"},
      {"the same folder chosen, then OK", {data.path() + "/"}, "OK", "[Main]\nImageDelay=9\n"},
  };
  for (const auto& r : rows) {
    ResetMainFormForTests();
    detail::ResetHostForTests();
    data.Write("config.ini", "[Main]\nImageDelay=5\n");
    // Only this row's calls are checked for registry writes.
    sys.calls.clear();
    sys.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", data.path());
    Configure(r.choices, r.how);
    for (const std::string& c : sys.calls) EXPECT_EQ(c.rfind("RegWriteString", 0), std::string::npos) << r.what;
    EXPECT_EQ(Stored(), data.path()) << r.what;
    EXPECT_EQ(data.Read("config.ini"), r.config) << r.what;
    EXPECT_FALSE(std::filesystem::exists(photos.File("config.ini"))) << r.what;
  }
}

// A folder without JPEG files draws one warning, yet OK still stores it.
TEST_F(FolderRowTest, AFolderWithoutPhotosIsWarnedAboutAndMayBeKept) {
  Configure({empty.path()}, "OK");
  ASSERT_EQ(platform.gui.appBoxes.size(), 1u);
  EXPECT_EQ(platform.gui.appBoxes[0].text, "The folder " + empty.path() + " holds no JPEG photos.");
  EXPECT_EQ(platform.gui.appBoxes[0].flags, kMbOk | kMbIconWarning);
  EXPECT_EQ(Stored(), empty.path());
  // A folder named like a photo is no photo.
  std::filesystem::create_directory(empty.File("album.jpg"));
  platform.gui.appBoxes.clear();
  ResetMainFormForTests();
  detail::ResetHostForTests();
  Configure({empty.path()}, "Cancel");
  EXPECT_EQ(platform.gui.appBoxes.size(), 1u);
}

// With the registry read-only, the choice is reported and the registry keeps the old folder. OK
// still writes delay 9 to the old folder's config.
TEST_F(FolderRowTest, AFolderThatCannotBeStoredChangesNothing) {
  sys.registryWritable = false;
  Configure({photos.path()}, "OK");
  ASSERT_EQ(platform.gui.appBoxes.size(), 1u);
  EXPECT_EQ(platform.gui.appBoxes[0].text, "The photos folder " + photos.path() + " could not be stored; the show keeps " +
                                               data.path() + ".");
  EXPECT_EQ(Stored(), data.path());
  EXPECT_EQ(data.Read("config.ini"), "[Main]\nImageDelay=9\n");
}

// Without a stored folder the Pictures folder serves; the settings dialog opens even when there
// is no folder at all, so that one can be chosen.
TEST_F(FolderRowTest, WithoutAStoredFolderThePicturesFolderServes) {
  TempDir pictures;
  test::WriteFlatJpeg(pictures.File("holiday.jpg"), 16, 12, 0, 0, 200);
  // The rows cross a stored folder that is gone, a Pictures folder that exists or not, and /s or
  // /c. The show needs a usable folder or it gives the invalid-folder box; the dialog opens even
  // with none. A stored folder that is gone gives the box in both modes and shows its name; a
  // missing Pictures folder shows an empty name.
  const struct {
    const char* what;
    bool stored;            // a folder is stored (and gone)
    bool picturesExists;
    const char* command;
    bool box;               // the invalid-folder box
    bool dialog;            // the dialog opens
    const char* folder;     // the data folder used where the program goes on: "pictures", or "" for none
  } rows[] = {
      {"nothing stored, Pictures there: the show", false, true, "velmora /s", false, false, "pictures"},
      {"nothing stored, Pictures there: the dialog", false, true, "velmora /c", false, true, "pictures"},
      {"nothing stored, no Pictures: the show", false, false, "velmora /s", true, false, ""},
      {"nothing stored, no Pictures: the dialog", false, false, "velmora /c", false, true, ""},
      {"a stored folder gone: the show", true, true, "velmora /s", true, false, ""},
      {"a stored folder gone: the dialog", true, true, "velmora /c", true, true, ""},
  };
  for (const auto& r : rows) {
    fake::FakePlatform local;
    local.gui.TheForm().folderRow = true;
    local.system.registryWritable = true;
    local.system.windowsDirectory = windows.path();
    // defaultDataFolder stands for the Pictures folder; an empty value means there is none.
    local.system.defaultDataFolder = r.picturesExists ? pictures.path() : "";
    if (r.stored) local.system.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", "/gone");
    ResetMainFormForTests();
    detail::ResetHostForTests();
    bool dialog = false;
    // This action runs only if the dialog's loop runs. It records whether the delay box is
    // visible, then cancels.
    local.gui.userActions.push_back([&] {
      dialog = local.gui.TheForm().Visible(FormControl::boxDelay);
      local.gui.TheForm().ClickCancel();
    });
    // Key 30 from 3000 ms ends the show in the rows that start one.
    local.input.HoldKey(30, 3000, 500);
    local.system.commandLine = r.command;
    RunApplication();
    EXPECT_EQ(!local.gui.appBoxes.empty(), r.box) << r.what;
    if (r.box) {
      EXPECT_EQ(local.gui.appBoxes[0].text,
                std::string("Invalid data folder: \"") + (r.stored ? "/gone" : "") + "\". Please reinstall Velmora 2.1")
          << r.what;
    }
    EXPECT_EQ(dialog, r.dialog) << r.what;
    const std::string want = std::string(r.folder) == "pictures" ? pictures.path() + "/" : "";
    // DataFolder is checked only where the program went on: in the dialog, or in a show that gave
    // no box.
    if (r.dialog || !r.box) {
      EXPECT_EQ(DataFolder, want) << r.what;
    }
    if (r.dialog) {
      EXPECT_EQ(local.gui.TheForm().folderText, want.empty() ? "" : pictures.path()) << r.what;
    }
    // Nothing chosen: nothing stored.
    for (const std::string& c : local.system.calls) EXPECT_EQ(c.rfind("RegWriteString", 0), std::string::npos) << r.what;
  }
}

// Where a setup program sets the folder (Windows) there is no row, and nothing above changes.
TEST_F(AppTest, WithoutTheFolderRowTheDialogAndTheStartAreAsBefore) {
  // Without the row, Choose... and the default folder have no effect: the chooser never starts,
  // the row stays empty and the registry is not written.
  sys.defaultDataFolder = data.path();  // never used where the row is missing
  platform.gui.TheForm().folderRow = false;
  data.Write("config.ini", "[Main]\nImageDelay=5\n");
  platform.gui.userActions.push_back([this] {
    platform.gui.folderChoices.push_back(data.path());
    platform.gui.TheForm().ClickChoose();
    platform.gui.TheForm().ClickOK();
  });
  Run("velmora /c");
  EXPECT_TRUE(platform.gui.folderChooserStarts.empty());
  EXPECT_EQ(platform.gui.TheForm().folderText, "");
  for (const std::string& c : sys.calls) EXPECT_EQ(c.rfind("RegWriteString", 0), std::string::npos) << c;
}

// Starts from the default 5, since there is no config.ini. The arrow adds the small step, giving
// 6, and the track adds the large step, giving 16. Two more track clicks would reach 36 but stop
// at the maximum 30. Dragging to -5 stops at the minimum 2, which the panel then shows.
TEST_F(AppTest, ScrollBarStepsAndBounds) {
  fake::FakeForm& form = platform.gui.TheForm();
  std::vector<int32_t> positions;
  platform.gui.userActions.push_back([&] {
    form.ClickScrollArrow(+1);
    positions.push_back(form.scrollPosition);
    form.ClickScrollTrack(+1);
    positions.push_back(form.scrollPosition);
    form.ClickScrollTrack(+1);
    form.ClickScrollTrack(+1);
    positions.push_back(form.scrollPosition);
    form.DragScrollTo(-5);
    positions.push_back(form.scrollPosition);
    EXPECT_EQ(form.panelText, "2");
    form.ClickCloseBox();
  });
  Run("velmora /c");  // no config.ini: 5
  EXPECT_EQ(positions, (std::vector<int32_t>{6, 16, 30, 2}));
  // The close box writes the loaded value, as Cancel does.
  EXPECT_EQ(data.Read("config.ini"), "[Main]\nImageDelay=5\n");
}

// Each depth opens the dialog on its own FakePlatform. 8 and 16 bits give their warnings, 15 bits
// gets the 16-bit text, and 24 and 32 bits give none.
TEST_F(AppTest, ColourDepthWarningsOfTheDialog) {
  const struct {
    int32_t depth;
    const char* warning;
  } rows[] = {
      {8,
       "Your screen is not in high-color or true-color mode which means you will not be able to see the images. "
       "Please correct this by changing settings in the Control Panel / Display Settings."},
      {16,
       "Your screen is not fully optimized for this screen saver. The images will show but not in full range of "
       "shades.\r\n\r\nTo view the images in full quality go to Control Panel / Display Settings and set the color "
       "depth to 24-bit or 32-bit."},
      {15, nullptr},  // reported as 16 bits
      {24, nullptr},
      {32, nullptr},
  };
  for (const auto& r : rows) {
    fake::FakePlatform local;
    local.system.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", data.path());
    local.graphics.screenDepth = r.depth;
    ResetMainFormForTests();
    detail::ResetHostForTests();
    fake::FakeForm& form = local.gui.TheForm();
    local.gui.userActions.push_back([&] { form.ClickOK(); });
    local.system.commandLine = "velmora /c";
    RunApplication();
    // Depth 15 takes the 16-bit row's text. Flags and caption are checked only in the last branch.
    if (r.depth == 15) {
      ASSERT_EQ(local.gui.appBoxes.size(), 1u);
      EXPECT_EQ(local.gui.appBoxes[0].text, rows[1].warning);
    } else if (r.warning == nullptr) {
      EXPECT_TRUE(local.gui.appBoxes.empty()) << r.depth;
    } else {
      ASSERT_EQ(local.gui.appBoxes.size(), 1u) << r.depth;
      EXPECT_EQ(local.gui.appBoxes[0].text, r.warning);
      EXPECT_EQ(local.gui.appBoxes[0].flags, 0x30u);
      EXPECT_EQ(local.gui.appBoxes[0].caption, "Velmora 2.1");
    }
  }
}

// The link opens HomePageAddress through the shell exactly once.
TEST_F(AppTest, LinkOpensTheHomePage) {
  fake::FakeForm& form = platform.gui.TheForm();
  platform.gui.userActions.push_back([&] {
    form.ClickLink();
    form.ClickCancel();
  });
  Run("velmora /c");
  ASSERT_EQ(sys.shellOpens.size(), 1u);
  EXPECT_EQ(sys.shellOpens[0].file, HomePageAddress());
}

// The default family runs /a and closes without calling the change service. A Windows9x platform
// calls it once, with SCRSAVE and the window id 4321 parsed from the command line.
TEST_F(AppTest, ChangePasswordEndsAtOnceOnNtAndCallsTheServiceOn9x) {
  sys.passwordChangeLoads = true;
  Run("velmora /a 4321");
  EXPECT_TRUE(sys.changeCalls.empty());
  EXPECT_TRUE(platform.gui.formClosed);
  fake::FakePlatform local;
  local.system.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", data.path());
  local.system.family = PlatformFamily::Windows9x;
  local.system.passwordChangeLoads = true;
  ResetMainFormForTests();
  detail::ResetHostForTests();
  local.system.commandLine = "velmora /a 4321";
  RunApplication();
  ASSERT_EQ(local.system.changeCalls.size(), 1u);
  EXPECT_EQ(local.system.changeCalls[0], (std::pair<std::string, WindowId>{"SCRSAVE", 4321}));
}

// The program path has a short form, and system.ini gets that short path under [boot]. Screen
// saving is switched on once, and the loaded delay 5 is written to config.ini at close.
TEST_F(AppTest, InstallWritesSystemIniAndSwitchesScreenSavingOn) {
  sys.programPath = "/opt/Velmora Screen Saver/velmora";
  sys.shortPaths[sys.programPath] = "/opt/VELMOR~1/velmora";
  Run("velmora /d");
  EXPECT_EQ(windows.Read("system.ini"), "[boot]\nSCRNSAVE.EXE=/opt/VELMOR~1/velmora\n");
  EXPECT_EQ(sys.screenSaveActive, std::vector<bool>{true});
  EXPECT_TRUE(platform.gui.formClosed);
  // The loaded delay was written back at close.
  EXPECT_EQ(data.Read("config.ini"), "[Main]\nImageDelay=5\n");
}

// A windows folder that does not exist makes system.ini unwritable. The run still closes and shows
// no box.
TEST_F(AppTest, InstallErrorsAreSwallowed) {
  sys.windowsDirectory = "/no/such/windows";  // system.ini cannot be written
  Run("velmora /d");
  EXPECT_TRUE(platform.gui.formClosed);
  EXPECT_TRUE(platform.gui.appBoxes.empty());
}

// With two pictures and key 30 held at 9000 ms, the show runs full screen with repeated repaints
// and ends within 100 ms of the key.
TEST_F(AppTest, SaverShowsPicturesUntilAKey) {
  Pictures(2);
  platform.input.HoldKey(30, 9000, 500);
  Run("velmora /s");
  fake::FakeForm& form = platform.gui.TheForm();
  EXPECT_EQ(form.Look(), fake::FormLook::Show);
  EXPECT_EQ(form.bounds, (Bounds{0, 0, 64, 48}));
  EXPECT_GT(platform.gui.repaints, 10);
  EXPECT_GE(sys.nowMs, 9000u);
  EXPECT_LE(sys.nowMs, 9100u);
  // Hidden and parked during the show, moved to the centre at its end.
  EXPECT_EQ(platform.gui.cursorCount, -1);
  // The first move parks the cursor at the corner (64, 48); the last puts it at the centre (32,
  // 24).
  EXPECT_EQ(platform.gui.cursorMoves.front(), (std::pair<int32_t, int32_t>{64, 48}));
  EXPECT_EQ(platform.gui.cursorMoves.back(), (std::pair<int32_t, int32_t>{32, 24}));
  EXPECT_TRUE(sys.ownSemaphores.empty());
  EXPECT_TRUE(platform.gui.formClosed);
  EXPECT_EQ(platform.input.devicesOpen, 0);
}

TEST_F(AppTest, SaverKeepingProportionsCentresAPortraitPictureBetweenBlackBars) {
  // 30 x 40 on 64 x 48: fitted to 36 x 48, with 14 black columns on either side, on every pass.
  data.Write("config.ini", "[Main]\nImageDelay=2\nKeepProportions=1\n");
  test::WriteFlatJpeg(data.File("portrait.jpg"), 30, 40, 250, 250, 0);
  // Keeps the row at y = 2 for each repaint that changed it, so rows.back() is the screen after
  // the last drawn frame. The picture spans 14 + 36 = 50 columns, so black is below 14 and from 50
  // onward.
  std::vector<std::vector<Colour>> rows;  // the top row of the screen after each wipe's last frame
  platform.gui.onRepaint = [&](fake::FakeSurface& screen) {
    std::vector<Colour> row;
    for (int32_t x = 0; x < screen.Width(); ++x) row.push_back(screen.PixelAt(x, 2));
    if (rows.empty() || rows.back() != row) rows.push_back(row);
  };
  platform.input.HoldKey(30, 9000, 500);
  Run("velmora /s");
  ASSERT_FALSE(rows.empty());
  const std::vector<Colour>& last = rows.back();
  ASSERT_EQ(last.size(), 64u);
  for (int32_t x = 0; x < 64; ++x) {
    const Colour c = last[static_cast<size_t>(x)];
    if (x < 14 || x >= 50) {
      EXPECT_EQ(c, Rgb(0, 0, 0)) << x;
    } else {
      EXPECT_GT(RedOf(c), 230) << x;
      EXPECT_GT(GreenOf(c), 230) << x;
      EXPECT_LT(BlueOf(c), 30) << x;
    }
  }
  // Written back as loaded.
  EXPECT_EQ(data.Read("config.ini"), "[Main]\nImageDelay=2\nKeepProportions=1\n");
}

// Two monitors: a 32 x 24 one left of the 64 x 48 primary, 8 pixels lower. The show window
// covers both; the picture, its caption and the extras menu belong to the primary monitor, and
// the other stays black.
TEST_F(AppTest, SaverOnTwoMonitorsFillsThePrimaryAndBlanksTheOther) {
  // The form spans 96 x 48 from x = -32: the other monitor's 32 columns, then the primary's 64. In
  // the buffer, columns below 32 belong to the other monitor.
  platform.gui.monitors = MonitorLayout{Rect{-32, 0, 64, 48}, Rect{0, 0, 64, 48}};
  data.Write("config.ini", "[Main]\nImageDelay=2\n");
  test::WriteFlatJpeg(data.File("flat.jpg"), 40, 30, 250, 250, 0);
  std::vector<Colour> last;  // the whole screen after the last repaint
  platform.gui.onRepaint = [&](fake::FakeSurface& screen) {
    last.clear();
    for (int32_t y = 0; y < screen.Height(); ++y) {
      for (int32_t x = 0; x < screen.Width(); ++x) last.push_back(screen.PixelAt(x, y));
    }
  };
  int menuX = -1, menuY = -1;
  // Records where the cursor stood while the menu was up, then returns the answer 3.
  platform.gui.menuAnswers.push_back([&](const std::vector<MenuItem>&) -> uint32_t {
    platform.gui.GetCursorPos(menuX, menuY);
    return 3;  // Continue
  });
  platform.input.HoldKey(1, 4000, 100);     // Esc: the menu
  platform.input.HoldKey(30, 9000, 500);    // then a key ends the show
  Run("velmora /s");
  EXPECT_EQ(platform.gui.TheForm().bounds, (Bounds{-32, 0, 96, 48}));
  ASSERT_EQ(last.size(), 96u * 48u);
  int yellow = 0;
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 96; ++x) {
      const Colour c = last[static_cast<size_t>(y * 96 + x)];
      if (x < 32) {
        ASSERT_EQ(c, Rgb(0, 0, 0)) << "the other monitor at " << x << "," << y;
      } else if (y < 16) {  // above the caption's band
        ASSERT_GT(RedOf(c), 230) << x << "," << y;
        ASSERT_LT(BlueOf(c), 30) << x << "," << y;
      }
      yellow += RedOf(c) > 230 && GreenOf(c) > 230 && BlueOf(c) < 30;
    }
  }
  // The top band alone is 64 * 16 = 1024 yellow pixels, all asserted above. More than that means
  // the picture also reaches rows below 16.
  EXPECT_GT(yellow, 64 * 16);
  // The caption: drawn in a bottom corner of the primary monitor, in its size of font.
  ASSERT_FALSE(platform.graphics.texts.empty());
  const fake::TextCall& caption = platform.graphics.texts.back();
  EXPECT_EQ(caption.fontHeight, 12);  // as on a single screen of 48 lines
  EXPECT_GE(caption.y, 16);
  // The menu in the middle of the primary monitor.
  EXPECT_EQ(menuX, 32);
  EXPECT_EQ(menuY, 24);
}

// Rect{10, 10, 162, 122} gives a 152 x 112 preview. At the top, middle and bottom rows, columns 0,
// 33, 118 and 151 are black, while 34, 76 and 117 are picture; 34 + 84 = 118 is the first black
// column on the right.
TEST_F(AppTest, PreviewKeepingProportionsCentresThePicture) {
  // 60 x 80 in 152 x 112: fitted to 84 x 112, 34 black columns on either side.
  data.Write("config.ini", "[Main]\nKeepProportions=1\n");
  test::WriteFlatJpeg(data.File("only.jpg"), 60, 80, 250, 250, 0);
  platform.gui.AddForeignWindow(1234, Rect{10, 10, 162, 122});
  sys.At(3000, [this] { platform.gui.DestroyForeignWindow(1234); });
  Run("velmora /p 1234");
  ASSERT_NE(platform.gui.previewSurface, nullptr);
  for (int32_t y : {0, 56, 111}) {
    for (int32_t x : {0, 33, 118, 151}) EXPECT_EQ(platform.gui.previewSurface->PixelAt(x, y), Rgb(0, 0, 0)) << x << "," << y;
    for (int32_t x : {34, 76, 117}) {
      const Colour c = platform.gui.previewSurface->PixelAt(x, y);
      EXPECT_GT(RedOf(c), 200) << x << "," << y;
      EXPECT_LT(BlueOf(c), 60) << x << "," << y;
    }
  }
}

// Another process holds the show's semaphore, so /s ends without showing full screen: no cursor
// moves and no box.
TEST_F(AppTest, SaverGivesWayToARunningShow) {
  Pictures(1);
  sys.otherProcessSemaphores.insert("Velmora 2.1 Semaphore");
  Run("velmora /s");
  EXPECT_EQ(platform.gui.TheForm().Look(), fake::FormLook::Collapsed);
  EXPECT_TRUE(platform.gui.cursorMoves.empty());
  EXPECT_TRUE(platform.gui.appBoxes.empty());
  EXPECT_TRUE(platform.gui.formClosed);
}

// At 8 bits the show refuses with kRefused, moves the cursor only to the centre, closes once and
// writes the profile once. A second run at 16 bits shows pictures and gives no box.
TEST_F(AppTest, SaverRefusesBelowFifteenBitsAndRunsAtSixteen) {
  Pictures(1);
  platform.graphics.screenDepth = 8;
  Run("velmora /s");
  ASSERT_EQ(platform.gui.appBoxes.size(), 1u);
  EXPECT_EQ(platform.gui.appBoxes[0].text, kRefused);
  EXPECT_EQ(platform.gui.appBoxes[0].flags, 0x30u);
  EXPECT_EQ(platform.gui.cursorMoves, (std::vector<std::pair<int32_t, int32_t>>{{32, 24}}));
  EXPECT_EQ(platform.gui.formCloseMessages, 1);  // the second close request comes after the form closed
  EXPECT_EQ(ProfileWrites(), 1);

  fake::FakePlatform local;
  local.system.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", data.path());
  local.graphics.screenDepth = 16;
  local.gui.screenWidth = 64;
  local.gui.screenHeight = 48;
  local.input.HoldKey(30, 3000, 500);
  ResetMainFormForTests();
  detail::ResetHostForTests();
  local.system.commandLine = "velmora /s";
  RunApplication();
  EXPECT_TRUE(local.gui.appBoxes.empty());
  EXPECT_GT(local.gui.repaints, 1);
}

// A 16-bit display keeps 5-6-5 pixels, or on some (and under Wine) 5-5-5 ones: the show's
// colours are the picture's on both, within what 5 bits of a channel keep.
TEST_F(AppTest, SaverShowsThePicturesColoursInEitherSixteenBitLayout) {
  // For each depth, the pixel at (32, 16) after the last repaint must be within 10 of each of the
  // picture's 250, 120 and 30; 5 bits keep steps of 8.
  test::WriteFlatJpeg(data.File("orange.jpg"), 32, 24, 250, 120, 30);
  for (const int32_t depth : {15, 16}) {
    SCOPED_TRACE(depth);
    fake::FakePlatform local;
    local.system.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", data.path());
    local.graphics.screenDepth = depth;
    local.gui.screenWidth = 64;
    local.gui.screenHeight = 48;
    Colour shown = 0;
    local.gui.onRepaint = [&shown](fake::FakeSurface& screen) { shown = screen.PixelAt(32, 16); };
    local.input.HoldKey(30, 9000, 500);
    ResetMainFormForTests();
    detail::ResetHostForTests();
    local.system.commandLine = "velmora /s";
    RunApplication();
    EXPECT_NEAR(RedOf(shown), 250, 10);
    EXPECT_NEAR(GreenOf(shown), 120, 10);
    EXPECT_NEAR(BlueOf(shown), 30, 10);
  }
}

// With an empty data folder there is one repaint, and no time passes before the program closes.
TEST_F(AppTest, EmptyFolderEndsTheShowAtOnce) {
  Run("velmora /s");
  EXPECT_EQ(platform.gui.repaints, 1);
  EXPECT_EQ(sys.nowMs, 0u);
  EXPECT_TRUE(platform.gui.formClosed);
}

// Each row answers the menu that Esc opens at the first poll from 3000 ms, on its own FakePlatform
// and windows folder. Extras opens the extras page and ends the show, and Close ends it too. The
// wallpaper answer saves a 64 x 48, 32-bit BMP and lets the show go on. Continue and a dismissed
// menu let it go on until key 30 at 12000 ms.
TEST_F(AppTest, ExtrasMenuAnswers) {
  const struct {
    const char* choice;  // nullptr: dismissed
    bool showEnds;
    bool extrasPage;
    bool wallpaper;
  } rows[] = {
      {"Extras", true, true, false},
      {"Set As Desktop Background", false, false, true},
      {"Continue", false, false, false},
      {"Close", true, false, false},
      {nullptr, false, false, false},
  };
  for (const auto& r : rows) {
    fake::FakePlatform local;
    TempDir win;
    local.system.windowsDirectory = win.path();
    local.system.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", data.path());
    local.gui.screenWidth = 64;
    local.gui.screenHeight = 48;
    // Pictures writes into the fixture's data folder, which this row's registry value names.
    Pictures(1);
    if (r.choice != nullptr) {
      local.gui.ChooseMenu(r.choice);
    } else {
      local.gui.DismissMenu();
    }
    test::KeyOnFirstPollAfter(local, 1, {3000});  // Esc
    local.input.HoldKey(30, 12000, 500);  // ends the show when the menu lets it go on
    ResetMainFormForTests();
    detail::ResetHostForTests();
    local.system.commandLine = "velmora /s";
    RunApplication();
    const char* what = r.choice != nullptr ? r.choice : "dismissed";
    ASSERT_EQ(local.gui.menus.size(), 1u) << what;
    const fake::MenuShown& menu = local.gui.menus[0];
    EXPECT_EQ(menu.x, 32);
    EXPECT_EQ(menu.y, 24);
    ASSERT_EQ(menu.items.size(), 4u);
    EXPECT_EQ(menu.items[0].text, "Extras");
    EXPECT_EQ(menu.items[3].text, "Close");
    // A show that ends must finish within 200 ms of the menu at 3000 ms.
    if (r.showEnds) {
      EXPECT_LT(local.system.nowMs, 3200u) << what;
    } else {
      EXPECT_GE(local.system.nowMs, 12000u) << what;
    }
    EXPECT_EQ(!local.system.shellOpens.empty(), r.extrasPage) << what;
    if (r.extrasPage) {
      EXPECT_EQ(local.system.shellOpens[0].file, ExtrasPageAddress());
    }
    if (r.wallpaper) {
      const std::string path = win.path() + "/Screensaver_Wallpaper.bmp";
      EXPECT_EQ(local.system.wallpapers, std::vector<std::string>{path});
      EXPECT_EQ(BmpShape(path), (Shape{64, 48, 32}));  // the bitmap's own format
    } else {
      EXPECT_TRUE(local.system.wallpapers.empty()) << what;
    }
    // Whatever the answer, the cursor count ends at -1.
    EXPECT_EQ(local.gui.cursorCount, -1) << what;
  }
}

// While the menu is up, the cursor sits at the centre with count 1. By 3500 ms it is parked at the
// corner again with count -1. The recorded moves are: park, centre for the menu, park, and centre
// at the end.
TEST_F(AppTest, ExtrasMenuShowsTheCursorAtTheCentreAndParksItInTheCornerAfterwards) {
  Pictures(1);
  std::pair<int32_t, int32_t> duringMenu{-1, -1};
  int32_t countDuringMenu = -99;
  platform.gui.duringMenu = [&] {
    duringMenu = {platform.gui.cursorX, platform.gui.cursorY};
    countDuringMenu = platform.gui.cursorCount;
  };
  platform.gui.ChooseMenu("Continue");
  test::KeyOnFirstPollAfter(platform, 1, {3000});  // Esc
  std::pair<int32_t, int32_t> afterMenu{-1, -1};
  int32_t countAfterMenu = -99;
  sys.At(3500, [&] {
    afterMenu = {platform.gui.cursorX, platform.gui.cursorY};
    countAfterMenu = platform.gui.cursorCount;
  });
  platform.input.HoldKey(30, 6000, 500);
  Run("velmora /s");
  ASSERT_EQ(platform.gui.menus.size(), 1u);
  EXPECT_EQ(duringMenu, (std::pair<int32_t, int32_t>{32, 24}));
  EXPECT_EQ(countDuringMenu, 1);  // shown by the show's check and again by the menu
  EXPECT_EQ(afterMenu, (std::pair<int32_t, int32_t>{64, 48}));
  EXPECT_EQ(countAfterMenu, -1);
  EXPECT_GE(sys.nowMs, 6000u);
  EXPECT_EQ(platform.gui.cursorMoves,
            (std::vector<std::pair<int32_t, int32_t>>{{64, 48}, {32, 24}, {64, 48}, {32, 24}}));
}

// The wallpaper file cannot be created in a missing windows folder. The error box ends the show
// and closes the program, and no wallpaper is set.
TEST_F(AppTest, WallpaperThatCannotBeWrittenEndsTheShowWithTheErrorReport) {
  Pictures(1);
  sys.windowsDirectory = "/no/such/windows";
  platform.gui.ChooseMenu("Set As Desktop Background");
  test::KeyOnFirstPollAfter(platform, 1, {3000});
  platform.input.HoldKey(30, 60000, 500);  // ends the show should the error not
  Run("velmora /s");
  ASSERT_EQ(platform.gui.appBoxes.size(), 1u);
  EXPECT_EQ(platform.gui.appBoxes[0].text, "Cannot create file: /no/such/windows/Screensaver_Wallpaper.bmp.");
  EXPECT_EQ(platform.gui.appBoxes[0].flags, 0x10u);
  EXPECT_TRUE(platform.gui.formClosed);
  EXPECT_TRUE(sys.wallpapers.empty());
}

// /p with no id, or with id 0, closes without running a preview loop.
TEST_F(AppTest, PreviewWithoutAWindowEndsTheProgram) {
  for (const char* commandLine : {"velmora /p", "velmora /p 0"}) {
    ResetMainFormForTests();
    detail::ResetHostForTests();
    Run(commandLine);
    EXPECT_TRUE(platform.gui.formClosed) << commandLine;
    EXPECT_EQ(platform.gui.previewLoopsRun, 0) << commandLine;
  }
}

// Without KeepProportions the 80 x 60 picture covers the whole 152 x 112 surface, so even the
// corner pixel (151, 111) is yellow. The run ends exactly when the parent goes at 3000 ms and
// frees the preview bitmap.
TEST_F(AppTest, PreviewDrawsAFittedPictureUntilTheParentGoes) {
  test::WriteFlatJpeg(data.File("only.jpg"), 80, 60, 250, 250, 0);
  platform.gui.AddForeignWindow(1234, Rect{10, 10, 162, 122});
  sys.At(3000, [this] { platform.gui.DestroyForeignWindow(1234); });
  Run("velmora /p 1234");
  ASSERT_NE(platform.gui.previewSurface, nullptr);
  EXPECT_EQ(platform.gui.previewSurface->Width(), 152);
  EXPECT_EQ(platform.gui.previewSurface->Height(), 112);
  const Colour c = platform.gui.previewSurface->PixelAt(151, 111);
  EXPECT_GT(RedOf(c), 200);
  EXPECT_GT(GreenOf(c), 200);
  EXPECT_LT(BlueOf(c), 60);
  EXPECT_TRUE(platform.gui.formClosed);
  EXPECT_EQ(sys.nowMs, 3000u);
  EXPECT_EQ(PreviewBitmap, nullptr);
}

TEST_F(AppTest, PreviewWhoseParentGoesDuringTheDecodeEndsWithoutFinishingIt) {
  // A picture large enough to decode in many row groups and scans.
  test::WriteJpeg(data.File("big.jpg"), test::BusyRecipe(640, 480, true));
  platform.gui.AddForeignWindow(1234, Rect{10, 10, 162, 122});
  int watchQuestions = 0;
  uint64_t destroyedAt = 0;
  // The first question is the preview's size; every later one is the decode watch's: time
  // passes between them, and the applet destroys the parent just before the second.
  platform.gui.beforeGetWindowRect = [&](int32_t asked) {
    if (asked == 0) return;
    watchQuestions++;
    sys.Advance(25);
    if (watchQuestions == 2) {
      destroyedAt = sys.nowMs;
      platform.gui.DestroyForeignWindow(1234);
    }
  };
  Run("velmora /p 1234");
  // That question abandoned the decode: no more were asked, the rows never reached the bitmap,
  // and the program ended without waiting any longer.
  EXPECT_EQ(watchQuestions, 2);
  // No DrawDib call means no decoded rows were drawn, and MemCount is back to 0 after the
  // abandoned decode.
  EXPECT_EQ(std::count(platform.graphics.calls.begin(), platform.graphics.calls.end(), "DrawDib"), 0);
  EXPECT_TRUE(platform.gui.formClosed);
  EXPECT_EQ(sys.nowMs, destroyedAt);
  EXPECT_EQ(platform.gui.previewPaints, 0);
  EXPECT_EQ(PreviewBitmap, nullptr);
  EXPECT_EQ(MemCount(), 0);
}

// The parent is invalidated at 1000 ms and then, scheduled from that callback, destroyed at 1500
// ms. That gives two paints, both leaving the surface black.
TEST_F(AppTest, PreviewOfAnEmptyFolderDrawsNothing) {
  platform.gui.AddForeignWindow(77, Rect{0, 0, 152, 112});
  sys.At(1000, [this] {
    platform.gui.InvalidatePreview();
    sys.At(1500, [this] { platform.gui.DestroyForeignWindow(77); });
  });
  Run("velmora /p 77");
  ASSERT_NE(platform.gui.previewSurface, nullptr);
  EXPECT_EQ(platform.gui.previewPaints, 2);
  EXPECT_EQ(platform.gui.previewSurface->PixelAt(5, 5), Rgb(0, 0, 0));
  EXPECT_TRUE(platform.gui.formClosed);
}


// ---- Close requests and failures while a mode runs ----

TEST_F(AppTest, CloseRequestDuringTheShowEndsItAndTheProgram) {
  // The window manager's close (or a logout) reaches the form while the show runs: the show
  // ends at its next check, the record it polls stays valid until then, and the program ends.
  const struct {
    const char* when;
    uint64_t atMs;
    uint64_t endsBeforeMs;
  } rows[] = {
      {"during the first wipe", 100, 1000},
      {"during the hold", 3000, 7000},
  };
  // Each row clicks the close box at one point of the show. The run returns 0 before the row's
  // limit, with ScrData gone, no device open, no box and MemCount at 0.
  for (const auto& r : rows) {
    fake::FakePlatform local;
    local.system.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", data.path());
    local.gui.screenWidth = 64;
    local.gui.screenHeight = 48;
    Pictures(2);
    local.input.HoldKey(30, 60000, 500);  // ends the show should the close not
    local.system.At(r.atMs, [&local] { local.gui.TheForm().ClickCloseBox(); });
    ResetMainFormForTests();
    detail::ResetHostForTests();
    local.system.commandLine = "velmora /s";
    EXPECT_EQ(RunApplication(), 0) << r.when;
    EXPECT_TRUE(local.gui.formClosed) << r.when;
    EXPECT_LT(local.system.nowMs, r.endsBeforeMs) << r.when;
    EXPECT_EQ(ScrData, nullptr) << r.when;
    EXPECT_EQ(local.input.devicesOpen, 0) << r.when;
    EXPECT_TRUE(local.gui.appBoxes.empty()) << r.when;
    EXPECT_EQ(MemCount(), 0) << r.when;
  }
}

TEST_F(AppTest, CloseRequestDuringThePreviewEndsItAndTheProgram) {
  test::WriteFlatJpeg(data.File("only.jpg"), 80, 60, 250, 250, 0);
  platform.gui.AddForeignWindow(1234, Rect{10, 10, 162, 122});
  // The close box at 2000 ms ends the preview at that moment: one loop ran, the class is
  // unregistered, and the profile is written once.
  sys.At(2000, [this] { platform.gui.TheForm().ClickCloseBox(); });
  sys.At(9000, [this] { platform.gui.DestroyForeignWindow(1234); });  // should the close not end it
  Run("velmora /p 1234");
  EXPECT_TRUE(platform.gui.formClosed);
  EXPECT_EQ(sys.nowMs, 2000u);
  EXPECT_EQ(platform.gui.previewLoopsRun, 1);
  EXPECT_FALSE(platform.gui.previewClassRegistered);
  EXPECT_EQ(PreviewBitmap, nullptr);
  EXPECT_EQ(ScrData, nullptr);
  EXPECT_EQ(ProfileWrites(), 1);
}

TEST_F(AppTest, PreviewWhoseSetUpFailsEndsWithoutABox) {
  // A parent wider than any picture the library can make: the preview's fit fails.
  test::WriteFlatJpeg(data.File("only.jpg"), 80, 60, 250, 250, 0);
  // With a 70000-wide parent, the run ends at time 0 with no box and no loop, and MemCount returns
  // to 0.
  platform.gui.AddForeignWindow(1234, Rect{0, 0, 70000, 12});
  sys.At(9000, [this] { platform.gui.DestroyForeignWindow(1234); });
  Run("velmora /p 1234");
  EXPECT_TRUE(platform.gui.appBoxes.empty());
  EXPECT_TRUE(platform.gui.formClosed);
  EXPECT_EQ(platform.gui.previewLoopsRun, 0);
  EXPECT_FALSE(platform.gui.previewClassRegistered);
  EXPECT_EQ(sys.nowMs, 0u);
  EXPECT_EQ(PreviewBitmap, nullptr);
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(AppTest, WallpaperWithNothingShownChangesNothing) {
  // Every picture fails to load: the screen stays black and there is no picture to save.
  test::WriteBytes(data.File("a.jpg"), {0xFF, 0xD8, 0xFF, 0xE0});
  platform.gui.ChooseMenu("Set As Desktop Background");
  test::KeyOnFirstPollAfter(platform, 1, {3000});
  platform.input.HoldKey(30, 8000, 500);
  Run("velmora /s");
  ASSERT_EQ(platform.gui.menus.size(), 1u);
  EXPECT_TRUE(sys.wallpapers.empty());
  EXPECT_FALSE(std::ifstream(windows.File("Screensaver_Wallpaper.bmp")).good());
  EXPECT_TRUE(platform.gui.appBoxes.empty());
  EXPECT_GE(sys.nowMs, 8000u);  // the show went on
}

TEST_F(AppTest, ASkippedPictureLeavesTheSavedWallpaperAsShownOnEveryDepth) {
  // Once the first picture is on the screen every further one fails to fit (a zero-width
  // screen); Esc during the failed one's delay saves the wallpaper, which must be the picture
  // on the screen (fitted to it), not the half-prepared one, whatever the depth of the bitmaps.
  for (const int32_t depth : {15, 16, 24, 32}) {
    fake::FakePlatform local;
    TempDir win;
    local.system.windowsDirectory = win.path();
    local.system.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", data.path());
    local.graphics.screenDepth = depth;
    local.gui.screenWidth = 64;
    local.gui.screenHeight = 48;
    test::WriteFlatJpeg(data.File("a.jpg"), 32, 24, 250, 30, 30);
    test::WriteFlatJpeg(data.File("b.jpg"), 32, 24, 30, 30, 250);
    // After the first repaint the screen width becomes 0, so every later picture fails to fit
    // while the first stays on screen.
    local.gui.onRepaint = [&local](fake::FakeSurface&) {
      if (local.gui.repaints > 1) local.gui.screenWidth = 0;
    };
    local.gui.ChooseMenu("Set As Desktop Background");
    test::KeyOnFirstPollAfter(local, 1, {8000});  // the second picture failed at about 5.5 s
    local.input.HoldKey(30, 9000, 500);
    ResetMainFormForTests();
    detail::ResetHostForTests();
    local.system.commandLine = "velmora /s";
    RunApplication();
    SCOPED_TRACE(depth);
    ASSERT_EQ(local.system.wallpapers.size(), 1u);
    // A 5-5-5 screen's picture is saved as plain 16-bit rows, which read back as 15 bits.
    EXPECT_EQ(BmpShape(local.system.wallpapers[0]), (Shape{64, 48, depth}));
  }
}

}  // namespace
}  // namespace velmora
