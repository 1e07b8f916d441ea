// The text of an error class and code, read from the catalogue's tables.
#include "base/Basic.h"
#include "base/ErrorCatalogue.h"
#include "base/Errors.h"

namespace velmora {
namespace {

std::string Number(int32_t value) { return NumToStr(value, 0); }

}  // namespace

// Either number being zero means there is no error, so the class is never looked up. A class that
// is not in the catalogue gives the undefined text followed by the class and the code, joined by a
// colon.
std::string ErrorText(int32_t errClass, int32_t errCode) {
  if (errClass == 0 || errCode == 0) return kErrTextNone;
  const ErrorClassRow* cls = FindErrorClass(errClass);
  if (cls == nullptr) return kErrTextUndefined + Number(errClass) + ":" + Number(errCode);
  // A Message class shows the stored current error message whatever the code is. A Code class
  // appends the code number to the class text. A Table class looks the code up in its own rows
  // below.
  switch (cls->kind) {
    case ErrorClassKind::Message:
      return ErrMessage();
    case ErrorClassKind::Code:
      return cls->text + Number(errCode);
    case ErrorClassKind::Table:
      break;
  }
  const ErrorRow* row = FindErrorRow(cls->rowsOf, errCode);
  // A code that is missing from the class's rows falls back to the class text alone.
  if (row == nullptr) return cls->text;
  // The file name here is the one kept by the latest TextOpen, so this text depends on which file
  // was opened last.
  if (row->tail == ErrorTail::FileName) return row->text + CurrentFileName();
  return row->text;
}

}  // namespace velmora
