#include "app/Preferences.h"

#include "app/IniAccess.h"

namespace velmora {

std::string DataFolder;
std::string PictureFolder;
Bounds SavedBounds;
std::unique_ptr<Bitmap> PreviewBitmap;
std::string ConfigFile;
int32_t ImageDelay = 0;

void LoadPreferences() {
  IniSelect(ConfigFile, "Main");
  ImageDelay = IniReadInt("ImageDelay", kDefaultImageDelay);
  if (ImageDelay < kMinImageDelay) ImageDelay = kMinImageDelay;
  if (ImageDelay > kMaxImageDelay) ImageDelay = kMaxImageDelay;
}

void SavePreferences() {
  IniSelect(ConfigFile, "Main");
  IniWriteInt("ImageDelay", ImageDelay);
}

void ResetPreferences() {
  DataFolder.clear();
  PictureFolder.clear();
  SavedBounds = Bounds{};
  PreviewBitmap.reset();
  ConfigFile.clear();
  ImageDelay = 0;
}

}  // namespace velmora
