/*
 * Tests the text-file handle table and the trace file writer. Files open through TextOpen with a
 * mode and get handles numbered one above the last issued. They stay in a table that FileCount and
 * FileIdAt inspect, and a failing monitored frame closes those it opened. Trace tests point
 * SetTracePath at an empty file made in advance and enable tracing. Records, context lines,
 * comments, leak reports and shutdown reports are then compared byte for byte, with the fixture's
 * `sys` supplying memory and disk figures or failing those queries.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace velmora {
namespace {

using test::TempDir;

class FilesTest : public test::PlatformTest {};

// Create, append, then mode 0 (read) on one file. Each open issues the next number: create gives
// `first`, append `first + 1`, read `first + 2`. Each written line ends in CRLF, so two writes
// give "one\r\ntwo\r\n".
TEST_F(FilesTest, ModesCreateAppendAndRead) {
  TempDir dir;
  int32_t h = 0;
  ASSERT_EQ(TextOpen(h, dir.File("a.txt"), OpenCreate), 0);
  const int32_t first = h;
  EXPECT_EQ(TextWriteLine(h, "one"), 0);
  TextClose(h);
  ASSERT_EQ(TextOpen(h, dir.File("a.txt"), OpenAppend), 0);
  EXPECT_EQ(h, first + 1);  // never reused
  TextWriteLine(h, "two");
  TextClose(h);
  EXPECT_EQ(dir.Read("a.txt"), "one\r\ntwo\r\n");
  ASSERT_EQ(TextOpen(h, dir.File("a.txt"), 0), 0);
  EXPECT_EQ(h, first + 2);
  TextClose(h);
  EXPECT_EQ(FileCount(), 0);
}

// Each mode has its own error code and message prefix. The handle is preset to 7 to prove a failed
// open overwrites it with QUndefined. Create fails by naming a file in a directory that does not
// exist, the other modes by naming a missing file. ErrorText for class 6 is the prefix followed by
// the file name.
TEST_F(FilesTest, FailedOpensGiveTheirCodesAndTheSentinel) {
  TempDir dir;
  const struct {
    int32_t mode;
    int32_t code;
    const char* text;
  } rows[] = {{0, kFileOpenFault, "Cannot open file: "},
              {OpenAppend, kFileAppendFault, "Cannot append to file: "},
              {OpenCreate, kFileCreateFault, "Cannot create file: "}};
  for (const auto& r : rows) {
    const std::string name = r.mode == OpenCreate ? dir.File("no/such/dir.txt") : dir.File("missing.txt");
    int32_t h = 7;
    EXPECT_EQ(TextOpen(h, name, r.mode), r.code);
    EXPECT_EQ(h, QUndefined);
    EXPECT_EQ(ErrorText(6, r.code), r.text + name);
  }
  EXPECT_EQ(FileCount(), 0);
}

// Writing to or closing QUndefined, or a number never issued, returns 0 and raises nothing.
TEST_F(FilesTest, UnknownHandlesDoNothing) {
  EXPECT_EQ(TextWriteLine(QUndefined, "x"), 0);
  EXPECT_EQ(TextWriteLine(99, "x"), 0);
  TextClose(QUndefined);
  TextClose(99);
}

// kFileMaxEntries creates succeed; the next open fails with kFileTableFull and leaves QUndefined
// in the handle.
TEST_F(FilesTest, FullTableRefusesTheSixtyFifthFile) {
  TempDir dir;
  std::vector<int32_t> handles;
  for (int i = 0; i < kFileMaxEntries; ++i) {
    int32_t h = 0;
    ASSERT_EQ(TextOpen(h, dir.File("f" + std::to_string(i)), OpenCreate), 0);
    handles.push_back(h);
  }
  int32_t h = 0;
  EXPECT_EQ(TextOpen(h, dir.File("extra"), OpenCreate), kFileTableFull);
  EXPECT_EQ(h, QUndefined);
  for (int32_t id : handles) TextClose(id);
}

// The file opened before the frame survives. The one opened inside is closed when MonError throws
// EMon out of Monitored, leaving one entry whose id is `before`.
TEST_F(FilesTest, FailingFrameClosesTheFilesItOpened) {
  TempDir dir;
  int32_t before = 0;
  TextOpen(before, dir.File("before"), OpenCreate);
  int32_t inside = 0;
  EXPECT_THROW(Monitored([&] {
                 TextOpen(inside, dir.File("inside"), OpenCreate);
                 MonError(6, 4);
               }),
               EMon);
  EXPECT_EQ(FileCount(), 1);
  EXPECT_EQ(FileIdAt(0), before);
  TextClose(before);
}

// SwitchOn writes an empty trace.txt first, because the writer does not create a missing trace
// file.
class TraceTest : public test::PlatformTest {
 protected:
  void SwitchOn() {
    trace = dir.Write("trace.txt", "");
    SetTracePath(trace);
    SetTraceEnabled(true);
  }
  std::string Written() { return dir.Read("trace.txt"); }
  TempDir dir;
  std::string trace;
};

// With tracing off, an error, a warning, a comment, a leaked block and shutdown neither create the
// file nor query the disk.
TEST_F(TraceTest, SwitchedOffTheTraceTouchesNothing) {
  SetTracePath(dir.File("trace.txt"));
  MonError(5, 1);
  MonWarning(6, 8);
  TraceComment("x");
  uint8_t* leak = nullptr;
  MemAlloc(leak, 4);
  RuntimeShutdown();
  EXPECT_FALSE(std::filesystem::exists(dir.File("trace.txt")));
  EXPECT_TRUE(sys.diskQueries.empty());
}

// Enabled but with no file present, the trace is still not created and no file stays open, yet the
// error is recorded as current.
TEST_F(TraceTest, TraceIsNeverCreated) {
  SetTracePath(dir.File("trace.txt"));
  SetTraceEnabled(true);
  MonError(5, 1);
  SetTraceEnabled(false);
  EXPECT_FALSE(std::filesystem::exists(dir.File("trace.txt")));
  EXPECT_EQ(FileCount(), 0);
  EXPECT_EQ(CurrentErrClass(), 5);
}

// An error inside a frame writes a '!' record with class:code and quoted text, then a '@' context
// line with an empty path and ";0". Memory and drive lines follow. Memory bytes are shown in k,
// for example 133,619,712 / 1024 = 130,488. The disk figures appear as given, followed by k.
TEST_F(TraceTest, ErrorRecordInsideAFrameIsEightLines) {
  SwitchOn();
  sys.memory = {133619712, 2187264, 1207361536, 1127682048};
  sys.disk = {4192960, 1056320};
  EXPECT_THROW(Monitored([] { MonError(5, 1); }), EMon);
  EXPECT_EQ(Written(),
            "!5:1;\"Memory allocation fault.\"\r\n"
            "@;0\r\n"
            "#Physical memory:\r\n"
            "#  total: 130,488k, free: 2,136k\r\n"
            "#Swap memory:\r\n"
            "#  total: 1,179,064k, free: 1,101,252k\r\n"
            "#Drive c:\\\r\n"
            "#  total: 4,192,960k, free: 1,056,320k\r\n");
  EXPECT_EQ(FileCount(), 0);
}

// With both queries failing, no figure lines follow. A warning record starts with '?', and the
// context line joins the pushed names with ':' in push order.
TEST_F(TraceTest, WarningRecordAndContextLine) {
  SwitchOn();
  sys.memoryQueryFails = true;
  sys.diskQueryFails = true;
  TraceContextPush("Show");
  TraceContextPush("Fit");
  MonWarning(6, 8);
  EXPECT_EQ(Written(), "?6:8;\"Cannot close file.\"\r\n@Show:Fit;0\r\n");
  MonError(5, 2);  // an error record empties the context list
  EXPECT_EQ(ContextPath(), "");
}

// The exception text keeps its bare \n inside the quoted record. Class 3 comes with code
// 2147483647, the largest int32.
TEST_F(TraceTest, CaughtExceptionSplitsItsRecordAcrossTwoLines) {
  SwitchOn();
  sys.memoryQueryFails = true;
  sys.diskQueryFails = true;
  EXPECT_THROW(Monitored([] { throw std::runtime_error("bad"); }), EMon);
  EXPECT_EQ(Written(),
            "!3:2147483647;\"Exception std::runtime_error in module velmora.\nbad.\"\r\n@;0\r\n");
}

// Each CRLF-separated line gets its own '#' and CRLF, including an empty middle line. A trailing
// CRLF adds no empty line, a lone CR or LF does not split, and empty text writes nothing.
TEST_F(TraceTest, CommentLines) {
  SwitchOn();
  const struct {
    const char* text;
    const char* written;
  } rows[] = {{"plain", "#plain\r\n"},
              {"a\r\nb\r\n", "#a\r\n#b\r\n"},
              {"a\r\n\r\nb", "#a\r\n#\r\n#b\r\n"},
              {"lone\rreturn\nfeed", "#lone\rreturn\nfeed\r\n"},
              {"", ""}};
  for (const auto& r : rows) {
    dir.Write("trace.txt", "");
    TraceComment(r.text);
    EXPECT_EQ(Written(), r.written) << r.text;
  }
}

// Three live blocks set the maximum to 3. After b and c are freed only a remains, listed with its
// 12 allocated bytes for a 10-byte request. The report also lists the open file, then releases
// both the block and the file.
TEST_F(TraceTest, LeakReportListsAndReleases) {
  SwitchOn();
  uint8_t* a = nullptr;
  uint8_t* b = nullptr;
  uint8_t* c = nullptr;
  MemAlloc(a, 10);
  MemAlloc(b, 10);
  MemAlloc(c, 10);
  MemFree(b);
  MemFree(c);
  int32_t h = 0;
  TextOpen(h, dir.File("open.txt"), OpenCreate);
  LeakReport();
  EXPECT_EQ(Written(),
            "#Max. allocated memory handles: 3\r\n"
            "#Memory handles not freed:\r\n"
            "#  C:Handle #0:0:12 bytes\r\n"
            "#Files not closed: 1\r\n"
            "#  " + dir.File("open.txt") + "\r\n");
  EXPECT_EQ(MemCount(), 0);
  EXPECT_EQ(FileCount(), 0);
}

// Two frames left open at shutdown give one line with the count 2. The two MonLeave calls
// afterwards close them.
TEST_F(TraceTest, EndOfProgramReportsHangingFrames) {
  SwitchOn();
  MonEnter();
  MonEnter();
  RuntimeShutdown();
  EXPECT_EQ(Written(), "#Monitoring failure: 2 hanging processes.\r\n");
  MonLeave();
  MonLeave();
}

// After a failed open and a warning record, CurrentFileName still names the failed file. Tracing
// stays enabled and the monitor is not left busy.
TEST_F(TraceTest, WritingKeepsTheFileNameOfTheCaller) {
  SwitchOn();
  int32_t h = 0;
  TextOpen(h, dir.File("missing.txt"), 0);
  MonWarning(6, 8);
  EXPECT_EQ(CurrentFileName(), dir.File("missing.txt"));
  EXPECT_TRUE(TraceEnabled());
  EXPECT_FALSE(MonIsBusy());
}

}  // namespace
}  // namespace velmora
