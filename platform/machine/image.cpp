#include "platform/machine/image.h"

#include <cctype>
#include <cstdio>

namespace platform {

ImageSpace::ImageSpace(Machine& machine, uint16_t psp, uint16_t paragraphs)
    : machine_(machine),
      psp_(psp),
      start_(static_cast<uint32_t>(psp + 0x10) * 16u),
      size_(static_cast<uint32_t>(paragraphs) * 16u) {}

FarPtr ImageSpace::Reserve(uint32_t bytes) {
  uint32_t at = (used_ + 1u) & ~1u;
  if (bytes > size_ || at > size_ - bytes) {
    char text[96];
    std::snprintf(text, sizeof text, "image of %u bytes at %04X:0100 has no room for %u more",
                  size_, psp_, bytes);
    throw MachineFault(text);
  }
  used_ = at + bytes;
  FarPtr p =
      MakeFar(static_cast<uint16_t>(psp_ + 0x10 + (at >> 4)), static_cast<uint16_t>(at & 0xF));
  machine_.memory().Fill(p, bytes, 0);
  return p;
}

uint16_t ImageSpace::EndSegment() const {
  return static_cast<uint16_t>(psp_ + 0x10 + ((used_ + 15u) >> 4));
}

uint16_t ImageSpace::ImageEndSegment() const {
  return static_cast<uint16_t>(psp_ + 0x10 + (size_ >> 4));
}

namespace {

// Program names are DOS names: case does not tell them apart.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

void ImageCatalog::Add(ImageDescription image) {
  // A later image of a name takes the place of the earlier one: a test's
  // stand-in replaces the package's program of that name.
  for (auto& known : images_)
    if (SameName(known.name, image.name)) {
      known = std::move(image);
      return;
    }
  images_.push_back(std::move(image));
}

const ImageDescription* ImageCatalog::Find(std::string_view name) const {
  for (const auto& image : images_)
    if (SameName(image.name, name)) return &image;
  return nullptr;
}

}  // namespace platform
