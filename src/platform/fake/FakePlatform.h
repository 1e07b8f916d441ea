// Every fake port together, installed for as long as the object lives.
#pragma once

#include "platform/Platform.h"
#include "platform/fake/FakeGraphics.h"
#include "platform/fake/FakeGui.h"
#include "platform/fake/FakeInput.h"
#include "platform/fake/FakeSystem.h"

namespace velmora::fake {

class FakePlatform {
 public:
  FakePlatform()
      : input(system), gui(system, graphics), previous_(InstallPlatform(PlatformPorts{&system, &input, &gui, &graphics})) {}
  ~FakePlatform() { InstallPlatform(previous_); }
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  FakeSystem system;
  FakeGraphics graphics;
  FakeInput input;
  FakeGui gui;

 private:
  PlatformPorts previous_;
};

}  // namespace velmora::fake
