// velmora-registry run as a user runs it, with a registry stand-in of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/LinuxSystem.h"

#include "TestSupport.h"

namespace velmora {
namespace {

using test::TempDir;

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

class VelmoraRegistryTest : public ::testing::Test {
 protected:
  // `args` as given to the tool, from inside the test's folder.
  Outcome Run(const std::string& args) {
    // The tool runs from inside the test's folder, so relative folder names resolve there.
    // XDG_CONFIG_HOME places its settings at config/velmora/registry.ini under that folder.
    const std::string cmd = "cd '" + dir.path() + "' && XDG_CONFIG_HOME='" + dir.File("config") + "' " +
                            VELMORA_REGISTRY + " " + args + " >'" + dir.File("stdout.txt") + "' 2>'" +
                            dir.File("stderr.txt") + "'";
    const int status = std::system(cmd.c_str());
    Outcome o;
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = dir.Read("stdout.txt");
    o.err = dir.Read("stderr.txt");
    return o;
  }
  std::string Registry() { return dir.Read("config/velmora/registry.ini"); }
  // The registry file's existence is how the tests tell whether the tool wrote any setting at all.
  bool RegistryWritten() { return std::filesystem::exists(dir.File("config/velmora/registry.ini")); }
  void Folder(const std::string& name, std::initializer_list<const char*> files) {
    std::filesystem::create_directories(dir.File(name));
    for (const char* f : files) dir.Write(name + "/" + f, "");
  }

  TempDir dir;
};

TEST_F(VelmoraRegistryTest, FolderWithPicturesIsSetAsAnAbsolutePath) {
  const struct {
    const char* folder;
    std::initializer_list<const char*> files;
  } rows[] = {{"lower", {"a.jpg"}},
              {"upper", {"notes.txt", "B.JPG"}},
              {"mixed", {"c.Jpg"}},
              {"jpeg", {"d.jpeg"}},
              {"jpegupper", {"E.JPEG"}}};
  for (const auto& r : rows) {
    Folder(r.folder, r.files);
    const Outcome o = Run(std::string("set-datafolder ") + r.folder);
    EXPECT_EQ(o.code, 0) << r.folder << ": " << o.err;
    EXPECT_EQ(o.err, "") << r.folder;
    // The relative name given to set-datafolder is read back as the absolute path, followed by one
    // newline.
    EXPECT_EQ(Run("get-datafolder").out, dir.File(r.folder) + "\n") << r.folder;
  }
}

TEST_F(VelmoraRegistryTest, MissingOrPictureLessFolderIsRefusedWithAWarning) {
  Folder("empty", {});
  // None of these names ends in .jpg or .jpeg. The extension must end the name: "jpg" alone,
  // "b.jpg.txt" and ".jpe" all fail.
  Folder("others", {"a.png", "b.jpg.txt", "jpg", "c.jpe"});
  // The only .jpg entry here is a directory, so the folder still counts as holding no pictures.
  std::filesystem::create_directories(dir.File("folders/x.jpg"));  // a folder, not a picture
  const struct {
    const char* folder;
    const char* says;
  } rows[] = {{"missing", "there is no folder"},
              {"empty", "holds no *.jpg"},
              {"others", "holds no *.jpg"},
              {"folders", "holds no *.jpg"}};
  for (const auto& r : rows) {
    const Outcome o = Run(std::string("set-datafolder ") + r.folder);
    // A refused folder exits with 1, which keeps it apart from usage errors that exit with 2.
    EXPECT_EQ(o.code, 1) << r.folder;
    EXPECT_NE(o.err.find(r.says), std::string::npos) << r.folder << ": " << o.err;
    EXPECT_NE(o.err.find(dir.File(r.folder)), std::string::npos) << o.err;
    // The warning names the folder and points to --force.
    EXPECT_NE(o.err.find("--force"), std::string::npos) << o.err;
    EXPECT_FALSE(RegistryWritten()) << r.folder;
  }
  // A setting made before stays as it was.
  Folder("good", {"a.jpg"});
  ASSERT_EQ(Run("set-datafolder good").code, 0);
  const std::string before = Registry();
  EXPECT_EQ(Run("set-datafolder empty").code, 1);
  // A refused set leaves the file untouched byte for byte, not just its value.
  EXPECT_EQ(Registry(), before);
}

TEST_F(VelmoraRegistryTest, ForceSetsAnyFolder) {
  Folder("empty", {});
  // --force works both before and after the folder name.
  for (const char* args : {"set-datafolder --force empty", "set-datafolder missing --force"}) {
    const Outcome o = Run(args);
    EXPECT_EQ(o.code, 0) << args << ": " << o.err;
    EXPECT_EQ(o.err, "") << args;
  }
  // The later call wins, and --force stores even a folder that does not exist.
  EXPECT_EQ(Run("get-datafolder").out, dir.File("missing") + "\n");
}

TEST_F(VelmoraRegistryTest, WrongCommandLinesShowTheUsage) {
  // The bad cases are no arguments, a missing folder, an extra word, --force with no folder, and
  // an unknown command. Each must exit with 2 and print the usage.
  for (const char* args : {"", "set-datafolder", "set-datafolder a b", "set-datafolder --force", "path x"}) {
    const Outcome o = Run(args);
    EXPECT_EQ(o.code, 2) << args;
    // Every case's message must show this usage text.
    EXPECT_NE(o.err.find("set-datafolder [--force] DIR"), std::string::npos) << args;
    EXPECT_FALSE(RegistryWritten()) << args;
  }
}


// The program's own side of the same file: what the settings dialog stores is what the tool
// reads, and the Pictures folder that serves while nothing is stored.
class LinuxFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // HOME and XDG_CONFIG_HOME are saved, including whether they were unset, so TearDown can
    // restore the test process exactly.
    for (const char* v : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(v);
      saved_.emplace_back(v, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    }
    // Pointing HOME at the test folder makes the Pictures lookups land there.
    setenv("HOME", dir.path().c_str(), 1);
    // Child processes started by std::system inherit this value. The tool therefore reads the same
    // registry.ini the program writes.
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  TempDir dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(LinuxFolderTest, TheStoredFolderIsWhatTheToolReads) {
  linux_port::LinuxSystem system(std::vector<std::string>{"velmora"});
  std::filesystem::create_directories(dir.File("My Photos"));
  // The LocalMachine key "Software\Velmora 2.1" / DataFolder is the value the tool's
  // get-datafolder prints, as the next lines check.
  ASSERT_TRUE(system.RegWriteString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", dir.File("My Photos")));
  EXPECT_EQ(system.RegReadString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder"), dir.File("My Photos"));
  const std::string cmd = std::string(VELMORA_REGISTRY) + " get-datafolder >'" + dir.File("out.txt") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(dir.Read("out.txt"), dir.File("My Photos") + "\n");
}

TEST_F(LinuxFolderTest, ThePicturesFolderServesWhenItExists) {
  linux_port::LinuxSystem system(std::vector<std::string>{"velmora"});
  // With no Pictures folder under HOME, the default is the empty string.
  EXPECT_EQ(system.DefaultDataFolder(), "") << "no Pictures folder";
  std::filesystem::create_directories(dir.File("Pictures"));
  EXPECT_EQ(system.DefaultDataFolder(), dir.File("Pictures"));
  // A desktop that names its own folder (renamed, or in the user's language).
  std::filesystem::create_directories(dir.File("config"));
  // This gives the desktop's own name for the pictures folder.
  dir.Write("config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  std::filesystem::create_directories(dir.File("Bilder"));
  // The named folder is only expected when xdg-user-dir is installed to resolve it.
  if (std::system("command -v xdg-user-dir >/dev/null 2>&1") == 0) {
    EXPECT_EQ(system.DefaultDataFolder(), dir.File("Bilder"));
  }
  // Named but missing: none.
  std::filesystem::remove(dir.File("Bilder"));
  // Once the named folder is gone, the result is empty even though HOME/Pictures still exists.
  // There is no fallback to it.
  EXPECT_EQ(system.DefaultDataFolder(), "");
}

}  // namespace
}  // namespace velmora
