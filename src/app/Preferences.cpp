/*
 * Holds the shell's shared variables and loads and saves its settings through IniAccess, selecting
 * [Main] of ConfigFile before each pass.
 */
#include "app/Preferences.h"

#include "app/IniAccess.h"

namespace velmora {

std::string DataFolder;
std::string PictureFolder;
Bounds SavedBounds;
std::unique_ptr<Bitmap> PreviewBitmap;
std::string ConfigFile;
int32_t ImageDelay = 0;
int32_t KeepProportions = 0;

namespace {
const char* const kKeepProportionsKey = "KeepProportions";
// A fallback no written value can equal: tells an absent key from any value.
const char* const kAbsent = "\x01";
}  // namespace

void LoadPreferences() {
  IniSelect(ConfigFile, "Main");
  ImageDelay = IniReadInt("ImageDelay", kDefaultImageDelay);
  // Out-of-range values are clamped, not rejected: 1 becomes 2 and 45 becomes 30.
  if (ImageDelay < kMinImageDelay) ImageDelay = kMinImageDelay;
  if (ImageDelay > kMaxImageDelay) ImageDelay = kMaxImageDelay;
  KeepProportions = IniReadInt(kKeepProportionsKey, 0) == 1 ? 1 : 0;
}

void SavePreferences() {
  IniSelect(ConfigFile, "Main");
  IniWriteInt("ImageDelay", ImageDelay);
  // kAbsent comes back only when the key is missing, so an existing KeepProportions=0 is still
  // rewritten.
  if (KeepProportions == 1 || IniReadString(kKeepProportionsKey, kAbsent) != kAbsent) {
    IniWriteInt(kKeepProportionsKey, KeepProportions);
  }
}

void ResetPreferences() {
  DataFolder.clear();
  PictureFolder.clear();
  SavedBounds = Bounds{};
  PreviewBitmap.reset();
  ConfigFile.clear();
  ImageDelay = 0;
  KeepProportions = 0;
}

}  // namespace velmora
