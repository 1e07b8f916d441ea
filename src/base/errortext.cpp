// The error catalogue: the text of every error class and code.
#include <initializer_list>
#include <utility>

#include "base/Basic.h"
#include "base/Errors.h"

namespace velmora {
namespace {

using Row = std::pair<int32_t, const char*>;

// The text of `code` in a table whose last row (code 0) stands for every other code.
std::string ByCode(int32_t code, std::initializer_list<Row> rows) {
  const char* other = "";
  for (const Row& row : rows) {
    if (row.first == 0) other = row.second;
    if (row.first == code) return row.second;
  }
  return other;
}

std::string Number(int32_t value) { return NumToStr(value, 0); }

}  // namespace

std::string ErrorText(int32_t errClass, int32_t errCode) {
  if (errClass == 0 || errCode == 0) return "No errors.";
  const int32_t c = errCode;
  switch (errClass) {
    case 1:
    case 2:
    case 3:
      return ErrMessage();
    case 4:
      return ByCode(c, {{1, "Out of range."},
                        {2, "Not supported."},
                        {3, "Invalid variable type."},
                        {0, "General \"GEN\" error."}});
    case 5:
      return ByCode(c, {{1, "Memory allocation fault."},
                        {2, "Memory manager fault."},
                        {3, "Memory reallocation fault."},
                        {4, "Memory could not be deallocated."},
                        {5, "Invalid memory request."},
                        {6, "Fatal memory manager error."},
                        {0, "General memory fault."}});
    case 6:
      switch (c) {
        case 1: return "Cannot open file: " + CurrentFileName();
        case 2: return "Cannot create file: " + CurrentFileName();
        case 6: return "Cannot delete file: " + CurrentFileName();
        case 7: return "Cannot append to file: " + CurrentFileName();
        default:
          return ByCode(c, {{3, "Cannot read from file."},
                            {4, "Cannot write to file."},
                            {5, "Cannot seek in file."},
                            {8, "Cannot close file."},
                            {9, "File not exist."},
                            {10, "File name change failed."},
                            {11, "Fatal file manager fault."},
                            {0, "General file handling fault."}});
      }
    case 7:
      return ByCode(c, {{1, "Image format not supported."},
                        {2, "Invalid image format."},
                        {3, "Cannot decompress image data."},
                        {4, "Image header invalid."},
                        {5, "Cannot compress image data."},
                        {6, "Cannot initialize image function."},
                        {7, "Cannot initialize image compression data."},
                        {8, "Cannot open image file."},
                        {9, "Image data corrupted."},
                        {10, "Cannot realize palette."},
                        {11, "Cannot create image file."},
                        {0, "General image handling fault."}});
    case 8:
      return ByCode(c, {{1, "Audio conversion error."},
                        {2, "Audio conversion error (ACM)."},
                        {3, "Audio conversion error (WAVE)."},
                        {4, "Invalid audio format."},
                        {0, "General audio handling fault."}});
    case 9:
      return ByCode(c, {{1, "Cannot read from AVI file."},
                        {2, "Cannot write to AVI file."},
                        {3, "Cannot read audio data from AVI file."},
                        {4, "Cannot write audio data to AVI file."},
                        {5, "Cannot open AVI file."},
                        {6, "Cannot create AVI file."},
                        {7, "Cannot initialize AVI codec."},
                        {8, "AVI audio stream not valid (decompressor not found?), ignoring audio"},
                        {0, "General AVI handling fault."}});
    case 10:
      return "AVI subsystem malfunction: " + Number(c);
    case 11:
      return "Video For Windows malfunction: " + Number(c);
    case 12:
    case 14:
      return ByCode(c, {{1, "Invalid movie format."},
                        {2, "Cannot write to movie file."},
                        {3, "Cannot decompress movie image data."},
                        {4, "Cannot compress movie image data."},
                        {5, "Movie format not supported."},
                        {6, "Cannot open movie file."},
                        {7, "End of movie reached."},
                        {8, "Cannot create movie file."},
                        {0, "General \"MVI\" handling fault."}});
    case 13:
      return ByCode(c, {{1, "Cannot open WAV file."},
                        {2, "Cannot create WAV file."},
                        {3, "Cannot read from WAV file."},
                        {4, "Cannot write to WAV file."},
                        {5, "Cannot seek in WAV file."},
                        {0, "general \"WAV\" handling fault."}});
    case 15:
      return c == 1 ? "End of HAV movie reached." : "General \"HAV\" handling fault.";
    case 16:
      return c == 1 ? "UNI protocol fault." : "General \"UNI\" handling fault.";
    case 17:
      return c == 1 ? "End of FLIC movie reached." : "General \"FLIC\" handling fault.";
    case 19:
      return "Fatal error in Audio Compression Manager: " + Number(c);
    case 20:
      return "Fatal error in Win-MM: " + Number(c);
    default:
      return "Undefined error: " + Number(errClass) + ":" + Number(c);
  }
}

}  // namespace velmora
