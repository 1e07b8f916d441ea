/*
 * Tests the profile text functions Lookup and Update on strings, and Read and Write on real files
 * in a temporary folder, plus WildcardMatch. The file tests check results by file content, folder
 * listing, link state and stat fields, so each check shows what Write left on disk, not just its
 * return value. AsUnprivileged lets the permission cases run when the tests run as root, by doing
 * the write in a child that has given up root; Entries and StatOf are the helpers used to inspect
 * the disk.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "TestSupport.h"
#include "platform/common/ProfileFile.h"
#include "platform/common/Wildcard.h"

namespace velmora {
namespace {

using test::TempDir;

// Section and key names match regardless of case and surrounding spaces, ';' lines are skipped,
// and the value loses its spaces and quotes, so "  \"12\" " reads as 12.
TEST(ProfileText, LookupMatchesNamesInAnyCaseAndTrimsValues) {
  const std::string text = "; comment\n[Other]\nImageDelay=3\n[ main ]\n  imagedelay =  \"12\" \nX=1\n";
  EXPECT_EQ(profile::Lookup(text, "Main", "ImageDelay"), "12");
  EXPECT_EQ(profile::Lookup(text, "Other", "ImageDelay"), "3");
  EXPECT_EQ(profile::Lookup(text, "Main", "Missing"), std::nullopt);
  EXPECT_EQ(profile::Lookup(text, "None", "X"), std::nullopt);
}

// The rows cover a new section in empty text, an in-place replacement, a key added at the end of
// its section before the blank line with CRLF kept, a missing section appended after adding the
// missing final newline, and a commented key left alone while a key in another case is rewritten
// in the given spelling.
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

// Each value is written over the previous one and read back; '=' inside a value and an empty value
// survive the round trip.
TEST(ProfileText, WrittenFilesReadBackUnchanged) {
  std::string text;
  const std::string values[] = {"5", "-7", "$0A", "a b c", " padded", "=equals=", ""};
  for (const std::string& v : values) {
    text = profile::Update(text, "Main", "ImageDelay", v);
    // Only leading spaces are stripped from the expectation, so " padded" is expected back as
    // "padded".
    std::string expected = v;
    while (!expected.empty() && expected.front() == ' ') expected.erase(0, 1);
    EXPECT_EQ(profile::Lookup(text, "Main", "ImageDelay"), expected);
  }
}

TEST(ProfileFile, ReadCutsToTheBuffer) {
  TempDir dir;
  const std::string file = dir.Write("c.ini", "[Main]\nLong=" + std::string(2000, 'x') + "\n");
  // With a buffer size of 1024, a 2000-character value comes back as 1023 characters.
  EXPECT_EQ(profile::Read(file, "Main", "Long", "", 1024).size(), 1023u);
  EXPECT_EQ(profile::Read(file, "Main", "None", "dflt", 1024), "dflt");
  // A missing key and a missing file both yield the default.
  EXPECT_EQ(profile::Read(dir.File("missing.ini"), "Main", "Long", "dflt", 1024), "dflt");
}

TEST(ProfileFile, WriteCreatesReplacesAndLeavesNoTemporary) {
  TempDir dir;
  const std::string file = dir.File("config.ini");
  ASSERT_TRUE(profile::Write(file, "Main", "ImageDelay", "5"));
  EXPECT_EQ(dir.Read("config.ini"), "[Main]\nImageDelay=5\n");
  ASSERT_TRUE(profile::Write(file, "Main", "ImageDelay", "17"));
  EXPECT_EQ(dir.Read("config.ini"), "[Main]\nImageDelay=17\n");
  // The folder must hold only config.ini, so whatever Write uses on the way is gone afterwards.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    entries++;
  }
  EXPECT_EQ(entries, 1u);
}

TEST(ProfileFile, ReadOnlyFileOrFolderIsNotWritten) {
  // Root is not bound by permission bits, so the refusals below cannot be observed.
  if (geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not bind";
  TempDir dir;
  const std::string file = dir.Write("config.ini", "[Main]\nImageDelay=5\n");
  chmod(file.c_str(), 0444);
  EXPECT_FALSE(profile::Write(file, "Main", "ImageDelay", "9"));
  EXPECT_EQ(dir.Read("config.ini"), "[Main]\nImageDelay=5\n");
  chmod(file.c_str(), 0644);
  // A read-only folder stops a new file from being made there.
  chmod(dir.path().c_str(), 0555);
  EXPECT_FALSE(profile::Write(dir.File("new.ini"), "Main", "ImageDelay", "9"));
  chmod(dir.path().c_str(), 0755);
}

// The user and group id the child drops to, and the owner given to files in the root-only cases.
constexpr uid_t kNobody = 65534;

// Runs `write` as a user whom permission bits bind: in this process when it is not root, else in
// a child that drops to "nobody" first. The write's result, or nothing when the child could not
// drop its privileges.
std::optional<bool> AsUnprivileged(const std::function<bool()>& write) {
  if (geteuid() != 0) return write();
  const pid_t child = fork();
  if (child == 0) {
    // Supplementary groups are cleared and the group set before the user, because once setuid
    // gives up root the process can no longer change its groups; _exit skips the atexit handlers
    // that the copied test program would otherwise run in the child.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    _exit(write() ? 1 : 0);
  }
  int status = 0;
  // A failed fork or wait counts as the child not having run the write.
  if (child < 0 || waitpid(child, &status, 0) != child) return std::nullopt;
  // Exit code 2 means the privileges were not dropped; a child killed by a signal counts the same,
  // and otherwise 1 is true and 0 is false.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) return std::nullopt;
  return WEXITSTATUS(status) == 1;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Sorted, so listings compare equal whatever order the folder returns.
  std::sort(names.begin(), names.end());
  return names;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  // A failed stat records a test failure and leaves the struct zeroed.
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(ProfileFile, WriteThroughALinkUpdatesItsTargetAndKeepsTheLink) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("real"));
  const std::string target = dir.Write("real/config.ini", "; mine\n[Main]\nImageDelay=5\n");
  const struct {
    const char* link;
    std::string to;  // as stored in the link
  } rows[] = {{"relative.ini", "real/config.ini"},
              {"absolute.ini", target},
              {"chain.ini", "relative.ini"}};
  // The delay rises by one per row, so each row's check proves that its own write reached the
  // shared target.
  int delay = 10;
  for (const auto& r : rows) {
    ASSERT_EQ(symlink(r.to.c_str(), dir.File(r.link).c_str()), 0) << r.link;
    ASSERT_TRUE(profile::Write(dir.File(r.link), "Main", "ImageDelay", std::to_string(delay))) << r.link;
    struct stat st {};
    ASSERT_EQ(lstat(dir.File(r.link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << r.link << " was replaced by a plain file";
    // The link text must be exactly as stored, relative or absolute.
    EXPECT_EQ(std::filesystem::read_symlink(dir.File(r.link)).string(), r.to);
    EXPECT_EQ(dir.Read("real/config.ini"), "; mine\n[Main]\nImageDelay=" + std::to_string(delay) + "\n") << r.link;
    delay++;
  }
  // A link to a file that is not there yet: the file is made where the link leads.
  ASSERT_EQ(symlink("real/new.ini", dir.File("dangling.ini").c_str()), 0);
  ASSERT_TRUE(profile::Write(dir.File("dangling.ini"), "Main", "ImageDelay", "3"));
  EXPECT_EQ(dir.Read("real/new.ini"), "[Main]\nImageDelay=3\n");
  // No temporary is left in either folder.
  EXPECT_EQ(Entries(dir.File("real")), (std::vector<std::string>{"config.ini", "new.ini"}));
  // The links are still there; nothing else has been added beside them.
  EXPECT_EQ(Entries(dir.path()),
            (std::vector<std::string>{"absolute.ini", "chain.ini", "dangling.ini", "real", "relative.ini"}));
}

// Several modes are written through and must come back unchanged; as root, a file owned by 65534
// must keep that owner and group after root writes it.
TEST(ProfileFile, WriteKeepsTheFilesModeAndOwner) {
  TempDir dir;
  for (mode_t mode : {0640, 0600, 0604, 0664}) {
    const std::string file = dir.Write("config.ini", "[Main]\nImageDelay=5\n");
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
    ASSERT_TRUE(profile::Write(file, "Main", "ImageDelay", "9"));
    EXPECT_EQ(StatOf(file).st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(dir.Read("config.ini"), "[Main]\nImageDelay=9\n");
  }
  if (geteuid() != 0) {
    std::printf("not root: the owner part needs a file of another user\n");
    return;
  }
  const std::string file = dir.Write("owned.ini", "[Main]\nImageDelay=5\n");
  ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(profile::Write(file, "Main", "ImageDelay", "9"));
  EXPECT_EQ(StatOf(file).st_uid, kNobody);
  EXPECT_EQ(StatOf(file).st_gid, kNobody);
  EXPECT_EQ(StatOf(file).st_mode & 07777, 0640u);
}

TEST(ProfileFile, ReadOnlyFolderWithAWritableFileIsRewrittenInPlace) {
  // The folder is read-only to the writer but the file is world-writable, so Write can only
  // succeed by rewriting the existing file.
  TempDir dir;
  // The old content is longer than the new: its tail must not survive.
  const std::string file = dir.Write("config.ini", "[Main]\r\nImageDelay=12345678\r\n; end\r\n");
  // An unchanged inode afterwards shows that the same file was rewritten, not replaced.
  const ino_t inode = StatOf(file).st_ino;
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const std::optional<bool> written = AsUnprivileged([&] { return profile::Write(file, "Main", "ImageDelay", "9"); });
  const std::optional<bool> created =
      AsUnprivileged([&] { return profile::Write(dir.File("new.ini"), "Main", "ImageDelay", "9"); });
  // The folder's mode is restored before any skip below.
  chmod(dir.path().c_str(), 0755);
  if (!written || !created) GTEST_SKIP() << "running as root and cannot drop to an unprivileged user";
  EXPECT_TRUE(*written);
  EXPECT_EQ(dir.Read("config.ini"), "[Main]\r\nImageDelay=9\r\n; end\r\n");
  EXPECT_EQ(StatOf(file).st_ino, inode);
  EXPECT_EQ(StatOf(file).st_mode & 07777, 0666u);
  // Nothing to rewrite: a new file cannot be made there.
  EXPECT_FALSE(*created);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"config.ini"}));
}

// The folder would allow a replacement file to be renamed into place, yet the file's own read-only
// mode must still refuse the write and leave no extra entry behind.
TEST(ProfileFile, ReadOnlyFileIsNotWrittenEvenInAWritableFolder) {
  TempDir dir;
  const std::string file = dir.Write("config.ini", "[Main]\nImageDelay=5\n");
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::optional<bool> written = AsUnprivileged([&] { return profile::Write(file, "Main", "ImageDelay", "9"); });
  chmod(dir.path().c_str(), 0755);
  if (!written) GTEST_SKIP() << "running as root and cannot drop to an unprivileged user";
  EXPECT_FALSE(*written);
  EXPECT_EQ(dir.Read("config.ini"), "[Main]\nImageDelay=5\n");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"config.ini"}));
}

TEST(ProfileFile, AnotherUsersWritableFileInAStickyFolderIsRewrittenInPlace) {
  // A temporary can be made beside it, but only its owner may rename over it.
  if (geteuid() != 0) GTEST_SKIP() << "not root: needs a file of another user";
  TempDir dir;
  const std::string file = dir.Write("config.ini", "[Main]\nImageDelay=5\n");
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  // Sticky and world-writable: the unprivileged writer can create entries here but may not rename
  // over root's file.
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  const std::optional<bool> written = AsUnprivileged([&] { return profile::Write(file, "Main", "ImageDelay", "9"); });
  chmod(dir.path().c_str(), 0755);
  if (!written) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_TRUE(*written);
  EXPECT_EQ(dir.Read("config.ini"), "[Main]\nImageDelay=9\n");
  // The file is still root's, which a replacement made by the unprivileged writer could not be.
  EXPECT_EQ(StatOf(file).st_uid, 0u);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"config.ini"}));
}

// Matching ignores letter case, '*' may match nothing (".jpg" matches "*.jpg"), and '?' stands for
// exactly one character.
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
