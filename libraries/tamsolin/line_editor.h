// Editing one line of fixed room, as in an input field or the typed-line
// prompt: the cursor moves over the text and one place after it, Home and
// End go to the start and after the text, Backspace and Delete close the gap, and a character is
// inserted (when the last cell is free) or typed over, by the insert flag.
// A field that is replaced on typing loses its text with the first
// character typed.
#pragma once

#include <cstdint>
#include <string>

namespace libraries::tamsolin {

class LineEditor {
 public:
  LineEditor(std::string text, uint16_t room, bool replace_on_typing);

  const std::string& text() const { return text_; }  // always `room` characters
  std::string Trimmed() const;
  uint16_t cursor() const { return cursor_; }
  void set_cursor(uint16_t position);
  void CursorToEnd();
  // Whether the cursor is after the text (or on the last cell).
  bool AtEnd() const;
  bool replace_pending() const { return replace_pending_; }

  // Applies one key code; TRUE when the code is an editing key (handled
  // whether or not it changed something). `changed` tells whether the text
  // changed.
  bool Apply(uint8_t code, bool insert, bool& changed);
  // Types one character (code page 437, not a control character).
  void Type(uint8_t character, bool insert, bool& changed);

 private:
  uint16_t TextEnd() const;

  std::string text_;
  uint16_t room_;
  uint16_t cursor_ = 0;
  bool replace_pending_;
};

}  // namespace libraries::tamsolin
