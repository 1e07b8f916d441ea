#include <gtest/gtest.h>

#include "TestSupport.h"

namespace velmora {
namespace {

struct TextCase {
  int32_t errClass;
  int32_t errCode;
  const char* text;
};

// Every row of the catalogue, and the "other" rows with codes outside a class's table.
const TextCase kCatalogue[] = {
    {0, 5, "No errors."},
    {5, 0, "No errors."},
    {4, 1, "Out of range."},
    {4, 2, "Not supported."},
    {4, 3, "Invalid variable type."},
    {4, 4, "General \"GEN\" error."},
    {5, 1, "Memory allocation fault."},
    {5, 2, "Memory manager fault."},
    {5, 3, "Memory reallocation fault."},
    {5, 4, "Memory could not be deallocated."},
    {5, 5, "Invalid memory request."},
    {5, 6, "Fatal memory manager error."},
    {5, 99, "General memory fault."},
    {5, -3, "General memory fault."},
    {6, 3, "Cannot read from file."},
    {6, 4, "Cannot write to file."},
    {6, 5, "Cannot seek in file."},
    {6, 8, "Cannot close file."},
    {6, 9, "File not exist."},
    {6, 10, "File name change failed."},
    {6, 11, "Fatal file manager fault."},
    {6, 12, "General file handling fault."},
    {7, 1, "Image format not supported."},
    {7, 2, "Invalid image format."},
    {7, 3, "Cannot decompress image data."},
    {7, 4, "Image header invalid."},
    {7, 5, "Cannot compress image data."},
    {7, 6, "Cannot initialize image function."},
    {7, 7, "Cannot initialize image compression data."},
    {7, 8, "Cannot open image file."},
    {7, 9, "Image data corrupted."},
    {7, 10, "Cannot realize palette."},
    {7, 11, "Cannot create image file."},
    {7, 12, "General image handling fault."},
    {8, 1, "Audio conversion error."},
    {8, 2, "Audio conversion error (ACM)."},
    {8, 3, "Audio conversion error (WAVE)."},
    {8, 4, "Invalid audio format."},
    {8, 5, "General audio handling fault."},
    {9, 1, "Cannot read from AVI file."},
    {9, 2, "Cannot write to AVI file."},
    {9, 3, "Cannot read audio data from AVI file."},
    {9, 4, "Cannot write audio data to AVI file."},
    {9, 5, "Cannot open AVI file."},
    {9, 6, "Cannot create AVI file."},
    {9, 7, "Cannot initialize AVI codec."},
    {9, 8, "AVI audio stream not valid (decompressor not found?), ignoring audio"},
    {9, 9, "General AVI handling fault."},
    {10, 12, "AVI subsystem malfunction: 12"},
    {11, 7, "Video For Windows malfunction: 7"},
    {11, -1, "Video For Windows malfunction: 4294967295"},
    {12, 1, "Invalid movie format."},
    {12, 2, "Cannot write to movie file."},
    {12, 3, "Cannot decompress movie image data."},
    {12, 4, "Cannot compress movie image data."},
    {12, 5, "Movie format not supported."},
    {12, 6, "Cannot open movie file."},
    {12, 7, "End of movie reached."},
    {12, 8, "Cannot create movie file."},
    {12, 9, "General \"MVI\" handling fault."},
    {14, 7, "End of movie reached."},
    {14, 42, "General \"MVI\" handling fault."},
    {13, 1, "Cannot open WAV file."},
    {13, 2, "Cannot create WAV file."},
    {13, 3, "Cannot read from WAV file."},
    {13, 4, "Cannot write to WAV file."},
    {13, 5, "Cannot seek in WAV file."},
    {13, 7, "general \"WAV\" handling fault."},
    {15, 1, "End of HAV movie reached."},
    {15, 2, "General \"HAV\" handling fault."},
    {16, 1, "UNI protocol fault."},
    {16, 3, "General \"UNI\" handling fault."},
    {17, 1, "End of FLIC movie reached."},
    {17, 9, "General \"FLIC\" handling fault."},
    {19, 3, "Fatal error in Audio Compression Manager: 3"},
    {20, 11, "Fatal error in Win-MM: 11"},
    {18, 2, "Undefined error: 18:2"},
    {21, 1, "Undefined error: 21:1"},
    {-1, 1, "Undefined error: 4294967295:1"},
};

class ErrorTextTest : public test::PlatformTest {};

TEST_F(ErrorTextTest, EveryCatalogueRow) {
  for (const TextCase& c : kCatalogue) {
    EXPECT_EQ(ErrorText(c.errClass, c.errCode), c.text) << "class " << c.errClass << " code " << c.errCode;
  }
}

TEST_F(ErrorTextTest, FileTextsNameTheLastFileGiven) {
  int32_t handle = 0;
  TextOpen(handle, "/no/such/folder/x.txt", 0);
  const struct {
    int32_t code;
    const char* prefix;
  } rows[] = {{1, "Cannot open file: "}, {2, "Cannot create file: "}, {6, "Cannot delete file: "},
              {7, "Cannot append to file: "}};
  for (const auto& r : rows) {
    EXPECT_EQ(ErrorText(6, r.code), std::string(r.prefix) + "/no/such/folder/x.txt");
  }
}

TEST_F(ErrorTextTest, OwnMessageClassesShowTheStoredMessage) {
  try {
    Monitored([] { throw std::runtime_error("boom"); });
  } catch (const EMon&) {
  }
  for (int32_t cls : {1, 2, 3}) EXPECT_EQ(ErrorText(cls, 9), ErrMessage());
  EXPECT_EQ(ErrorText(3, 2147483647), "Exception std::runtime_error in module velmora.\nboom.");
}

}  // namespace
}  // namespace velmora
