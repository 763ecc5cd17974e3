// Keys from the bytes a terminal sends. Terminals differ in what they send
// for the editing, cursor and function keys, and the terminal description
// (terminfo) lists only some of it, so the decoder knows the forms that
// xterm, tmux and screen, rxvt and the Linux console really send:
//   CSI forms  ESC [ n ~, ESC [ n ; m ~, ESC [ 1 ; m A..D H F P..S, ESC [ Z,
//              rxvt's ESC [ n $ (Shift) and ESC [ n ^ (Ctrl), the Linux
//              console's ESC [ [ A..E (F1 to F5);
//   SS3 forms  ESC O A..D H F P..S, with a modifier as ESC O m P or ESC O 1 ; m P;
// where m is 1 plus Shift 1, Alt 2, Ctrl 4. What the description lists for
// the terminal comes first. Beside these:
//   ESC and a digit is F1 to F10 (1 to 9, 0), for terminals without
//   function keys; ESC and a letter is Alt with the letter;
//   ESC alone (nothing more within the escape delay) is the Esc key;
//   any other escape sequence, and Alt with any other key, is swallowed
//   whole, never handed over as Esc and text;
//   UTF-8 characters that code page 437 has are typed as its characters;
//   the others are refused;
//   SGR (1006) mouse reports ESC [ < b ; x ; y M: a click of the first
//   button is kMouseClickWord at its cell, the wheel is PgUp and PgDn, the
//   rest of the mouse is swallowed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/keyboard.h"

namespace platform::display {

// A sequence the terminal description lists, with the word of its key.
struct ListedKey {
  std::string sequence;
  uint16_t word = 0;
};

struct DecodedKey {
  enum Kind : uint8_t {
    kIncomplete,  // the bytes may be the start of a longer key: wait for more
    kKey,         // `word` is the key's BIOS word
    kSwallowed,   // a key or sequence the keyboard has no word for: dropped
    kRefused,     // a character code page 437 does not have: dropped, the user is told
  };
  Kind kind = kIncomplete;
  size_t length = 0;  // bytes the key takes
  uint16_t word = 0;
  uint16_t row = 0, column = 0;  // the terminal cell of a mouse click (kMouseClickWord), from 0
};

class KeyDecoder {
 public:
  explicit KeyDecoder(std::vector<ListedKey> listed = {});

  // The key at the start of `bytes` (not empty). Once no further byte came
  // within the escape delay, `more_may_come` is false and the bytes are
  // decoded as they stand: never incomplete.
  DecodedKey Decode(std::string_view bytes, bool more_may_come) const;

 private:
  std::vector<ListedKey> listed_;
};

// The escape delay in milliseconds: the ESCDELAY variable's value when it
// is a number from 0 to 10000, else 25.
int EscapeDelay(const char* escdelay);

}  // namespace platform::display
