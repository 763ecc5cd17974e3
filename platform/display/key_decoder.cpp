#include "platform/display/key_decoder.h"

#include <charconv>

#include "platform/devices/keyboard.h"
#include "platform/machine/code_page.h"

namespace platform::display {
namespace {

constexpr char kEscape = 0x1B;
constexpr int kDefaultEscapeDelay = 25;
constexpr int kMostEscapeDelay = 10000;

// Modifier bits, as terminals count them (the parameter is 1 plus Shift 1,
// Alt 2, Ctrl 4); Alt with these keys has no word.
constexpr int kShift = 1;
constexpr int kCtrl = 4;

DecodedKey Incomplete() { return {DecodedKey::kIncomplete, 0, 0}; }
DecodedKey Swallowed(size_t length) { return {DecodedKey::kSwallowed, length, 0}; }
DecodedKey Key(size_t length, uint16_t word) {
  return word != 0 ? DecodedKey{DecodedKey::kKey, length, word} : Swallowed(length);
}

std::string FunctionKeyName(int n) { return "F" + std::to_string(n); }

// The word of a key with modifiers. Shift alone with a cursor or editing
// key gives the key itself, as on the PC; 0 for a combination the keyboard
// has no word for.
uint16_t Modified(const std::string& base, int modifiers) {
  if (base.empty()) return 0;
  switch (modifiers) {
    case 0:
      return devices::KeyWordOfName(base);
    case kShift:
      if (const uint16_t word = devices::KeyWordOfName("S-" + base)) return word;
      return base[0] == 'F' ? 0 : devices::KeyWordOfName(base);
    case kCtrl:
      return devices::KeyWordOfName("C-" + base);
    default:
      return 0;
  }
}

// ESC [ n ~: the editing keys and F1 to F12.
std::string TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return "Home";
    case 2:
      return "Ins";
    case 3:
      return "Del";
    case 4:
    case 8:
      return "End";
    case 5:
      return "PgUp";
    case 6:
      return "PgDn";
    default:
      break;
  }
  if (n >= 11 && n <= 15) return FunctionKeyName(n - 10);
  if (n >= 17 && n <= 21) return FunctionKeyName(n - 11);
  if (n == 23 || n == 24) return FunctionKeyName(n - 12);
  return {};
}

// rxvt and the Linux console send Shift with F3 to F10 as F13 to F20.
std::string ShiftedTildeKey(int n) {
  constexpr int kNumbers[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i)
    if (kNumbers[i] == n) return FunctionKeyName(i + 3);
  return {};
}

// The final letter of ESC [ 1 ; m X and ESC O m X.
std::string LetterKey(char final) {
  switch (final) {
    case 'A':
      return "Up";
    case 'B':
      return "Down";
    case 'C':
      return "Right";
    case 'D':
      return "Left";
    case 'H':
      return "Home";
    case 'F':
      return "End";
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKeyName(final - 'P' + 1);
    default:
      return {};
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool InRange(char c, int low, int high) {
  const auto byte = static_cast<uint8_t>(c);
  return byte >= low && byte <= high;
}

// The numbers of a parameter text "n;m"; false when it holds anything else
// (private markers such as "?" or "<").
bool Numbers(std::string_view text, int (&numbers)[2], int& count) {
  numbers[0] = numbers[1] = 0;
  count = 0;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    const size_t end = std::min(text.find(';', start), text.size());
    int value = 0;
    const std::string_view part = text.substr(start, end - start);
    if (!part.empty()) {
      auto [at, failed] = std::from_chars(part.data(), part.data() + part.size(), value);
      if (failed != std::errc() || at != part.data() + part.size()) return false;
    }
    if (count < 2) numbers[count] = value;
    ++count;
    start = end + 1;
  }
  return true;
}

int ModifiersOf(int parameter) { return parameter > 1 ? parameter - 1 : 0; }

// ESC [ < b ; x ; y M (a press) or m (a release): an SGR (1006) mouse
// report, x and y from 1. A press of the first button is a click at the
// cell, the wheel pages (PgUp, PgDn); releases, motion and other buttons
// are swallowed.
DecodedKey MouseReport(std::string_view bytes, bool more) {
  size_t i = 3;
  int numbers[3] = {0, 0, 0};
  int count = 0;
  bool digits = false;
  for (; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (IsDigit(c)) {
      if (count < 3) numbers[count] = std::min(numbers[count] * 10 + (c - '0'), 9999);
      digits = true;
    } else if (c == ';') {
      ++count;
      digits = false;
    } else {
      break;
    }
  }
  if (i == bytes.size()) return more ? Incomplete() : Swallowed(bytes.size());
  const char final = bytes[i];
  const size_t length = i + 1;
  if ((final != 'M' && final != 'm') || count != 2 || !digits || numbers[1] < 1 || numbers[2] < 1)
    return InRange(final, 0x40, 0x7E) ? Swallowed(length) : Swallowed(i);
  if (final == 'm') return Swallowed(length);
  constexpr int kModifierBits = 4 | 8 | 16, kMotionBit = 32, kWheelUp = 64, kWheelDown = 65;
  const int button = numbers[0] & ~kModifierBits;
  if (button == kWheelUp) return Key(length, devices::KeyWordOfName("PgUp"));
  if (button == kWheelDown) return Key(length, devices::KeyWordOfName("PgDn"));
  if (button != 0 || (numbers[0] & kMotionBit) != 0) return Swallowed(length);
  DecodedKey click = Key(length, devices::kMouseClickWord);
  click.column = static_cast<uint16_t>(numbers[1] - 1);
  click.row = static_cast<uint16_t>(numbers[2] - 1);
  return click;
}

// ESC [ ...: parameter bytes, intermediate bytes, a final byte.
DecodedKey ControlSequence(std::string_view bytes, bool more) {
  if (bytes.size() < 3) return more ? Incomplete() : Swallowed(bytes.size());
  if (bytes[2] == '<') return MouseReport(bytes, more);
  if (bytes[2] == '[') {  // the Linux console's F1 to F5
    if (bytes.size() < 4) return more ? Incomplete() : Swallowed(3);
    const char c = bytes[3];
    return Key(4, c >= 'A' && c <= 'E' ? devices::KeyWordOfName(FunctionKeyName(c - 'A' + 1)) : 0);
  }
  size_t i = 2;
  while (i < bytes.size() && InRange(bytes[i], 0x30, 0x3F)) ++i;
  const std::string_view parameters = bytes.substr(2, i - 2);
  bool intermediates = false;
  if (i < bytes.size() && bytes[i] != '$') {
    while (i < bytes.size() && InRange(bytes[i], 0x20, 0x2F)) {
      intermediates = true;
      ++i;
    }
  }
  if (i == bytes.size()) return more ? Incomplete() : Swallowed(bytes.size());
  const char final = bytes[i];
  // A broken sequence goes; the byte that broke it is the next key.
  if (final != '$' && !InRange(final, 0x40, 0x7E)) return Swallowed(i);
  const size_t length = i + 1;
  int numbers[2];
  int count = 0;
  if (intermediates || !Numbers(parameters, numbers, count)) return Swallowed(length);
  const int first = count > 0 && numbers[0] > 0 ? numbers[0] : 1;
  int modifiers = ModifiersOf(numbers[1]);
  switch (final) {
    case '~':
    case '^':
    case '$':
    case '@': {
      if (final == '^' || final == '@') modifiers |= kCtrl;
      if (final == '$' || final == '@') modifiers |= kShift;
      std::string base = TildeKey(first);
      if (base.empty()) {
        base = ShiftedTildeKey(first);
        if (!base.empty()) modifiers |= kShift;
      }
      return Key(length, Modified(base, modifiers));
    }
    case 'Z':
      return Key(length, modifiers == 0 ? devices::KeyWordOfName("S-Tab") : 0);
    default:
      return Key(length, Modified(LetterKey(final), modifiers));
  }
}

// ESC O ...: cursor keys, F1 to F4 and the keypad's Enter, with a modifier
// as ESC O m X or ESC O 1 ; m X.
DecodedKey SingleShift(std::string_view bytes, bool more) {
  if (bytes.size() < 3) return more ? Incomplete() : Key(2, devices::KeyWordOfName("A-o"));
  size_t i = 2;
  while (i < bytes.size() && (IsDigit(bytes[i]) || bytes[i] == ';')) ++i;
  if (i == bytes.size()) return more ? Incomplete() : Swallowed(bytes.size());
  const char final = bytes[i];
  if (!InRange(final, 0x40, 0x7E)) return Swallowed(i);
  int numbers[2];
  int count = 0;
  if (!Numbers(bytes.substr(2, i - 2), numbers, count)) return Swallowed(i + 1);
  const int modifiers = ModifiersOf(count > 0 ? numbers[count > 1 ? 1 : 0] : 0);
  const std::string base = final == 'M' ? std::string("Enter") : LetterKey(final);
  return Key(i + 1, Modified(base, modifiers));
}

DecodedKey Escape(std::string_view bytes, bool more) {
  const uint16_t escape = devices::KeyWordOfName("Esc");
  if (bytes.size() == 1) return more ? Incomplete() : Key(1, escape);
  const char next = bytes[1];
  if (next == '[') return ControlSequence(bytes, more);
  if (next == 'O') return SingleShift(bytes, more);
  if (next == kEscape) {
    // Alt with a cursor or function key, which the keyboard has no word
    // for; else Esc pressed twice.
    if (bytes.size() == 2) return more ? Incomplete() : Key(1, escape);
    if (bytes[2] != '[' && bytes[2] != 'O') return Key(1, escape);
    const DecodedKey inner = Escape(bytes.substr(1), more);
    return inner.kind == DecodedKey::kIncomplete ? inner : Swallowed(1 + inner.length);
  }
  if (IsDigit(next))
    return Key(2, devices::KeyWordOfName(FunctionKeyName(next == '0' ? 10 : next - '0')));
  if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
    const char name[4] = {'A', '-', static_cast<char>(next | 0x20), 0};
    return Key(2, devices::KeyWordOfName(name));
  }
  if (static_cast<uint8_t>(next) >= 0x80) {
    const Utf8Character character = ReadUtf8(bytes.substr(1));
    if (character.length == 0) return more ? Incomplete() : Swallowed(bytes.size());
    return Swallowed(1 + character.length);
  }
  // Alt with Enter, Backspace, Tab or a sign.
  return Swallowed(2);
}

DecodedKey Control(char c) {
  switch (c) {
    case '\r':
    case '\n':
      return Key(1, devices::KeyWordOfName("Enter"));
    case '\t':
      return Key(1, devices::KeyWordOfName("Tab"));
    case 8:
    case 127:
      return Key(1, devices::KeyWordOfName("Bksp"));
    default:
      break;
  }
  if (c >= 1 && c <= 26) {
    const char name[4] = {'C', '-', static_cast<char>('a' + c - 1), 0};
    return Key(1, devices::KeyWordOfName(name));
  }
  return Swallowed(1);
}

}  // namespace

KeyDecoder::KeyDecoder(std::vector<ListedKey> listed) : listed_(std::move(listed)) {}

DecodedKey KeyDecoder::Decode(std::string_view bytes, bool more) const {
  // What the description lists: the longest sequence the bytes start with,
  // unless they may still become a longer one.
  const ListedKey* found = nullptr;
  for (const ListedKey& key : listed_) {
    if (key.sequence.empty() || key.word == 0) continue;
    if (bytes.starts_with(key.sequence)) {
      if (found == nullptr || key.sequence.size() > found->sequence.size()) found = &key;
    } else if (more && key.sequence.starts_with(bytes)) {
      return Incomplete();
    }
  }
  if (found != nullptr) return Key(found->sequence.size(), found->word);

  const char first = bytes[0];
  if (first == kEscape) return Escape(bytes, more);
  if (static_cast<uint8_t>(first) < 0x20 || first == 127) return Control(first);
  if (static_cast<uint8_t>(first) < 0x80) return Key(1, devices::CharacterWord(first));
  const Utf8Character character = ReadUtf8(bytes);
  if (character.length == 0)
    return more ? Incomplete() : DecodedKey{DecodedKey::kRefused, bytes.size(), 0};
  const uint8_t code = character.valid ? UnicodeToCp437(character.value) : 0;
  if (code == 0) return {DecodedKey::kRefused, character.length, 0};
  return Key(character.length, devices::Cp437Word(code));
}

int EscapeDelay(const char* escdelay) {
  if (escdelay == nullptr) return kDefaultEscapeDelay;
  const std::string_view text(escdelay);
  int value = 0;
  auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || failed != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > kMostEscapeDelay)
    return kDefaultEscapeDelay;
  return value;
}

}  // namespace platform::display
