#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "platform/common/ProfileFile.h"
#include "platform/common/Wildcard.h"

namespace velmora {
namespace {

using test::TempDir;

TEST(ProfileText, LookupMatchesNamesInAnyCaseAndTrimsValues) {
  const std::string text = "; comment\n[Other]\nImageDelay=3\n[ main ]\n  imagedelay =  \"12\" \nX=1\n";
  EXPECT_EQ(profile::Lookup(text, "Main", "ImageDelay"), "12");
  EXPECT_EQ(profile::Lookup(text, "Other", "ImageDelay"), "3");
  EXPECT_EQ(profile::Lookup(text, "Main", "Missing"), std::nullopt);
  EXPECT_EQ(profile::Lookup(text, "None", "X"), std::nullopt);
}

TEST(ProfileText, UpdateKeepsEverythingElse) {
  const struct {
    const char* before;
    const char* after;
  } rows[] = {
      {"", "[Main]\nImageDelay=7\n"},
      {"[Main]\nImageDelay=5\n", "[Main]\nImageDelay=7\n"},
      {"; mine\r\n[Main]\r\nOther=x\r\n\r\n[Next]\r\nA=1", "; mine\r\n[Main]\r\nOther=x\r\nImageDelay=7\r\n\r\n[Next]\r\nA=1"},
      {"[Next]\nImageDelay=1", "[Next]\nImageDelay=1\n[Main]\nImageDelay=7\n"},
      {"[main]\n;ImageDelay=1\nimagedelay = 9\n", "[main]\n;ImageDelay=1\nImageDelay=7\n"},
  };
  for (const auto& r : rows) EXPECT_EQ(profile::Update(r.before, "Main", "ImageDelay", "7"), r.after) << r.before;
}

TEST(ProfileText, WrittenFilesReadBackUnchanged) {
  std::string text;
  const std::string values[] = {"5", "-7", "$0A", "a b c", " padded", "=equals=", ""};
  for (const std::string& v : values) {
    text = profile::Update(text, "Main", "ImageDelay", v);
    std::string expected = v;
    while (!expected.empty() && expected.front() == ' ') expected.erase(0, 1);
    EXPECT_EQ(profile::Lookup(text, "Main", "ImageDelay"), expected);
  }
}

TEST(ProfileFile, ReadCutsToTheBuffer) {
  TempDir dir;
  const std::string file = dir.Write("c.ini", "[Main]\nLong=" + std::string(2000, 'x') + "\n");
  EXPECT_EQ(profile::Read(file, "Main", "Long", "", 1024).size(), 1023u);
  EXPECT_EQ(profile::Read(file, "Main", "None", "dflt", 1024), "dflt");
  EXPECT_EQ(profile::Read(dir.File("missing.ini"), "Main", "Long", "dflt", 1024), "dflt");
}

TEST(ProfileFile, WriteCreatesReplacesAndLeavesNoTemporary) {
  TempDir dir;
  const std::string file = dir.File("config.ini");
  ASSERT_TRUE(profile::Write(file, "Main", "ImageDelay", "5"));
  EXPECT_EQ(dir.Read("config.ini"), "[Main]\nImageDelay=5\n");
  ASSERT_TRUE(profile::Write(file, "Main", "ImageDelay", "17"));
  EXPECT_EQ(dir.Read("config.ini"), "[Main]\nImageDelay=17\n");
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    entries++;
  }
  EXPECT_EQ(entries, 1u);
}

TEST(ProfileFile, ReadOnlyFileOrFolderIsNotWritten) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not bind";
  TempDir dir;
  const std::string file = dir.Write("config.ini", "[Main]\nImageDelay=5\n");
  chmod(file.c_str(), 0444);
  EXPECT_FALSE(profile::Write(file, "Main", "ImageDelay", "9"));
  EXPECT_EQ(dir.Read("config.ini"), "[Main]\nImageDelay=5\n");
  chmod(file.c_str(), 0644);
  chmod(dir.path().c_str(), 0555);
  EXPECT_FALSE(profile::Write(dir.File("new.ini"), "Main", "ImageDelay", "9"));
  chmod(dir.path().c_str(), 0755);
}

TEST(Wildcard, MatchesInAnyLetterCase) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } rows[] = {{"*.jpg", "a.jpg", true},   {"*.jpg", "A.JPG", true},  {"*.jpg", "a.jpeg", false},
              {"*.jpg", ".jpg", true},    {"*.jpg", "a.jpg.txt", false}, {"*.jpg", "x.Jpg", true},
              {"?.jpg", "ab.jpg", false}, {"*", "", true},           {"a*b*c", "aXbYc", true}};
  for (const auto& r : rows) EXPECT_EQ(WildcardMatch(r.pattern, r.name), r.match) << r.pattern << " " << r.name;
}

}  // namespace
}  // namespace velmora
