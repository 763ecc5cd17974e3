// The demo: a small program on the screen library with a form of fields, a
// menu, a typed-line prompt and message windows, as the package's programs
// use them. The tests run it headless with key scripts, and in a real
// terminal under tmux.
//
//   F2 save     walks the changed fields into the status line, then a notice
//   F3 / Esc    asks whether to leave (Y, O or S leaves)
//   F4          typed line into the remark field
//   F5          colour menu into the colour field (a cancelled menu says so)
//   F1          help for the field under the cursor (the key hook)
//   F10, S-F10  quit at once
// At its end it writes "demo ended by command N" and each field's text to
// the console.
#pragma once

#include "platform/machine/image.h"

namespace libraries::tamsolin::testing {

// Field numbers of the form.
enum DemoField : uint16_t {
  kDemoName = 2,
  kDemoCity = 4,
  kDemoAmount = 6,
  kDemoCode = 8,  // protected
  kDemoColour = 10,
  kDemoRemark = 12,
  kDemoStatus = 254,
};

platform::ImageDescription DemoImage(const std::string& file_name);

}  // namespace libraries::tamsolin::testing
