// The terminal key decoder: the byte sequences that xterm, tmux and screen,
// rxvt and the Linux console send, to BIOS keyboard words.
#include "platform/display/key_decoder.h"

#include <gtest/gtest.h>

#include "platform/devices/keyboard.h"

namespace platform::display {
namespace {

struct Case {
  std::string_view bytes;
  DecodedKey::Kind kind;
  size_t length;
  std::string_view key;  // key name, or a single character typed
  bool more = true;      // more bytes may still come
};

uint16_t WordOf(std::string_view key) {
  if (key.size() == 1) return devices::CharacterWord(key[0]);
  return devices::KeyWordOfName(key);
}

constexpr auto kKey = DecodedKey::kKey;
constexpr auto kSwallowed = DecodedKey::kSwallowed;
constexpr auto kIncomplete = DecodedKey::kIncomplete;
constexpr auto kRefused = DecodedKey::kRefused;

void Check(const KeyDecoder& decoder, const Case& c) {
  SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)) + (c.more ? "" : " (no more)"));
  const DecodedKey key = decoder.Decode(c.bytes, c.more);
  EXPECT_EQ(key.kind, c.kind);
  EXPECT_EQ(key.length, c.length);
  EXPECT_EQ(key.word, c.kind == kKey ? WordOf(c.key) : 0);
}

TEST(KeyDecoderTest, SequencesOfTheCommonTerminals) {
  const Case cases[] = {
      // xterm and tmux: SS3 and CSI forms, modifier parameters.
      {"\x1bOP", kKey, 3, "F1"},
      {"\x1bOS", kKey, 3, "F4"},
      {"\x1b[15~", kKey, 5, "F5"},
      {"\x1b[21~", kKey, 5, "F10"},
      {"\x1b[23~", kKey, 5, "F11"},
      {"\x1b[24~", kKey, 5, "F12"},
      {"\x1b[1;2P", kKey, 6, "S-F1"},
      {"\x1b[1;5R", kKey, 6, "C-F3"},
      {"\x1b[15;2~", kKey, 7, "S-F5"},
      {"\x1b[15;5~", kKey, 7, "C-F5"},
      {"\x1b[21;2~", kKey, 7, "S-F10"},
      {"\x1b[20;5~", kKey, 7, "C-F9"},
      {"\x1b[A", kKey, 3, "Up"},
      {"\x1bOB", kKey, 3, "Down"},
      {"\x1b[C", kKey, 3, "Right"},
      {"\x1bOD", kKey, 3, "Left"},
      {"\x1b[H", kKey, 3, "Home"},
      {"\x1bOF", kKey, 3, "End"},
      {"\x1b[1~", kKey, 4, "Home"},  // tmux and screen
      {"\x1b[4~", kKey, 4, "End"},
      {"\x1b[2~", kKey, 4, "Ins"},
      {"\x1b[3~", kKey, 4, "Del"},
      {"\x1b[5~", kKey, 4, "PgUp"},
      {"\x1b[6~", kKey, 4, "PgDn"},
      {"\x1b[5;5~", kKey, 6, "C-PgUp"},
      {"\x1b[6;5~", kKey, 6, "C-PgDn"},
      {"\x1b[Z", kKey, 3, "S-Tab"},
      {"\x1b[1;2H", kKey, 6, "Home"},  // Shift with an editing key is the key
      {"\x1b[3;2~", kKey, 6, "Del"},
      // rxvt: F1 to F5 as ESC [ 11 ~ ..., Shift-F3 to F10 as F13 to F20,
      // ^ for Ctrl and $ for Shift.
      {"\x1b[11~", kKey, 5, "F1"},
      {"\x1b[14~", kKey, 5, "F4"},
      {"\x1b[25~", kKey, 5, "S-F3"},
      {"\x1b[28~", kKey, 5, "S-F5"},
      {"\x1b[34~", kKey, 5, "S-F10"},
      {"\x1b[17^", kKey, 5, "C-F6"},
      {"\x1b[6^", kKey, 4, "C-PgDn"},
      {"\x1b[2$", kKey, 4, "Ins"},
      {"\x1b[7~", kKey, 4, "Home"},
      {"\x1b[8~", kKey, 4, "End"},
      // The Linux console.
      {"\x1b[[A", kKey, 4, "F1"},
      {"\x1b[[E", kKey, 4, "F5"},
      // SS3 with a modifier (older xterm, konsole), the keypad's Enter.
      {"\x1bO2P", kKey, 4, "S-F1"},
      {"\x1bO5Q", kKey, 4, "C-F2"},
      {"\x1bO1;2S", kKey, 6, "S-F4"},
      {"\x1bOM", kKey, 3, "Enter"},
      // One key at a time from bytes that hold more.
      {"\x1b[A\x1b[B", kKey, 3, "Up"},
      {"\x1bOPab", kKey, 3, "F1"},
  };
  const KeyDecoder decoder;
  for (const Case& c : cases) Check(decoder, c);
}

TEST(KeyDecoderTest, EscapeAltAndWhatNoKeyIsGoesWhole) {
  const Case cases[] = {
      // Esc waits for the escape delay; alone it is Esc.
      {"\x1b", kIncomplete, 0, ""},
      {"\x1b", kKey, 1, "Esc", false},
      {"\x1b\x1b", kKey, 1, "Esc", false},  // pressed twice
      // Esc and a digit are F1 to F10; Esc and a letter is Alt.
      {"\0331", kKey, 2, "F1"},
      {"\0339", kKey, 2, "F9"},
      {"\0330", kKey, 2, "F10"},
      {"\x1bx", kKey, 2, "A-x"},
      {"\x1bQ", kKey, 2, "A-q"},
      {"\x1bO", kKey, 2, "A-o", false},
      // Alt with any other key: neither Esc nor text.
      {"\x1b\r", kSwallowed, 2, ""},
      {"\x1b\x7f", kSwallowed, 2, ""},
      {"\x1b\t", kSwallowed, 2, ""},
      {"\x1b-", kSwallowed, 2, ""},
      {"\x1b\xc3\xa9", kSwallowed, 3, ""},
      {"\x1b\x1b[A", kSwallowed, 4, ""},
      {"\x1b\x1b[15~", kSwallowed, 6, ""},
      {"\x1b[1;3A", kSwallowed, 6, ""},   // Alt-Up
      {"\x1b[15;3~", kSwallowed, 7, ""},  // Alt-F5
      {"\x1b[1;6P", kSwallowed, 6, ""},   // Ctrl-Shift-F1
      {"\x1b[1;5A", kSwallowed, 6, ""},   // Ctrl-Up: no word
      // Unknown sequences go whole.
      {"\x1b[?1;2c", kSwallowed, 7, ""},      // a device attributes answer
      {"\x1b[200~", kSwallowed, 6, ""},       // bracketed paste
      {"\x1b[<0;10;5m", kSwallowed, 10, ""},  // a mouse button released
      {"\x1b[99~", kSwallowed, 5, ""},
      {"\x1bOE", kSwallowed, 3, ""},
      {"\x1b[2 q", kSwallowed, 5, ""},
      // Not complete yet; as it stands once no more came.
      {"\x1b[", kIncomplete, 0, ""},
      {"\x1b[15", kIncomplete, 0, ""},
      {"\x1b[1;", kIncomplete, 0, ""},
      {"\x1bO", kIncomplete, 0, ""},
      {"\x1b[[", kIncomplete, 0, ""},
      {"\x1b[15", kSwallowed, 4, "", false},
      {"\x1b[", kSwallowed, 2, "", false},
      // A broken sequence goes; the byte that broke it is the next key.
      {"\x1b[1\x03", kSwallowed, 3, ""},
  };
  const KeyDecoder decoder;
  for (const Case& c : cases) Check(decoder, c);
}

TEST(KeyDecoderTest, ControlsAndCodePage437Characters) {
  const Case cases[] = {
      {"\r", kKey, 1, "Enter"},
      {"\n", kKey, 1, "Enter"},
      {"\t", kKey, 1, "Tab"},
      {"\x7f", kKey, 1, "Bksp"},
      {"\x08", kKey, 1, "Bksp"},
      {"\x03", kKey, 1, "C-c"},
      {"\x0c", kKey, 1, "C-l"},
      {"\x1a", kKey, 1, "C-z"},
      {std::string_view("\0", 1), kSwallowed, 1, ""},
      {"\x1c", kSwallowed, 1, ""},
      {"a", kKey, 1, "a"},
      {"~", kKey, 1, "~"},
      // Outside the code page: refused, whole.
      {"\xe2\x82\xac", kRefused, 3, ""},      // the euro sign
      {"\xf0\x9f\x98\x80", kRefused, 4, ""},  // an emoji
      {"\xff", kRefused, 1, ""},
      {"\xc3(", kRefused, 1, ""},
      {"\xc3", kIncomplete, 0, ""},
      {"\xc3", kRefused, 1, "", false},
  };
  const KeyDecoder decoder;
  for (const Case& c : cases) Check(decoder, c);
  // Typed as their code page 437 characters.
  const std::pair<std::string_view, uint8_t> typed[] = {
      {"\xc3\xa9", 0x82}, {"\xc3\xbc", 0x81}, {"\xc3\xb1", 0xA4}, {"\xc2\xa3", 0x9C},
      {"\xc3\x84", 0x8E}, {"\xc3\x9f", 0xE1}, {"\xc2\xb0", 0xF8}};
  for (const auto& [bytes, code] : typed) {
    const DecodedKey key = decoder.Decode(bytes, true);
    EXPECT_EQ(key.kind, kKey) << bytes;
    EXPECT_EQ(key.length, bytes.size()) << bytes;
    EXPECT_EQ(key.word, devices::Cp437Word(code)) << bytes;
  }
}

TEST(KeyDecoderTest, WhatTheDescriptionListsComesFirst) {
  // vt100 sends F9 and F10 as ESC O w and ESC O y.
  const KeyDecoder decoder({{"\x1bOw", devices::KeyWordOfName("F9")},
                            {"\x1bOy", devices::KeyWordOfName("F10")},
                            {"\x1b[4~", devices::KeyWordOfName("End")},
                            {"\x1b[7;9~", devices::KeyWordOfName("F7")}});
  const Case cases[] = {
      {"\x1bOw", kKey, 3, "F9"},
      {"\x1bOy", kKey, 3, "F10"},
      {"\x1b[4~", kKey, 4, "End"},
      {"\x1b[7;9~", kKey, 6, "F7"},
      {"\x1b[7;9", kIncomplete, 0, ""},
      // The forms the description does not list still work.
      {"\x1b[15;2~", kKey, 7, "S-F5"},
      {"\x1b[1~", kKey, 4, "Home"},
      {"\x1b", kIncomplete, 0, ""},
  };
  for (const Case& c : cases) Check(decoder, c);
}

TEST(KeyDecoderTest, EscapeDelayFromTheEnvironment) {
  EXPECT_EQ(EscapeDelay(nullptr), 25);
  EXPECT_EQ(EscapeDelay("10"), 10);
  EXPECT_EQ(EscapeDelay("0"), 0);
  for (const char* unusable : {"", "abc", "-5", "12ms", "20000"})
    EXPECT_EQ(EscapeDelay(unusable), 25) << unusable;
}

}  // namespace
// SGR (1006) mouse reports: a press of the first button is a click at its
// cell (from 0), with Shift, Alt or Ctrl too; the wheel pages; releases,
// motion, other buttons and broken reports go whole; a report cut short
// waits for the rest.
TEST(KeyDecoderTest, MouseReports) {
  const KeyDecoder decoder;
  struct Click {
    std::string_view bytes;
    uint16_t row, column;
  };
  for (const Click& c : {Click{"\x1b[<0;41;5M", 4, 40}, Click{"\x1b[<4;1;1Mx", 0, 0},
                         Click{"\x1b[<16;132;50M", 49, 131}}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    const DecodedKey key = decoder.Decode(c.bytes, true);
    EXPECT_EQ(key.kind, kKey);
    EXPECT_EQ(key.word, devices::kMouseClickWord);
    EXPECT_EQ(key.length, c.bytes.find('M') + 1);
    EXPECT_EQ(key.row, c.row);
    EXPECT_EQ(key.column, c.column);
  }
  for (const Case& c :
       {Case{"\x1b[<64;10;3M", kKey, 11, "PgUp"}, Case{"\x1b[<65;10;3M", kKey, 11, "PgDn"},
        Case{"\x1b[<0;41;5m", kSwallowed, 10, ""}, Case{"\x1b[<32;41;5M", kSwallowed, 11, ""},
        Case{"\x1b[<2;41;5M", kSwallowed, 10, ""}, Case{"\x1b[<0;41M", kSwallowed, 8, ""},
        Case{"\x1b[<0;0;5M", kSwallowed, 9, ""}, Case{"\x1b[<0;41", kIncomplete, 0, ""},
        Case{"\x1b[<0;41", kSwallowed, 7, "", false}})
    Check(decoder, c);
}

}  // namespace platform::display
