/*
 * Keeps one line of text as a string of exactly room_ cells, filled up with blanks, and a cursor
 * within it. Apply turns a key code into a cursor move, a deletion or, for codes 20h to 7Eh, a
 * call of Type. A deletion appends a blank and an insertion drops one, so the length holds. The
 * end of the text is worked out from the trailing blanks, so blanks typed last do not count as
 * text.
 */
#include "libraries/tamsolin/line_editor.h"

#include <algorithm>

#include "libraries/tamsolin/key_table.h"

namespace libraries::tamsolin {

LineEditor::LineEditor(std::string text, uint16_t room, bool replace_on_typing)
    : text_(std::move(text)), room_(room), replace_pending_(replace_on_typing) {
  text_.resize(room_, ' ');
  for (char& c : text_)
    if (c == 0) c = ' ';
}

std::string LineEditor::Trimmed() const {
  std::string text = text_;
  // For a line of blanks the search gives npos, and npos + 1 is 0, so the whole text goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

uint16_t LineEditor::TextEnd() const {
  const size_t last = text_.find_last_not_of(' ');
  return last == std::string::npos ? 0 : static_cast<uint16_t>(last + 1);
}

void LineEditor::set_cursor(uint16_t position) {
  cursor_ = room_ == 0 ? 0 : std::min<uint16_t>(position, static_cast<uint16_t>(room_ - 1));
}

void LineEditor::CursorToEnd() { set_cursor(TextEnd()); }

bool LineEditor::AtEnd() const { return cursor_ >= TextEnd() || cursor_ + 1 >= room_; }

bool LineEditor::Apply(uint8_t code, bool insert, bool& changed) {
  changed = false;
  if (room_ == 0) return false;
  // These keys start work on the old text, so the next character must no longer wipe it.
  if (code == qv::interfaces::kLeftCode || code == qv::interfaces::kRightCode ||
      code == qv::interfaces::kHomeCode || code == qv::interfaces::kEndCode ||
      code == qv::interfaces::kBackspaceCode || code == qv::interfaces::kDeleteCode)
    replace_pending_ = false;
  switch (code) {
    case qv::interfaces::kLeftCode:
      if (cursor_ > 0) --cursor_;
      return true;
    case qv::interfaces::kRightCode:
      // A blank before the end can be passed, but not the place after the text.
      if (cursor_ < TextEnd()) set_cursor(static_cast<uint16_t>(cursor_ + 1));
      return true;
    case qv::interfaces::kHomeCode:
      cursor_ = 0;
      return true;
    case qv::interfaces::kEndCode:
      CursorToEnd();
      return true;
    case qv::interfaces::kBackspaceCode:
      if (cursor_ == 0) return true;
      --cursor_;
      text_.erase(cursor_, 1);
      text_ += ' ';
      changed = true;
      return true;
    case qv::interfaces::kDeleteCode:
      text_.erase(cursor_, 1);
      text_ += ' ';
      changed = true;
      return true;
    default:
      break;
  }
  if (code < 0x20 || code >= 0x7F) return false;
  Type(code, insert, changed);
  return true;
}

void LineEditor::Type(uint8_t character, bool insert, bool& changed) {
  changed = false;
  if (room_ == 0) return;
  if (replace_pending_) {
    text_.assign(room_, ' ');
    cursor_ = 0;
    replace_pending_ = false;
  }
  if (insert) {
    // A full field refuses what would push its last character out.
    if (text_.back() != ' ') return;
    text_.insert(cursor_, 1, static_cast<char>(character));
    text_.pop_back();
  } else {
    text_[cursor_] = static_cast<char>(character);
  }
  set_cursor(static_cast<uint16_t>(cursor_ + 1));
  changed = true;
}

}  // namespace libraries::tamsolin
