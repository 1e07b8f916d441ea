// The names of the error classes and codes, and the catalogue's rows as tables; both come from
// the one list in ErrorCatalogue.def. ErrorText (Errors.h) reads the tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace velmora {

#define VELMORA_ERROR_CLASS(cls, name, kind, rowsOf, text) constexpr int32_t name = cls;
#define VELMORA_ERROR(cls, code, name, tail, text) constexpr int32_t name = code;
#define VELMORA_ERROR_TEXT(name, text) inline constexpr const char* name = text;
#include "base/ErrorCatalogue.def"

// The code of a caught exception that the monitor did not raise itself (class 3): the largest
// signed 32-bit value.
constexpr int32_t kErrCodeException = 2147483647;

enum class ErrorClassKind { Message, Table, Code };
enum class ErrorTail { Plain, FileName };

struct ErrorClassRow {
  int32_t errClass;
  const char* name;
  ErrorClassKind kind;
  int32_t rowsOf;    // the class whose code rows this class uses (Table)
  const char* text;  // Table: the text of a code without a row; Code: the text before the code
};

struct ErrorRow {
  int32_t errClass;
  int32_t code;
  const char* name;
  ErrorTail tail;
  const char* text;
};

inline constexpr ErrorClassRow kErrorClasses[] = {
#define VELMORA_ERROR_CLASS(cls, name, kind, rowsOf, text) \
  {cls, #name, ErrorClassKind::kind, rowsOf, text},
#include "base/ErrorCatalogue.def"
};

inline constexpr ErrorRow kErrorRows[] = {
#define VELMORA_ERROR(cls, code, name, tail, text) {cls, code, #name, ErrorTail::tail, text},
#include "base/ErrorCatalogue.def"
};

// The class row of `errClass`, or nullptr for a class the catalogue does not define.
inline const ErrorClassRow* FindErrorClass(int32_t errClass) {
  for (const ErrorClassRow& row : kErrorClasses) {
    if (row.errClass == errClass) return &row;
  }
  return nullptr;
}

// The code row of `code` in the rows of class `rowsOf`, or nullptr when it has none.
inline const ErrorRow* FindErrorRow(int32_t rowsOf, int32_t code) {
  for (const ErrorRow& row : kErrorRows) {
    if (row.errClass == rowsOf && row.code == code) return &row;
  }
  return nullptr;
}

namespace detail {
// A row the lookup could never reach (a second row for one class and code, a row of an unknown
// class, a code 0) is a mistake in the list. Indices, not references: the sanitizers' null
// checks on references are not allowed in a constant expression.
constexpr bool ErrorCatalogueIsConsistent() {
  constexpr std::size_t classes = std::size(kErrorClasses);
  constexpr std::size_t rows = std::size(kErrorRows);
  for (std::size_t i = 0; i < classes; ++i) {
    if (kErrorClasses[i].errClass == 0) return false;
    for (std::size_t j = i + 1; j < classes; ++j) {
      if (kErrorClasses[i].errClass == kErrorClasses[j].errClass) return false;
    }
  }
  for (std::size_t i = 0; i < rows; ++i) {
    const ErrorRow a = kErrorRows[i];
    if (a.code == 0) return false;
    bool known = false;
    for (std::size_t j = 0; j < classes; ++j) {
      known = known || kErrorClasses[j].errClass == a.errClass;
    }
    if (!known) return false;
    for (std::size_t j = i + 1; j < rows; ++j) {
      if (kErrorRows[j].errClass == a.errClass && kErrorRows[j].code == a.code) return false;
    }
  }
  return true;
}
static_assert(ErrorCatalogueIsConsistent(), "the error catalogue has an unreachable row");
}  // namespace detail

}  // namespace velmora
