/*
 * Tests path, registry and shell helpers against the fixture's fake system, plus the small Wrap
 * and Iif routines. The path delimiter is chosen through sys.pathDelimiter, and registry contents
 * through SetRegString and SetRegDword. Message boxes, shell opens and run-and-wait calls are
 * recorded in `sys` vectors that the tests inspect afterwards.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/MiscProcs.h"
#include "base/RegWrap.h"
#include "base/WinUtils.h"

namespace velmora {
namespace {

class ShellUtilsTest : public test::PlatformTest {};

// AddBackslash appends the current delimiter only when it is missing; empty text stays empty.
TEST_F(ShellUtilsTest, AddBackslashWithEachDelimiter) {
  for (char d : {'\\', '/'}) {
    sys.pathDelimiter = d;
    const std::string ds(1, d);
    EXPECT_EQ(AddBackslash(""), "");
    EXPECT_EQ(AddBackslash("C:" + ds + "Data"), "C:" + ds + "Data" + ds);
    EXPECT_EQ(AddBackslash("C:" + ds + "Data" + ds), "C:" + ds + "Data" + ds);
  }
}

// A value within bounds is returned as it is; one above max gives min, and one below min gives
// max. For example, Wrap(4, 0, 3) is 0 and Wrap(-1, 0, 3) is 3. With min equal to max, every row
// gives that value, and the largest int32 as max passes without overflow.
TEST(MiscProcs, WrapKeepsBothBoundsAndWrapsJustBeyondThem) {
  const struct {
    int32_t v, min, max, wrapped;
  } rows[] = {{4, 0, 3, 0},   {-1, 0, 3, 3},  {2, 0, 3, 2},   {1, 0, 0, 0},
              {3, 0, 3, 3},   {0, 0, 3, 0},   {0, 0, 0, 0},   {-1, 0, 0, 0},
              {9, 2, 9, 9},   {10, 2, 9, 2},  {2, 2, 9, 2},   {1, 2, 9, 9},
              {-5, -5, -2, -5}, {-2, -5, -2, -2}, {-1, -5, -2, -5}, {-6, -5, -2, -2},
              {2147483647, 0, 2147483647, 2147483647}};
  for (const auto& r : rows) {
    EXPECT_EQ(Wrap(r.v, r.min, r.max), r.wrapped) << "Wrap(" << r.v << ", " << r.min << ", " << r.max << ")";
  }
}

// -1 selects the second argument, 0 the third.
TEST(MiscProcs, Iif) {
  EXPECT_EQ(Iif(-1, 6, 5), 6);
  EXPECT_EQ(Iif(0, 6, 5), 5);
}

// Surrounding spaces, tabs, control characters and CR/LF are trimmed, and existing quotes are
// dropped. The path with a space is quoted again, while the one without a space here is not.
TEST_F(ShellUtilsTest, QuotePath) {
  const struct {
    const char* in;
    const char* out;
  } rows[] = {{"  C:\\Program Files\\x.exe \t", "\"C:\\Program Files\\x.exe\""},
              {" \"C:\\Program Files\\x.exe\" ", "\"C:\\Program Files\\x.exe\""},
              {"\x01" "C:\\x.exe\r\n", "C:\\x.exe"},
              {"", ""}};
  for (const auto& r : rows) EXPECT_EQ(QuotePath(r.in), r.out) << r.in;
}

// One trailing delimiter is removed, except from a drive root or a lone delimiter.
TEST_F(ShellUtilsTest, StripBackslash) {
  sys.pathDelimiter = '\\';
  EXPECT_EQ(StripBackslash("C:\\"), "C:\\");
  EXPECT_EQ(StripBackslash("C:\\Windows\\"), "C:\\Windows");
  EXPECT_EQ(StripBackslash("\\"), "\\");
  EXPECT_EQ(StripBackslash("C:\\Windows"), "C:\\Windows");
  sys.pathDelimiter = '/';
  EXPECT_EQ(StripBackslash("/"), "/");
  EXPECT_EQ(StripBackslash("/usr/share/"), "/usr/share");
}

// The value comes back untrimmed. An unknown value name, or the same key under another root, reads
// as empty.
TEST_F(ShellUtilsTest, RegistryReadGivesWay) {
  sys.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", "  C:\\Data  ");
  EXPECT_EQ(RegReadString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder"), "  C:\\Data  ");
  EXPECT_EQ(RegReadString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "Other"), "");
  EXPECT_EQ(RegReadString(RegRoot::CurrentUser, "Software\\Velmora 2.1", "DataFolder"), "");
  // A missing key looks the value up at the root itself.
  sys.SetRegString(RegRoot::LocalMachine, "", "DataFolder", "at the root");
  EXPECT_EQ(RegReadString(RegRoot::LocalMachine, "Software\\Missing", "DataFolder"), "at the root");
  // A value of another type, or a failing registry, reads as empty.
  sys.SetRegDword(RegRoot::CurrentUser, "Control Panel\\Desktop", "ScreenSaveUsePassword", 1);
  EXPECT_EQ(RegReadString(RegRoot::CurrentUser, "Control Panel\\Desktop", "ScreenSaveUsePassword"), "");
  sys.registryThrows = true;
  EXPECT_EQ(RegReadString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder"), "");
}

// The first box is owned by the fake's default foreground window. With no foreground window,
// ownership falls back to the desktop window. Caption and flags are the same in both cases.
TEST_F(ShellUtilsTest, ErrorBoxIsOwnedByTheForegroundWindowOrTheDesktop) {
  ErrorBox("bad");
  sys.foregroundWindow = 0;
  ErrorBox("worse");
  ASSERT_EQ(sys.messageBoxes.size(), 2u);
  EXPECT_EQ(sys.messageBoxes[0].owner, 0x1234u);
  EXPECT_EQ(sys.messageBoxes[1].owner, sys.desktopWindow);
  EXPECT_EQ(sys.messageBoxes[1].text, "worse");
  EXPECT_EQ(sys.messageBoxes[1].caption, "Error");
  EXPECT_EQ(sys.messageBoxes[1].flags, 0x10u);
}

// OpenDocument passes the text with empty parameters and directory and show value 5. With the
// shell returning 32, ShellOpen reports failure, and its true last argument gives show value 6.
TEST_F(ShellUtilsTest, OpenDocumentGoesThroughTheShellWithEmptyTexts) {
  OpenDocument("http://example.test/x.html");
  ASSERT_EQ(sys.shellOpens.size(), 1u);
  const fake::ShellOpenCall& c = sys.shellOpens[0];
  EXPECT_EQ(c.owner, 0x1234u);
  EXPECT_EQ(c.file, "http://example.test/x.html");
  EXPECT_EQ(c.parameters, "");
  EXPECT_EQ(c.directory, "");
  EXPECT_EQ(c.show, 5);
  sys.shellOpenResult = 32;
  EXPECT_FALSE(ShellOpen("x", "", "", true));
  EXPECT_EQ(sys.shellOpens[1].show, 6);
}

// Both pages are requested over http on kSiteHost.
TEST_F(ShellUtilsTest, WebPagesAreOnTheSiteHost) {
  OpenHomePage();
  OpenExtrasPage();
  ASSERT_EQ(sys.shellOpens.size(), 2u);
  EXPECT_EQ(sys.shellOpens[0].file, std::string("http://") + kSiteHost + "/software.html");
  EXPECT_EQ(sys.shellOpens[1].file, std::string("http://") + kSiteHost + "/domains1.html");
}

// A path with spaces is quoted and followed by a space even with no parameters. With no directory
// given, it comes from the path; a bare name gives an empty one, and an explicit directory is used
// as it is. True in the fourth argument gives show value 6. RunAndWait returns the fake's result.
// A drive-root file's directory, once stripped, still ends in the delimiter.
TEST_F(ShellUtilsTest, RunAndWaitQuotesAndFindsTheDirectory) {
  sys.pathDelimiter = '\\';
  EXPECT_TRUE(RunDocument("C:\\Program Files\\Tool\\t.exe", "", "", false, true));
  EXPECT_TRUE(RunDocument("t.exe", "-x", "", true, true));
  EXPECT_TRUE(RunDocument("C:\\t.exe", "", "D:\\Work", false, true));
  ASSERT_EQ(sys.runAndWaits.size(), 3u);
  EXPECT_EQ(sys.runAndWaits[0].commandLine, "\"C:\\Program Files\\Tool\\t.exe\" ");
  EXPECT_EQ(sys.runAndWaits[0].directory, "C:\\Program Files\\Tool");
  EXPECT_EQ(sys.runAndWaits[0].show, 5);
  EXPECT_EQ(sys.runAndWaits[1].commandLine, "t.exe -x");
  EXPECT_EQ(sys.runAndWaits[1].directory, "");
  EXPECT_EQ(sys.runAndWaits[1].show, 6);
  EXPECT_EQ(sys.runAndWaits[2].directory, "D:\\Work");
  sys.runAndWaitResult = false;
  EXPECT_FALSE(RunAndWait("C:\\t.exe", "", "", false));
  EXPECT_EQ(StripBackslash(ExtractFileDir("C:\\t.exe")), "C:\\");
}

}  // namespace
}  // namespace velmora
