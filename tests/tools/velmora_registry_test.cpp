// velmora-registry run as a user runs it, with a registry stand-in of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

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
    EXPECT_EQ(Run("get-datafolder").out, dir.File(r.folder) + "\n") << r.folder;
  }
}

TEST_F(VelmoraRegistryTest, MissingOrPictureLessFolderIsRefusedWithAWarning) {
  Folder("empty", {});
  Folder("others", {"a.png", "b.jpg.txt", "jpg", "c.jpe"});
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
    EXPECT_EQ(o.code, 1) << r.folder;
    EXPECT_NE(o.err.find(r.says), std::string::npos) << r.folder << ": " << o.err;
    EXPECT_NE(o.err.find(dir.File(r.folder)), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("--force"), std::string::npos) << o.err;
    EXPECT_FALSE(RegistryWritten()) << r.folder;
  }
  // A setting made before stays as it was.
  Folder("good", {"a.jpg"});
  ASSERT_EQ(Run("set-datafolder good").code, 0);
  const std::string before = Registry();
  EXPECT_EQ(Run("set-datafolder empty").code, 1);
  EXPECT_EQ(Registry(), before);
}

TEST_F(VelmoraRegistryTest, ForceSetsAnyFolder) {
  Folder("empty", {});
  for (const char* args : {"set-datafolder --force empty", "set-datafolder missing --force"}) {
    const Outcome o = Run(args);
    EXPECT_EQ(o.code, 0) << args << ": " << o.err;
    EXPECT_EQ(o.err, "") << args;
  }
  EXPECT_EQ(Run("get-datafolder").out, dir.File("missing") + "\n");
}

TEST_F(VelmoraRegistryTest, WrongCommandLinesShowTheUsage) {
  for (const char* args : {"", "set-datafolder", "set-datafolder a b", "set-datafolder --force", "path x"}) {
    const Outcome o = Run(args);
    EXPECT_EQ(o.code, 2) << args;
    EXPECT_NE(o.err.find("set-datafolder [--force] DIR"), std::string::npos) << args;
    EXPECT_FALSE(RegistryWritten()) << args;
  }
}

}  // namespace
}  // namespace velmora
