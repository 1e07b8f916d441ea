/*
 * Checks how preferences are read from and written to config.ini. LoadPreferences fills the
 * globals ImageDelay and KeepProportions from the file named by ConfigFile, and SavePreferences
 * writes them back. The lower-level IniSelect, IniReadString and IniParseInt calls are also tested
 * directly. The fixture resets the preferences around every test so the globals do not carry over.
 * Table tests rewrite or remove the file for each row before loading or saving, because all rows
 * share one temporary folder.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/IniAccess.h"
#include "app/Preferences.h"

namespace velmora {
namespace {

using test::TempDir;

class SettingsTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ResetPreferences();
    // Replaces any INI selection left by an earlier test, such as the one
    // ReadStringIsCutAt1023Characters makes.
    IniSelect("", "");
  }
  void TearDown() override {
    ResetPreferences();
    PlatformTest::TearDown();
  }
  TempDir dir;
};

// A loaded delay is kept within 2..30: 1, 0 and -7 give 2, and 45 gives 30. A missing file, key or
// section gives the default 5, and so does any text IniParseInt rejects, including values past the
// 32-bit range; these are not clamped.
TEST_F(SettingsTest, ImageDelayAfterLoading) {
  const struct {
    const char* content;  // nullptr: no file
    int32_t delay;
  } rows[] = {{nullptr, 5},
              {"[Main]\n", 5},
              {"[Main]\nImageDelay=12\n", 12},
              {"[Main]\nImageDelay=1\n", 2},
              {"[Main]\nImageDelay=0\n", 2},
              {"[Main]\nImageDelay=-7\n", 2},
              {"[Main]\nImageDelay=45\n", 30},
              {"[Main]\nImageDelay=$0A\n", 10},
              {"[Main]\nImageDelay=abc\n", 5},
              {"[Main]\nImageDelay=7x\n", 5},
              {"[Main]\nImageDelay=\n", 5},
              {"[Main]\nImageDelay=99999999999\n", 5},
              {"[Main]\nImageDelay=18446744073709551628\n", 5},  // 2^64 + 12
              {"[Other]\nImageDelay=12\n", 5}};
  for (const auto& r : rows) {
    // Removed first so the row without a file does not see the previous row's file.
    std::filesystem::remove(dir.File("config.ini"));
    if (r.content != nullptr) dir.Write("config.ini", r.content);
    ConfigFile = dir.File("config.ini");
    // No row expects 0, so a pass shows LoadPreferences set the delay itself.
    ImageDelay = 0;
    LoadPreferences();
    EXPECT_EQ(ImageDelay, r.delay) << (r.content ? r.content : "(no file)");
  }
}

// With no file beforehand, saving writes only the section header and the ImageDelay line, and
// loading it back gives the same value.
TEST_F(SettingsTest, SaveWritesTheValueUnclampedAndFromNothingTwoLines) {
  ConfigFile = dir.File("config.ini");
  ImageDelay = 17;
  SavePreferences();
  EXPECT_EQ(dir.Read("config.ini"), "[Main]\nImageDelay=17\n");
  LoadPreferences();
  EXPECT_EQ(ImageDelay, 17);
}

// With no config file named, loading still gives the default delay and saving records no
// ProfileWrite call. IniReadString then returns an empty string instead of its given default.
TEST_F(SettingsTest, EmptyConfigFileReadsAndWritesNothing) {
  ConfigFile.clear();
  LoadPreferences();
  EXPECT_EQ(ImageDelay, 5);
  SavePreferences();
  for (const std::string& c : sys.calls) EXPECT_EQ(c.find("ProfileWrite"), std::string::npos) << c;
  EXPECT_EQ(IniReadString("ImageDelay", "x"), "");
}

TEST_F(SettingsTest, KeepProportionsAfterLoading) {
  // Read as ImageDelay is; only the number 1 asks for it.
  const struct {
    const char* content;  // nullptr: no file
    int32_t keep;
  } rows[] = {{nullptr, 0},
              {"[Main]\n", 0},
              {"[Main]\nKeepProportions=1\n", 1},
              {"[Main]\nKeepProportions=0\n", 0},
              {"[Main]\nKeepProportions=2\n", 0},
              {"[Main]\nKeepProportions=-1\n", 0},
              {"[Main]\nKeepProportions=+1\n", 1},
              {"[Main]\nKeepProportions=$01\n", 1},
              {"[Main]\nKeepProportions=4294967297\n", 0},  // 2^32 + 1
              {"[Main]\nKeepProportions=yes\n", 0},
              {"[Main]\nKeepProportions=1x\n", 0},
              {"[Main]\nKeepProportions=\n", 0},
              {"[Other]\nKeepProportions=1\n", 0},
              {"[Main]\nImageDelay=12\nKeepProportions=1\n", 1}};
  for (const auto& r : rows) {
    std::filesystem::remove(dir.File("config.ini"));
    if (r.content != nullptr) dir.Write("config.ini", r.content);
    ConfigFile = dir.File("config.ini");
    // No row expects 7, so every row proves the load overwrote it. +1 and $01 count because they
    // parse to 1, and 2^32 + 1 does not wrap to 1 but fails to parse.
    KeepProportions = 7;
    LoadPreferences();
    EXPECT_EQ(KeepProportions, r.keep) << (r.content ? r.content : "(no file)");
  }
}

TEST_F(SettingsTest, KeepProportionsIsWrittenWhenSetOrAlreadyThere) {
  // A config.ini that never held the key gets it only for 1, so the default run writes the one
  // line it always wrote; once there, it follows the value.
  const struct {
    const char* before;  // nullptr: no file
    int32_t keep;
    const char* after;
  } rows[] = {
      {nullptr, 0, "[Main]\nImageDelay=5\n"},
      {nullptr, 1, "[Main]\nImageDelay=5\nKeepProportions=1\n"},
      {"[Main]\nImageDelay=9\n", 0, "[Main]\nImageDelay=5\n"},
      {"[Main]\nImageDelay=9\nKeepProportions=1\n", 0, "[Main]\nImageDelay=5\nKeepProportions=0\n"},
      {"[Main]\nKeepProportions=yes\n", 0, "[Main]\nKeepProportions=0\nImageDelay=5\n"},
      {"[Main]\nKeepProportions=\n", 1, "[Main]\nKeepProportions=1\nImageDelay=5\n"},
      {"[Other]\nKeepProportions=1\n", 0, "[Other]\nKeepProportions=1\n[Main]\nImageDelay=5\n"},
  };
  for (const auto& r : rows) {
    std::filesystem::remove(dir.File("config.ini"));
    if (r.before != nullptr) dir.Write("config.ini", r.before);
    ConfigFile = dir.File("config.ini");
    ImageDelay = 5;
    KeepProportions = r.keep;
    // An existing key keeps its place and ImageDelay is appended after it. A key in another
    // section is left alone, and a new [Main] section is added below it.
    SavePreferences();
    EXPECT_EQ(dir.Read("config.ini"), r.after) << (r.before ? r.before : "(no file)") << " with " << r.keep;
    LoadPreferences();
    EXPECT_EQ(KeepProportions, r.keep);
  }
}

TEST_F(SettingsTest, ReadStringIsCutAt1023Characters) {
  IniSelect(dir.Write("c.ini", "[Main]\nK=" + std::string(1500, 'v') + "\n"), "Main");
  // 1500 characters are read back as 1023, and a missing key gives the caller's default.
  EXPECT_EQ(IniReadString("K", "").size(), 1023u);
  EXPECT_EQ(IniReadString("Missing", "dflt"), "dflt");
}

// Leading spaces are skipped, but a tab or a trailing space fails. $ marks hex in either letter
// case and may follow the sign. The range is exactly int32. A 0x prefix or an exponent fails, and
// values past 64 bits fail instead of wrapping.
TEST(IniParseInt, Conversions) {
  const struct {
    const char* text;
    bool ok;
    int32_t value;
  } rows[] = {{"12", true, 12},           {"  12", true, 12},       {"+7", true, 7},
              {"-7", true, -7},           {"$0a", true, 10},        {"$0A", true, 10},
              {"-$10", true, -16},        {"$7FFFFFFF", true, 2147483647},
              {"-2147483648", true, -2147483647 - 1},
              {"2147483648", false, 0},   {"$80000000", false, 0},  {"99999999999", false, 0},
              {"", false, 0},             {"  ", false, 0},         {"-", false, 0},
              {"$", false, 0},            {"7x", false, 0},         {"12 ", false, 0},
              {"\t12", false, 0},         {"0x10", false, 0},       {"1e3", false, 0},
              // Far beyond 64 bits too: 2^64 + 12, 2^64 + 5, 10^30 + 7.
              {"18446744073709551628", false, 0},  {"$10000000000000005", false, 0},
              {"-18446744073709551628", false, 0}, {"1000000000000000000000000000007", false, 0}};
  for (const auto& r : rows) {
    int32_t v = 0;
    EXPECT_EQ(IniParseInt(r.text, v), r.ok) << '"' << r.text << '"';
    if (r.ok) {
      EXPECT_EQ(v, r.value) << r.text;
    }
  }
}

}  // namespace
}  // namespace velmora
