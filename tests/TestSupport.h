// Shared test fixtures: the fake platform installed, clean runtime tables, temporary folders.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>
#include <string>

#include "base/Basic.h"
#include "base/Errors.h"
#include "platform/fake/FakePlatform.h"

namespace velmora::test {

// A folder of its own for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream(File(name), std::ios::binary) << content;
    return File(name);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};

// The message of the EMon that `f` raises, or "(none)" when it returns normally.
template <typename F>
std::string Raised(F&& f) {
  try {
    f();
  } catch (const EMon& e) {
    return e.what();
  }
  return "(none)";
}

// Makes `key` down for exactly the first keyboard poll at or after each of the times (a key
// held for a fixed time can fall between two polls).
inline void KeyOnFirstPollAfter(fake::FakePlatform& p, int32_t key, std::vector<uint64_t> times) {
  auto pending = std::make_shared<std::vector<uint64_t>>(std::move(times));
  p.input.beforeKeyboardRead = [&p, key, pending](int32_t) {
    if (!pending->empty() && p.system.nowMs >= pending->front()) {
      pending->erase(pending->begin());
      p.input.HoldKey(key, p.system.nowMs, 1);
    }
  };
}

// Every test starts with the fake platform, empty tables, no open frame and the trace off.
class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    EXPECT_EQ(MonDepth(), 0) << "a monitor frame was left open";
    Reset();
  }
  static void Reset() {
    SetTraceEnabled(false);
    detail::ResetTablesForTests();
    detail::ResetMonitorForTests();
    TraceContextClear();
  }

  fake::FakePlatform platform;
  fake::FakeSystem& sys = platform.system;
};

}  // namespace velmora::test
