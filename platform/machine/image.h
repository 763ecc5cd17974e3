// Program and library images compiled into quorvex. A program file on a DOS
// drive names one of these images; DOS loads it by allocating a prefix and
// the image's paragraphs and binding the image's entry point in that block.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine/machine.h"

namespace platform {

// A program as it lives in memory. Constructing it initialises its modules;
// Enter() is its main body, run at each entry (again after staying resident).
// DOS enters it with DS = ES = the program segment prefix.
class ProgramImage {
 public:
  virtual ~ProgramImage() = default;
  virtual void Enter(Registers& registers) = 0;
};

// Hands out the image's data area and code addresses inside its own block,
// from the start of the image (prefix segment + 10h) upward.
class ImageSpace {
 public:
  ImageSpace(Machine& machine, uint16_t psp, uint16_t paragraphs);

  Machine& machine() { return machine_; }
  uint16_t psp() const { return psp_; }

  // Zero-filled bytes at an even offset; a machine fault when the image is full.
  FarPtr Reserve(uint32_t bytes);
  // Binds a procedure at a fresh code address of the image.
  template <class Signature>
  FarPtr BindProcedure(std::function<Signature> procedure) {
    FarPtr at = Reserve(2);
    machine_.Bind<Signature>(at, std::move(procedure));
    return at;
  }
  // First paragraph after what has been reserved so far (the program's heap end).
  uint16_t EndSegment() const;
  // First paragraph after the whole image: the program's extent as loaded.
  uint16_t ImageEndSegment() const;

 private:
  Machine& machine_;
  uint16_t psp_;
  uint32_t start_;  // linear address of the image
  uint32_t used_ = 0;
  uint32_t size_;
};

using ImageFactory = std::function<std::unique_ptr<ProgramImage>(ImageSpace& space)>;

struct ImageDescription {
  std::string name;       // the image's own name, which its program file names, e.g. "QvInitiate"
  std::string file_name;  // the DOS program file the build writes for it, e.g. "QVINITIA.EXE"
  uint16_t paragraphs;    // image size after the 256-byte prefix
  ImageFactory make;
};

// The description of an image class that is constructed from its space alone.
template <class Image>
ImageDescription DescribeImage(std::string name, std::string file_name, uint16_t paragraphs) {
  return {std::move(name), std::move(file_name), paragraphs,
          [](ImageSpace& space) -> std::unique_ptr<ProgramImage> {
            return std::make_unique<Image>(space);
          }};
}

// The image of a program class constructed from its space, whose body is
// its Main(); the instance stays while the program is resident.
template <class Program>
class MainImage final : public ProgramImage {
 public:
  explicit MainImage(ImageSpace& space) : program_(space) {}
  void Enter(Registers&) override { program_.Main(); }

 private:
  Program program_;
};

// The images compiled into this executable; built once at start and then read only.
class ImageCatalog {
 public:
  // Adds the image, or replaces the image of the same name.
  void Add(ImageDescription image);
  // Case-insensitive lookup; nullptr when no image has that name.
  const ImageDescription* Find(std::string_view name) const;
  const std::vector<ImageDescription>& images() const { return images_; }

 private:
  std::vector<ImageDescription> images_;
};

}  // namespace platform
