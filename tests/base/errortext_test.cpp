/*
 * Checks ErrorText, which turns an error class and code into a message. Table classes look up rows
 * in kErrorRows and fall back to a per-class text. Number classes append the code, undefined
 * classes name both numbers, file texts append the last name given to TextOpen, and classes 1 to 3
 * return the message stored by Monitored. The last two tests walk kErrorClasses and kErrorRows
 * themselves, so new rows or classes are checked without changing the tests.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/ErrorCatalogue.h"

namespace velmora {
namespace {

// One expected text for a class and code pair, shared by the table tests below.
struct TextCase {
  int32_t errClass;
  int32_t errCode;
  const char* text;
};

class ErrorTextTest : public test::PlatformTest {};

TEST_F(ErrorTextTest, ClassOrCodeZeroIsNoError) {
  // A zero in either position wins over the other value, even when that value is negative or an
  // undefined class.
  for (const auto& [cls, code] : {std::pair{0, 5}, {5, 0}, {0, 0}, {0, -1}, {-1, 0}, {3, 0}}) {
    EXPECT_EQ(ErrorText(cls, code), "No errors.") << "class " << cls << " code " << code;
  }
}

// The names carry the numbers that travel in the monitor's state and the trace.
TEST_F(ErrorTextTest, NamesHaveTheirNumbers) {
  EXPECT_EQ(kErrClassException, 3);
  // INT32_MAX, the code OwnMessageClassesShowTheStoredMessage passes with class 3.
  EXPECT_EQ(kErrCodeException, 2147483647);
  EXPECT_EQ(kErrClassGeneral, 4);
  EXPECT_EQ(kErrClassMemory, 5);
  EXPECT_EQ(kErrClassFile, 6);
  EXPECT_EQ(kErrClassImage, 7);
  EXPECT_EQ(kErrClassMovie2, 14);
  EXPECT_EQ(kErrClassWinMM, 20);
  EXPECT_EQ(kMemAllocFault, 1);
  EXPECT_EQ(kMemFreeFault, 4);
  EXPECT_EQ(kMemTableFull, 6);
  EXPECT_EQ(kFileOpenFault, 1);
  EXPECT_EQ(kFileWriteFault, 4);
  EXPECT_EQ(kFileAppendFault, 7);
  EXPECT_EQ(kFileCloseFault, 8);
  EXPECT_EQ(kFileTableFull, 11);
  EXPECT_EQ(kImgInitFault, 6);
}

// The codes this program reports itself, and a few rows whose wording is easy to get wrong.
TEST_F(ErrorTextTest, AnchorRows) {
  // Classes 12 and 14 give the same text for code 7, as a class can use another class's rows
  // through rowsOf.
  const TextCase rows[] = {
      {4, 2, "Not supported."},
      {5, 1, "Memory allocation fault."},
      {5, 2, "Memory manager fault."},
      {5, 3, "Memory reallocation fault."},
      {5, 4, "Memory could not be deallocated."},
      {5, 5, "Invalid memory request."},
      {5, 6, "Fatal memory manager error."},
      {6, 4, "Cannot write to file."},
      {6, 8, "Cannot close file."},
      {6, 9, "File not exist."},
      {6, 11, "Fatal file manager fault."},
      {7, 6, "Cannot initialize image function."},
      {7, 10, "Cannot realize palette."},
      {8, 3, "Audio conversion error (WAVE)."},
      {9, 8, "AVI audio stream not valid (decompressor not found?), ignoring audio"},
      {12, 7, "End of movie reached."},
      {14, 7, "End of movie reached."},
      {13, 5, "Cannot seek in WAV file."},
      {15, 1, "End of HAV movie reached."},
      {16, 1, "UNI protocol fault."},
      {17, 1, "End of FLIC movie reached."},
  };
  for (const TextCase& c : rows) {
    EXPECT_EQ(ErrorText(c.errClass, c.errCode), c.text) << "class " << c.errClass << " code " << c.errCode;
  }
}

// A code without a row of its own, above the rows or negative, gives the class's last text.
TEST_F(ErrorTextTest, FallbackTextPerClass) {
  const TextCase classes[] = {
      {4, 4, "General \"GEN\" error."},
      {5, 7, "General memory fault."},
      {6, 12, "General file handling fault."},
      {7, 12, "General image handling fault."},
      {8, 5, "General audio handling fault."},
      {9, 9, "General AVI handling fault."},
      {12, 9, "General \"MVI\" handling fault."},
      {13, 6, "general \"WAV\" handling fault."},
      {14, 9, "General \"MVI\" handling fault."},
      {15, 2, "General \"HAV\" handling fault."},
      {16, 2, "General \"UNI\" handling fault."},
      {17, 2, "General \"FLIC\" handling fault."},
  };
  for (const TextCase& c : classes) {
    // The last row's code, the one above it, 99, both int32 extremes and negatives all fall back.
    // So the fallback does not depend on the code sitting just past the table.
    for (int32_t code : {c.errCode, c.errCode + 1, 99, 2147483647, -1, -3, INT32_MIN}) {
      EXPECT_EQ(ErrorText(c.errClass, code), c.text) << "class " << c.errClass << " code " << code;
    }
  }
}

TEST_F(ErrorTextTest, NumberClassesAppendTheCodeUnsigned) {
  // -1 appears as 4294967295, so the code is printed as unsigned 32-bit.
  const TextCase rows[] = {
      {10, 12, "AVI subsystem malfunction: 12"},
      {11, 7, "Video For Windows malfunction: 7"},
      {11, -1, "Video For Windows malfunction: 4294967295"},
      {19, 3, "Fatal error in Audio Compression Manager: 3"},
      {20, 11, "Fatal error in Win-MM: 11"},
      {20, 2147483647, "Fatal error in Win-MM: 2147483647"},
  };
  for (const TextCase& c : rows) {
    EXPECT_EQ(ErrorText(c.errClass, c.errCode), c.text) << "class " << c.errClass << " code " << c.errCode;
  }
}

TEST_F(ErrorTextTest, UndefinedClassesNameClassAndCode) {
  // Both class and code print unsigned: -1 gives 4294967295 and INT32_MIN gives 2147483648.
  const TextCase rows[] = {
      {18, 2, "Undefined error: 18:2"},
      {21, 1, "Undefined error: 21:1"},
      {-1, 1, "Undefined error: 4294967295:1"},
      {18, -2, "Undefined error: 18:4294967294"},
      {INT32_MIN, 5, "Undefined error: 2147483648:5"},
  };
  for (const TextCase& c : rows) {
    EXPECT_EQ(ErrorText(c.errClass, c.errCode), c.text) << "class " << c.errClass << " code " << c.errCode;
  }
}

TEST_F(ErrorTextTest, FileTextsNameTheLastFileGiven) {
  int32_t handle = 0;
  // Opening a path that cannot exist still records the name that the file texts append.
  TextOpen(handle, "/no/such/folder/x.txt", 0);
  const struct {
    int32_t code;
    const char* prefix;
  } rows[] = {{1, "Cannot open file: "}, {2, "Cannot create file: "}, {6, "Cannot delete file: "},
              {7, "Cannot append to file: "}};
  for (const auto& r : rows) {
    EXPECT_EQ(ErrorText(6, r.code), std::string(r.prefix) + "/no/such/folder/x.txt");
  }
  // The other texts of the class stand alone.
  EXPECT_EQ(ErrorText(6, 3), "Cannot read from file.");
  EXPECT_EQ(ErrorText(6, 12), "General file handling fault.");
}

TEST_F(ErrorTextTest, OwnMessageClassesShowTheStoredMessage) {
  try {
    // Monitored turns the runtime_error into EMon and stores its message, which ErrMessage
    // returns.
    Monitored([] { throw std::runtime_error("boom"); });
  } catch (const EMon&) {
  }
  // For classes 1 to 3 the code does not matter: 9 gives the stored message too.
  for (int32_t cls : {1, 2, 3}) EXPECT_EQ(ErrorText(cls, 9), ErrMessage());
  EXPECT_EQ(ErrorText(3, 2147483647), "Exception std::runtime_error in module velmora.\nboom.");
}

TEST_F(ErrorTextTest, NoClassOrClassAndCodeTwice) {
  for (const ErrorClassRow& a : kErrorClasses) {
    for (const ErrorClassRow& b : kErrorClasses) {
      // Comparing addresses skips each entry against itself, so only two distinct entries with the
      // same key fail.
      if (&a != &b) {
        EXPECT_NE(a.errClass, b.errClass) << a.name << " and " << b.name;
      }
    }
  }
  for (const ErrorRow& a : kErrorRows) {
    for (const ErrorRow& b : kErrorRows) {
      if (&a != &b) {
        EXPECT_FALSE(a.errClass == b.errClass && a.code == b.code) << a.name << " and " << b.name;
      }
    }
  }
}

// Every row has a text, and ErrorText gives that text for its class and code (and for every
// class sharing its rows).
TEST_F(ErrorTextTest, EveryRowIsReachedWithItsText) {
  int32_t handle = 0;
  TextOpen(handle, "/no/such/folder/y.txt", 0);
  for (const ErrorRow& row : kErrorRows) {
    EXPECT_NE(std::string(row.text), "") << row.name;
    // ErrorText answers code 0 with "No errors.", so a row with code 0 could never be reached.
    EXPECT_NE(row.code, 0) << row.name;
    const std::string expected =
        std::string(row.text) + (row.tail == ErrorTail::FileName ? "/no/such/folder/y.txt" : "");
    bool reached = false;
    for (const ErrorClassRow& cls : kErrorClasses) {
      // Only table classes use rows, and rowsOf may name another class, so a row is checked under
      // every class that borrows it. reached fails a row that no class uses.
      if (cls.kind != ErrorClassKind::Table || cls.rowsOf != row.errClass) continue;
      EXPECT_EQ(ErrorText(cls.errClass, row.code), expected) << row.name << " in " << cls.name;
      reached = true;
    }
    EXPECT_TRUE(reached) << row.name;
  }
  for (const ErrorClassRow& cls : kErrorClasses) {
    // Message classes take their text from ErrMessage, so only the other kinds need a text of
    // their own.
    if (cls.kind != ErrorClassKind::Message) {
      EXPECT_NE(std::string(cls.text), "") << cls.name;
    }
  }
}

}  // namespace
}  // namespace velmora
