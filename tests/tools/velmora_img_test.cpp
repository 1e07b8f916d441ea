// velmora-img run as a user runs it: real files in, BMP files or one-line errors out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "TestJpeg.h"
#include "TestSupport.h"
#include "image/BmpFile.h"
#include "image/ImgBasic.h"
#include "image/ImageTestSupport.h"

namespace velmora {
namespace {

using test::TempDir;

struct Outcome {
  int code = -1;
  std::string err;
};

class VelmoraImgTest : public test::PlatformTest {
 protected:
  Outcome Run(const std::string& args) {
    const std::string errFile = dir.File("stderr.txt");
    // Both output streams go to files in the test's folder, so each run's messages can be read
    // back and nothing reaches the test log. The paths are wrapped in single quotes so the shell
    // takes them as single words.
    const std::string cmd = std::string(VELMORA_IMG) + " " + args + " 2>'" + errFile + "' >'" + dir.File("stdout.txt") + "'";
    const int status = std::system(cmd.c_str());
    Outcome o;
    // A run that ends by a signal and not by exit() is reported as -1, which fails every expected
    // code.
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The previous run's message is replaced, because the redirect truncates stderr.txt each time.
    o.err = dir.Read("stderr.txt");
    return o;
  }
  // Reads a BMP the tool wrote; false when it is not a valid one.
  bool ReadBmp(const std::string& name, Qimage& img) {
    const std::string bytes = dir.Read(name);
    std::string reason;
    return ImgDecodeBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), img, reason);
  }
  // The words of a command line with the test's folder put in front of every file name.
  std::string Args(const std::string& words) {
    std::string args;
    size_t start = 0;
    while (start < words.size()) {
      size_t end = words.find(' ', start);
      if (end == std::string::npos) end = words.size();
      const std::string word = words.substr(start, end - start);
      // A word counts as a file name when it holds a dot and does not begin with "--". In "fit
      // in.jpg out.bmp --size 10x40", in.jpg and out.bmp get the folder prefix, while "--size" and
      // "10x40" stay as they are.
      const bool file = word.find('.') != std::string::npos && word.rfind("--", 0) != 0;
      args += (args.empty() ? "" : " ") + (file ? dir.File(word) : word);
      // The space that ended this word is skipped. After the last word, end equals words.size()
      // and the loop stops.
      start = end + 1;
    }
    return args;
  }
  bool Exists(const std::string& name) {
    struct stat st{};
    return stat(dir.File(name).c_str(), &st) == 0;
  }
  void WriteBmp(const std::string& name, int32_t w, int32_t h, int32_t bits) {
    Qimage img;
    ImgInit(img);
    ImgAlloc(img, w, h, bits);
    // Every byte gets a varied value that wraps to 8 bits. For example, i = 7 gives 7 x 37 + 11 =
    // 270, which is stored as 14.
    for (int32_t i = 0; i < img.ByteCount; ++i) img.Pixels[i] = static_cast<uint8_t>(i * 37 + 11);
    if (bits == 15) {
      // For 15-bit images, the top bit of every odd-indexed byte is cleared, so the data keeps
      // that bit zero.
      for (int32_t i = 1; i < img.ByteCount; i += 2) img.Pixels[i] &= 0x7F;
    }
    // All 256 palette entries are filled whatever the depth, so 8-bit files carry a full, distinct
    // palette.
    for (int i = 0; i < 256; ++i) img.Palette[static_cast<size_t>(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
    const std::vector<uint8_t> bytes = ImgEncodeBmp(img);
    std::ofstream(dir.File(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    ImgFree(img);
  }
  TempDir dir;
};

TEST_F(VelmoraImgTest, EveryOperationOnBmpAndJpegInput) {
  test::JpegRecipe recipe;
  recipe.width = 33;
  recipe.height = 21;
  recipe.pixel = [](int32_t x, int32_t y, uint8_t rgb[3]) {
    rgb[0] = uint8_t(x * 7);
    rgb[1] = uint8_t(y * 11);
    rgb[2] = uint8_t(x * y);
  };
  test::WriteJpeg(dir.File("in.jpg"), recipe);
  // One 13 x 7 BMP is written for each depth the tool reads, named in8.bmp through in32.bmp.
  for (int32_t bits : {8, 15, 16, 24, 32}) WriteBmp("in" + std::to_string(bits) + ".bmp", 13, 7, bits);
  const struct {
    std::string args;
    int32_t width, height, bits;
  } rows[] = {
      {"fit in.jpg out.bmp --size 10x40", 10, 40, 24},
      {"fit in8.bmp out.bmp --size 5x5", 5, 5, 24},
      {"fit in15.bmp out.bmp --size 26x14", 26, 14, 24},
      {"mirror in.jpg out.bmp", 33, 21, 24},
      {"mirror in8.bmp out.bmp", 13, 7, 8},
      {"mirror in32.bmp out.bmp", 13, 7, 24},
      {"convert in.jpg out.bmp --bits 16", 33, 21, 16},
      {"convert in16.bmp out.bmp --bits 15", 13, 7, 15},
      {"convert in24.bmp out.bmp --bits 32", 13, 7, 32},
      {"convert in.jpg out.bmp --bits 8 --reduction 3", 33, 21, 8},
      {"convert in24.bmp out.bmp --bits 8 --reduction 1", 13, 7, 8},
      {"quantize in.jpg out.bmp --mode 0", 33, 21, 8},
      {"quantize in15.bmp out.bmp --mode 2", 13, 7, 8},
  };
  for (const auto& r : rows) {
    // The old output is removed first, so a file left by an earlier row can never pass this row's
    // checks.
    std::remove(dir.File("out.bmp").c_str());
    const Outcome o = Run(Args(r.args));
    EXPECT_EQ(o.code, 0) << r.args << ": " << o.err;
    // A successful run must print nothing at all on stderr.
    EXPECT_EQ(o.err, "") << r.args;
    Qimage out;
    ImgInit(out);
    ASSERT_TRUE(ReadBmp("out.bmp", out)) << r.args;
    EXPECT_EQ(out.Width, r.width) << r.args;
    EXPECT_EQ(out.Height, r.height) << r.args;
    EXPECT_EQ(out.PixelBits, r.bits) << r.args;
    ImgFree(out);
  }
}

TEST_F(VelmoraImgTest, BadInputGivesOneLineAndNoOutputFile) {
  dir.Write("text.jpg", "hello, not a picture\n");
  dir.Write("empty.bmp", "");
  // This file holds six bytes that begin with the BMP mark but are far too few to be a whole BMP.
  dir.Write("short.bmp", std::string("BM\x10\0\0\0", 6));
  // A folder named like a JPEG checks that a path which is not a regular file is refused.
  mkdir(dir.File("folder.jpg").c_str(), 0755);
  const std::vector<uint8_t> jpeg = test::EncodeJpeg(test::JpegRecipe{});
  // Only the first 30 bytes of a valid JPEG are kept, so decoding starts but cannot finish.
  std::ofstream(dir.File("cut.jpg"), std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), 30);
  WriteBmp("in24.bmp", 4, 4, 24);
  WriteBmp("in8.bmp", 4, 4, 8);
  const struct {
    std::string args;
    // For option errors the message names the command (fit, convert, quantize). For file errors it
    // names the file.
    std::string names;  // the file the message names
  } rows[] = {
      {"fit text.jpg out.bmp --size 4x4", "text.jpg"},
      {"fit empty.bmp out.bmp --size 4x4", "empty.bmp"},
      {"fit short.bmp out.bmp --size 4x4", "short.bmp"},
      {"fit folder.jpg out.bmp --size 4x4", "folder.jpg"},
      {"fit cut.jpg out.bmp --size 4x4", "cut.jpg"},
      {"fit missing.jpg out.bmp --size 4x4", "missing.jpg"},
      {"fit in24.bmp out.bmp --size 0x4", "fit"},
      {"fit in24.bmp out.bmp --size 4", "fit"},
      {"convert in24.bmp out.bmp --bits 12", "convert"},
      {"convert in8.bmp out.bmp --bits 32", "in8.bmp"},
      {"quantize in24.bmp out.bmp --mode 7", "quantize"},
      {"sharpen in24.bmp out.bmp", "sharpen"},
      {"mirror in24.bmp", "mirror"},
  };
  for (const auto& r : rows) {
    const Outcome o = Run(Args(r.args));
    // Every user-caused failure exits with 2, whether the bad part is a file, an option or the
    // command.
    EXPECT_EQ(o.code, 2) << r.args;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << r.args << ": " << o.err;
    EXPECT_NE(o.err.find(r.names), std::string::npos) << r.args << ": " << o.err;
    // No output must be left, and no .part file either.
    EXPECT_FALSE(Exists("out.bmp")) << r.args;
    EXPECT_FALSE(Exists("out.bmp.part")) << r.args;
  }
}

TEST_F(VelmoraImgTest, OutputThatCannotBeWrittenLeavesNothingBehind) {
  WriteBmp("in24.bmp", 4, 4, 24);
  // The output folder does not exist, so the write itself fails after a successful load and
  // mirror.
  const Outcome o = Run("mirror " + dir.File("in24.bmp") + " " + dir.File("no/such/folder/out.bmp"));
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.err.find("Cannot create file"), std::string::npos) << o.err;
}

TEST_F(VelmoraImgTest, DitherMatrixPrintsTheWholeTable) {
  const Outcome o = Run("dither-matrix");
  EXPECT_EQ(o.code, 0);
  const std::string out = dir.Read("stdout.txt");
  // The table has 128 lines of 128 numbers, which gives 127 separating spaces per line.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 128);
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 128 * 127);
  // The first 17 characters cover the first five numbers and the start of the sixth. These match
  // the fixed first row in dithergen.
  EXPECT_EQ(out.substr(0, 17), "0 166 93 20 69 15");
}


TEST_F(VelmoraImgTest, ConvertTurnsTaggedPhotosUprightAsAReferenceDecodeTurned) {
  // The reference: djpeg's decode (which ignores the tag) turned pixel by pixel by ImageMagick.
  if (std::system("command -v djpeg >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) or convert (imagemagick) is missing";
  }
  const std::vector<uint8_t> plain = test::EncodeJpeg(test::BusyRecipe(37, 23));
  test::WriteBytes(dir.File("plain.jpg"), plain);
  // The untagged photo is decoded once, and every orientation is then compared against turns of
  // this same decode.
  ASSERT_EQ(std::system(("djpeg -dct int -bmp -outfile '" + dir.File("decoded.bmp") + "' '" + dir.File("plain.jpg") + "'").c_str()), 0);
  // The list is indexed by orientation value 1 to 8. Index 0 is unused, and value 1 needs no turn.
  const char* const turns[9] = {"", "", "-flop", "-rotate 180", "-flip", "-transpose", "-rotate 90", "-transverse", "-rotate 270"};
  for (uint16_t v = 1; v <= 8; ++v) {
    SCOPED_TRACE(v);
    // Each tag value is written alternately with each setting of the second argument.
    test::WriteBytes(dir.File("tagged.jpg"), test::WithApp1(plain, test::ExifWithOrientation(v, v % 2 == 0)));
    const Outcome o = Run(Args("convert tagged.jpg out.bmp --bits 24"));
    ASSERT_EQ(o.code, 0) << o.err;
    const std::string reference = "convert '" + dir.File("decoded.bmp") + "' " + turns[v] + " -type TrueColor BMP3:'" + dir.File("expected.bmp") + "'";
    ASSERT_EQ(std::system(reference.c_str()), 0);
    Qimage got;
    Qimage expected;
    ImgInit(got);
    ImgInit(expected);
    ASSERT_TRUE(ReadBmp("out.bmp", got));
    ASSERT_TRUE(ReadBmp("expected.bmp", expected));
    // Orientations 5 to 8 swap the sides, so the 37 x 23 photo comes out 23 wide.
    EXPECT_EQ(got.Width, v >= 5 ? 23 : 37);
    EXPECT_EQ(got.Width, expected.Width);
    EXPECT_EQ(got.Height, expected.Height);
    EXPECT_EQ(got.PixelBits, 24);
    EXPECT_EQ(expected.PixelBits, 24);
    EXPECT_TRUE(test::ImageBytes(got) == test::ImageBytes(expected));
    ImgFree(got);
    ImgFree(expected);
  }
}

}  // namespace
}  // namespace velmora
