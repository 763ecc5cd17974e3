#include "platform/display/key_script.h"

#include <cctype>
#include <charconv>

#include "platform/devices/keyboard.h"
#include "platform/machine/code_page.h"

namespace platform::display {
namespace {

constexpr uint32_t kMostRepeats = 10000;

bool Fail(std::string& error, unsigned line, const std::string& what) {
  error = "key script line " + std::to_string(line) + ": " + what;
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool ParseKeyScript(std::string_view script, std::vector<uint16_t>& keys, std::string& error) {
  keys.clear();
  unsigned line = 1;
  size_t i = 0;
  while (i < script.size()) {
    const char c = script[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (IsBlank(c)) {
      ++i;
    } else if (c == '#') {
      while (i < script.size() && script[i] != '\n') ++i;
    } else if (c == '"') {
      ++i;
      bool closed = false;
      while (i < script.size() && !closed) {
        char typed = script[i++];
        if (typed == '"') {
          closed = true;
          break;
        }
        if (typed == '\\' && i < script.size() && (script[i] == '"' || script[i] == '\\'))
          typed = script[i++];
        uint16_t word = devices::CharacterWord(typed);
        if (static_cast<uint8_t>(typed) >= 0x80) {
          // UTF-8: the code page 437 character, as a terminal types it.
          const Utf8Character character = ReadUtf8(script.substr(i - 1));
          if (character.valid) {
            word = devices::Cp437Word(UnicodeToCp437(character.value));
            i += character.length - 1;
          }
        }
        if (word == 0) {
          return Fail(error, line,
                      typed == '\n' ? std::string("a quoted text does not end on its line")
                                    : std::string("only printable characters of code page 437 "
                                                  "can be typed"));
        }
        keys.push_back(word);
      }
      if (!closed) return Fail(error, line, "a quoted text does not end");
    } else {
      const size_t start = i;
      while (i < script.size() && !IsBlank(script[i]) && script[i] != '\n' && script[i] != '#' &&
             script[i] != '"')
        ++i;
      std::string_view token = script.substr(start, i - start);
      uint32_t repeats = 1;
      // A star after the name's first character, so that "*" alone is no key.
      const size_t star = token.find('*', 1);
      if (star != std::string_view::npos) {
        const std::string_view count = token.substr(star + 1);
        auto [end, failed] = std::from_chars(count.data(), count.data() + count.size(), repeats);
        if (failed != std::errc() || end != count.data() + count.size() || repeats == 0 ||
            repeats > kMostRepeats)
          return Fail(error, line, "'" + std::string(token) + "' needs a count from 1 to 10000");
        token = token.substr(0, star);
      }
      const uint16_t word = devices::KeyWordOfName(token);
      if (word == 0) return Fail(error, line, "unknown key '" + std::string(token) + "'");
      keys.insert(keys.end(), repeats, word);
    }
  }
  return true;
}

}  // namespace platform::display
