// Images defined by a test: each runs a body the test gives and counts how
// often it was made, entered and destroyed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/machine/image.h"

namespace test_support {

struct ImageProbe {
  int constructed = 0;
  int entered = 0;
  int destroyed = 0;
};

// What a test image does when it is entered: its space (for its data and
// DOS calls) and the registers DOS entered it with.
using ImageBody = std::function<void(platform::ImageSpace& space, platform::Registers& registers)>;

class TestImage : public platform::ProgramImage {
 public:
  TestImage(platform::ImageSpace& space, ImageProbe& probe, ImageBody body)
      : space_(space), probe_(probe), body_(std::move(body)) {
    ++probe_.constructed;
  }
  ~TestImage() override { ++probe_.destroyed; }
  void Enter(platform::Registers& registers) override {
    ++probe_.entered;
    body_(space_, registers);
  }

 private:
  platform::ImageSpace& space_;
  ImageProbe& probe_;
  ImageBody body_;
};

// A catalog entry for a test image; the probe must outlive the catalog's use.
inline platform::ImageDescription MakeTestImage(const std::string& name,
                                                const std::string& file_name, uint16_t paragraphs,
                                                ImageProbe& probe, ImageBody body) {
  return {name, file_name, paragraphs,
          [&probe, body](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
            return std::make_unique<TestImage>(space, probe, body);
          }};
}

}  // namespace test_support
