// The shell's shared variables and its one user setting, the seconds per picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Graphics.h"
#include "platform/Gui.h"

namespace velmora {

constexpr int32_t kDefaultImageDelay = 5;
constexpr int32_t kMinImageDelay = 2;
constexpr int32_t kMaxImageDelay = 30;

extern std::string DataFolder;     // ends with a path delimiter once found valid
extern std::string PictureFolder;  // the same text as DataFolder
extern Bounds SavedBounds;         // the form's first bounds
extern std::unique_ptr<Bitmap> PreviewBitmap;
extern std::string ConfigFile;     // DataFolder + "config.ini"; empty when the folder is invalid
extern int32_t ImageDelay;         // seconds per picture; 2 to 30 once loaded
// 1: each picture is fitted inside the screen with its proportions kept, centred on black;
// 0 (the default): stretched to the whole screen.
extern int32_t KeepProportions;

// ImageDelay from [Main] ImageDelay of ConfigFile: 5 when absent or unreadable, brought into
// 2..30. KeepProportions from [Main] KeepProportions: 1 only when it reads as the number 1.
void LoadPreferences();
// Writes ImageDelay to ConfigFile as it stands (nothing when ConfigFile is empty), and
// KeepProportions beside it when it is 1 or the file already holds the key: a user who never
// asked for it keeps a config.ini of the one line.
void SavePreferences();
// Puts every shared variable back to its start value; for tests and the end of the program.
void ResetPreferences();

}  // namespace velmora
