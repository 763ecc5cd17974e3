/*
 * Runs the text screens of a program: fields, title and help line, windows, menus, a typed line
 * and the edit, each reached through a numbered slot. The slot procedures change a screen image in
 * the program's memory; Present composes that image and an optional overlay into a picture and
 * copies it to the video buffer. Keys come the other way: ReadCode turns INT 16h words into key
 * codes, and Edit passes them to the program's hook before an exit code ends the edit or EditKey
 * changes a field. The geometry must be read first, then the program hands over its record and
 * calls set-up; until then Record or Current throws.
 */
#include "libraries/tamsolin/tamsolin.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interfaces/ansm_library.h"
#include "interfaces/link_module.h"
#include "libraries/tamsolin/canvas.h"
#include "libraries/tamsolin/key_table.h"
#include "libraries/tamsolin/line_editor.h"
#include "libraries/tamsolin/screen_image.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/picture.h"
#include "records/message_table.h"
#include "runtime/ascii_case.h"
#include "runtime/console.h"
#include "runtime/termination.h"

namespace libraries::tamsolin {
namespace {

namespace m = qv::interfaces;
using m::ScreenDefinitionRecord;
using m::ScreenState;

constexpr uint16_t kScreens = 32;  // screen numbers 0 to 31
// What stays resident from the prefix on, and the image: that and a stack.
constexpr uint16_t kKeepParagraphs = 0x60;
// 60h - 10h + 20h gives 70h paragraphs, 1792 bytes: the resident part is counted from the prefix,
// whose 10h paragraphs are not part of the image, and 20h are added for the stack.
constexpr uint16_t kImageParagraphs = kKeepParagraphs - 0x10 + 0x20;
constexpr uint8_t kSetUpFailedExitCode = 7;

// Colours used where the screen definition record leaves one at 0.
constexpr uint8_t kDefaultAttributes[4] = {0x07, 0x17, 0x71, 0x71};

// Cursor shapes for INT 10h function 01h.
constexpr uint16_t kHiddenCursor = 0x2000;
constexpr uint16_t kInsertCursor = 0x0607;
constexpr uint16_t kBlockCursor = 0x0007;

// The title and the hint are views, so the text behind them must outlive the window; the styles
// here use literals.
struct WindowStyle {
  uint8_t attribute;
  std::string_view title;
  std::string_view hint;
  bool low;  // placed above the help line, so that the table above stays visible
};

// Message window styles: 3, 6 and 15 notices (6 low on the screen), 4 and 19
// help, 7 and 13 questions, 9, 12 and 20 errors; any other a notice.
WindowStyle StyleOf(uint16_t style) {
  switch (style) {
    case 4:
    case 19:
      return {0x30, "Help", "press a key", false};
    case 7:
    case 13:
      return {0x70, "Question", "", false};
    case 9:
    case 12:
    case 20:
      return {0x4F, "Error", "press a key", false};
    case 6:
      return {0x1F, "Message", "press a key", true};
    default:
      return {0x1F, "Message", "press a key", false};
  }
}
constexpr uint16_t kErrorStyle = 9;
// Slot 13's line that adds what a command does ("N:what") to the keys screen.
constexpr uint16_t kKeyUseLine = 2;
// The mouse driver counts 8 for each cell of a text screen.
constexpr int kMouseCellSize = 8;
constexpr size_t kKeyNamesWidth = 12, kEditingNamesWidth = 7, kEditingColumnWidth = 36;
constexpr uint16_t kHelpStyle = 4;

// A nil address reads as empty text. The room is in 32 bits because callers pass a highest index
// plus one: 65535 must become 65536, not 0.
std::string ReadText(platform::Memory& memory, platform::FarPtr at, uint32_t room) {
  return at.IsNil() ? std::string() : memory.String(at, room);
}

// "2:Save 3:Exit" becomes "F2:Save F3:Exit": a number of one or two digits
// before a colon, at the start or after a blank, is an exit code and shows
// as the key that gives it.
std::string ShowKeys(std::string_view text) {
  std::string shown;
  size_t i = 0;
  while (i < text.size()) {
    // Digits inside a word are left alone, so a help line that already says "F2:Save" passes
    // through unchanged.
    const bool word_start = i == 0 || text[i - 1] == ' ';
    // Counting goes on to a third digit so that "123:" is seen as too long and is not taken for a
    // number of two digits.
    size_t digits = 0;
    while (i + digits < text.size() && digits < 3 && text[i + digits] >= '0' &&
           text[i + digits] <= '9')
      ++digits;
    if (word_start && digits >= 1 && digits <= 2 && i + digits < text.size() &&
        text[i + digits] == ':') {
      // At most two digits get here, so the value is 99 or less and fits the byte of an exit code.
      const int exit = std::stoi(std::string(text.substr(i, digits)));
      const std::string_view name = KeyNameForExit(static_cast<uint8_t>(exit));
      if (!name.empty()) {
        shown += name;
        // Only the digits are skipped; the colon and the label are copied by the next rounds. A
        // number that no key gives falls through and is copied as it stands.
        i += digits;
        continue;
      }
    }
    shown += text[i++];
  }
  return shown;
}

// Gives at least one item even for an empty text, which Menu relies on when it takes the first as
// its title. Two bars in a row give an empty item between them.
std::vector<std::string> SplitItems(std::string_view text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    items.emplace_back(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) return items;
    start = bar + 1;
  }
}

bool Blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// What cancels a menu or the typed line: Esc and the keys that leave or quit.
bool Cancels(uint8_t code) {
  const uint8_t exit = ExitCode(code);
  return code == m::kEscapeCode || exit == 3 || exit == 13 || exit == 23;
}

// What belongs to a screen lives in the image in the program's memory, so it travels with a saved
// copy. The members here hold the edit in progress, a key waiting to be read, and the help texts
// of the numbered screens.
class Tamsolin : public m::LibraryImage {
 public:
  explicit Tamsolin(platform::ImageSpace& space)
      : LibraryImage(space, m::kAnsmSlots, [this] { HandBack(); }),
        state_(space.Reserve(sizeof(ScreenState))),
        record_cell_(space.Reserve(4)),
        video_cell_(space.Reserve(4)),
        directory_(space.Reserve(4 * kScreens)),
        message_(space.Reserve(80)) {
    // Comes after the space is reserved, because Bind exports the addresses of the cells among it.
    Bind();
  }

  void Enter(platform::Registers&) override {
    // Set-up works out the size of the image from the rows and columns this leaves in the state,
    // so it has to come before the module starts.
    ReadGeometry();
    module_.Start(termination_, kKeepParagraphs);
  }

 private:
  // --- set-up -------------------------------------------------------------

  void Bind() {
    // The lambdas mostly adapt arguments: an open array arrives as its address and its highest
    // index, and the methods want a string or the room in bytes, which is that index plus one.
    module_.Export<m::ShowErrorProcedure>(m::kShowErrorSlot, [this](uint16_t n) { ShowError(n); });
    module_.Export<m::MessageWindowProcedure>(
        m::kMessageWindowSlot, [this](uint16_t style, platform::FarPtr text, uint16_t high) {
          return MessageWindow(style, ReadText(memory_, text, high + 1u));
        });
    module_.Export<m::ReadLineProcedure>(
        m::kReadLineSlot, [this](platform::FarPtr prompt, uint16_t prompt_high,
                                 platform::FarPtr text, uint16_t text_high) {
          ReadLine(ReadText(memory_, prompt, prompt_high + 1u), text, text_high + 1u);
        });
    module_.Export<m::MenuProcedure>(m::kMenuSlot, [this](uint16_t& choice, uint16_t row,
                                                          uint16_t column, platform::FarPtr items,
                                                          uint16_t high) {
      return static_cast<uint8_t>(Menu(choice, row, column, ReadText(memory_, items, high + 1u)));
    });
    module_.Export<m::NoArguments>(m::kReleaseDisplaySlot, [this] { HandBack(); });
    module_.Export<m::DefineFieldProcedure>(
        m::kDefineFieldSlot, [this](uint16_t field, uint16_t row, uint16_t column, uint16_t height,
                                    uint16_t width, uint16_t kind, uint16_t colour) {
          DefineField(field, row, column, height, width, kind, colour);
        });
    // No highest index comes with this text, so kLongText bounds the read. Both field text slots
    // share the one procedure.
    const auto set_text = [this](uint16_t field, platform::FarPtr text) {
      SetFieldText(field, ReadText(memory_, text, m::kLongText));
    };
    module_.Export<m::FieldTextProcedure>(m::kSetFieldTextSlot, set_text);
    module_.Export<m::FieldTextProcedure>(m::kPutFieldTextSlot, set_text);
    module_.Export<m::LineProcedure>(m::kSetLineSlot, [this](platform::FarPtr text, uint16_t line) {
      SetLine(ReadText(memory_, text, m::kLongText), line);
    });
    module_.Export<m::FieldValueProcedure>(
        m::kFieldColourSlot, [this](uint16_t field, uint16_t value) { SetColour(field, value); });
    module_.Export<m::FieldValueProcedure>(
        m::kFieldModeSlot, [this](uint16_t field, uint16_t value) { SetMode(field, value); });
    module_.Export<m::NoArguments>(m::kEndScreenSlot, [this] { EndScreen(); });
    module_.Export<m::FieldCursorProcedure>(
        m::kFieldCursorSlot, [this](uint16_t field, uint16_t start, uint16_t column) {
          SetCursorPlace(field, start, column);
        });
    // Edit stores the field before it waits for each key, so a key hook that asks here learns
    // where the cursor is. The value stays after the edit has ended.
    module_.Export<m::CurrentFieldProcedure>(m::kCurrentFieldSlot,
                                             [this] { return State().field; });
    module_.Export<m::ChangedFieldProcedure>(
        m::kChangedFieldSlot, [this](uint16_t& field, platform::FarPtr text, uint16_t high) {
          ChangedField(field, text, high + 1u);
        });
    module_.Export<m::NoArguments>(m::kScreenShownSlot, [this] { StartFieldsAnew(); });
    module_.Export<m::SelectScreenProcedure>(m::kSelectScreenSlot,
                                             [this](uint16_t n) { Select(n); });
    // Called for its effect: after the program has put another screen into the image, this clears
    // an image that holds none and brings the screen number in the state up to date.
    module_.Export<m::NoArguments>(m::kScreenTableReplacedSlot, [this] { Current(); });
    module_.Export<m::EditProcedure>(
        m::kEditSlot, [this](uint16_t& changed, uint16_t& first, uint16_t& exit_key) {
          Edit(changed, first, exit_key);
        });
    module_.Export<m::ClearBytesProcedure>(
        m::kClearBytesSlot,
        [this](platform::FarPtr at, uint16_t size) { memory_.Fill(at, size, 0); });
    module_.Export<m::CopyProcedure>(
        m::kCopyBytesSlot, [this](platform::FarPtr to, platform::FarPtr from, uint16_t count) {
          memory_.Copy(to, from, count);
        });
    module_.Export<m::CopyProcedure>(
        m::kCopyCharactersSlot, [this](platform::FarPtr to, platform::FarPtr from, uint16_t count) {
          // The terminating zero is copied too and ends the copy, so the bytes after it in the
          // target keep their values. Without a zero among the first `count` characters the target
          // gets none.
          for (uint16_t i = 0; i < count; ++i) {
            const uint8_t c = memory_.Byte(from.Plus(i));
            memory_.SetByte(to.Plus(i), c);
            if (c == 0) break;
          }
        });
    // The screen is drawn before the wait, since changes to fields and lines only touch the image
    // and are not visible until Present runs.
    module_.Export<m::WaitKeyProcedure>(m::kWaitKeySlot, [this](uint8_t& key) {
      Present(true);
      key = ReadCode();
    });
    module_.Export<m::GeometryProcedure>(
        m::kGeometrySlot, [this](platform::FarPtr state, uint16_t& columns, uint16_t& rows) {
          // A nil address stands for the library's own state.
          const ScreenState& s = memory_.At<ScreenState>(state.IsNil() ? state_ : state);
          columns = s.columns;
          rows = s.rows;
        });
    module_.Export<m::OneValueProcedure>(m::kChartInitialisationSlot,
                                         [this](uint16_t value) { State().chart_mode = value; });
    module_.Export<m::NoArguments>(m::kBeforeMessageWindowSlot, [this] { Present(false, true); });
    module_.Export<m::NoArguments>(m::kSetUpSlot, [this] { SetUp(); });
    module_.ExportCell(m::kScreenDefinitionCellSlot, record_cell_);
    module_.ExportCell(m::kScreenStateSlot, state_);
    module_.ExportCell(m::kVideoCellSlot, video_cell_);
    module_.Export<m::KeyCodeProcedure>(m::kKeyCodeSlot,
                                        [](uint16_t word) { return KeyCode(word); });
  }

  void ReadGeometry() {
    // Function 0Fh gives the columns in AH and the mode in AL; 1130h gives the last row in DL, so
    // 24 means 25 rows. The registers are cleared between the calls so that no answer leaks into
    // the next request.
    platform::Registers r;
    r.ax.x = 0x0F00;
    machine_.Interrupt(0x10, r);
    const uint16_t columns = r.ax.hi();
    const uint8_t mode = r.ax.lo();
    r = platform::Registers{};
    r.ax.x = 0x1130;
    machine_.Interrupt(0x10, r);
    const uint16_t rows = static_cast<uint16_t>(r.dx.lo() + 1);
    r = platform::Registers{};
    r.ax.x = 0xFE00;
    machine_.Interrupt(0x10, r);
    ScreenState& state = State();
    state = ScreenState{};
    state.mode = mode;
    state.columns = columns;
    state.rows = rows;
    state.insert = 1;
    // The answer of the last call, the address of the video buffer, is still in ES:DI here;
    // clearing the registers once more before this line would lose it. Present writes its cells
    // there.
    state.video = platform::MakeFar(r.es, r.di);
    memory_.SetPointer(video_cell_, state.video);
  }

  // Slot 63: the screen image, from the program's heap.
  void SetUp() {
    ScreenDefinitionRecord& record = Record();
    const ScreenState& state = State();
    // For 25 rows of 80 columns this is 1186 + 2000 = 3186 bytes. A larger size already in the
    // record is kept, a smaller one is raised, and Select later copies screens by the size in the
    // record.
    const uint32_t size = ScreenImage::Size(state.rows, state.columns);
    if (record.image_size < size) record.image_size = static_cast<uint16_t>(size);
    const uint16_t image_size = record.image_size;
    platform::FarPtr image = platform::kNil;
    machine_.FarCall<m::HeapProcedureSignature>(Import(m::kAllocateSlot), image, image_size);
    if (image.IsNil()) Fail(" no memory for the screen image");
    // The record is looked up again, as the heap call has run code of the program in between.
    Record().screen_image = image;
    ScreenImage(memory_, image).Clear(state.rows, state.columns, 0);
  }

  // A failure the library cannot go on from: the text through the
  // program's console procedures, then the program's halt.
  [[noreturn]] void Fail(std::string_view text) {
    // The text goes into the library's own 80 bytes, because the program's console procedure needs
    // an address it can read. The 79 passed with it is the highest index of those 80 bytes.
    m::PutOpenArray(memory_, message_, 80, text);
    machine_.FarCall<m::WriteStringProcedure>(Import(m::kWriteStringSlot), message_, uint16_t{79});
    machine_.FarCall<m::NoArguments>(Import(m::kWriteLineEndSlot));
    machine_.FarCall<m::HaltProcedure>(Import(m::kHaltSlot), uint16_t{kSetUpFailedExitCode});
    // The method promises not to return, so a halt that comes back must end in a throw.
    throw platform::MachineFault("the program's halt procedure returned to the screen library");
  }

  // --- records --------------------------------------------------------------

  ScreenState& State() { return memory_.At<ScreenState>(state_); }

  ScreenDefinitionRecord& Record() {
    // Read through the cell on each call, so a record that the program puts there later is
    // followed at once.
    const platform::FarPtr record = memory_.Pointer(record_cell_);
    if (record.IsNil())
      throw platform::MachineFault(
          "the screen library was called before a program handed it its record");
    return memory_.At<ScreenDefinitionRecord>(record);
  }

  // k counts from 1 to 4. Here 1 colours plain cells and fields that are only shown, 2 the input
  // fields and the typed line, 4 the title line, the help line and menus. A zero in the record
  // asks for the default, so black on black cannot be chosen this way.
  uint8_t Attribute(int k) {
    const uint8_t value = static_cast<uint8_t>(Record().attributes[k - 1]);
    return value != 0 ? value : kDefaultAttributes[k - 1];
  }

  // The current screen; an image that holds none (never drawn on, or a page
  // of the screen table never saved) starts as an empty screen.
  ScreenImage Current() {
    const ScreenDefinitionRecord& record = Record();
    const ScreenState& state = State();
    // The size is tested before the image is touched: reading or clearing cells of a block smaller
    // than the geometry would run over the memory behind it.
    if (record.screen_image.IsNil() ||
        record.image_size < ScreenImage::Size(state.rows, state.columns))
      throw platform::MachineFault(
          "the screen library has no screen image; its set-up was not called");
    ScreenImage image(memory_, record.screen_image);
    if (!image.Holds(state.rows, state.columns)) image.Clear(state.rows, state.columns, 0);
    // The number is taken from the image and not from the state, because the program may have
    // copied another saved screen into it.
    State().screen = image.number();
    return image;
  }

  // --- drawing ----------------------------------------------------------------

  using Overlay = std::function<void(Canvas&, platform::devices::Picture&)>;

  // Composes the current screen and the overlay into the video buffer. With
  // `screen_shown` the picture is handed to the display as a screen the user
  // is shown; with `now` it is drawn at once rather than when the next key
  // is awaited.
  void Present(bool screen_shown, bool now = false, const Overlay& overlay = {}) {
    const ScreenState& state = State();
    platform::devices::Picture picture;
    picture.rows = state.rows;
    picture.columns = state.columns;
    // All cells start as blanks in the plain colour. After EndScreen Compose is left out and this
    // blank picture is what shows, though an overlay such as a message window is still drawn on
    // it.
    picture.cells.assign(static_cast<size_t>(picture.rows) * picture.columns,
                         platform::devices::Cell{' ', Attribute(1)});
    if (!ended_) Compose(picture);
    Canvas canvas(picture);
    // The overlay comes after the screen, so it covers the fields and has the last word on the
    // cursor: windows hide the one that an edit has placed.
    if (overlay) overlay(canvas, picture);

    // Two bytes for each cell, the character and then the attribute: 4000 bytes for 25 rows of 80
    // columns.
    auto video = memory_.Bytes(state.video, static_cast<uint32_t>(picture.cells.size() * 2));
    for (size_t i = 0; i < picture.cells.size(); ++i) {
      video[2 * i] = picture.cells[i].character;
      video[2 * i + 1] = picture.cells[i].attribute;
    }
    // Function 02h takes the cursor's row in DH and its column in DL. Function 01h below then sets
    // the shape, which also tells the user whether typing inserts or types over.
    platform::Registers r;
    r.ax.x = 0x0200;
    r.dx.set_hi(static_cast<uint8_t>(picture.cursor_row));
    r.dx.set_lo(static_cast<uint8_t>(picture.cursor_column));
    machine_.Interrupt(0x10, r);
    r = platform::Registers{};
    r.ax.x = 0x0100;
    r.cx.x = !picture.cursor_visible ? kHiddenCursor
                                     : (State().insert != 0 ? kInsertCursor : kBlockCursor);
    machine_.Interrupt(0x10, r);
    if (screen_shown || now) {
      r = platform::Registers{};
      // FF01h marks a screen the user is shown, FF00h one that is merely drawn at once. With
      // neither flag the call is left out and the cells just wait in the buffer.
      r.ax.x = static_cast<uint16_t>(0xFF00 | (screen_shown ? 1 : 0));
      machine_.Interrupt(0x10, r);
    }
  }

  // The order settles who wins: characters first, then the colours of the title and help line,
  // then the fields. A field on the title line so keeps its own colour, and where fields overlap
  // the higher number paints last.
  void Compose(platform::devices::Picture& picture) {
    ScreenImage image = Current();
    const uint16_t columns = picture.columns;
    for (uint16_t row = 0; row < picture.rows; ++row)
      for (uint16_t column = 0; column < columns; ++column)
        picture.cells[row * columns + column].character = image.CellAt(row, column);
    auto paint_row = [&](uint16_t row, uint8_t attribute) {
      for (uint16_t column = 0; column < columns; ++column)
        picture.cells[row * columns + column].attribute = attribute;
    };
    if (image.flags() & kTitleSet) paint_row(0, Attribute(4));
    if (image.flags() & kHelpSet) paint_row(static_cast<uint16_t>(picture.rows - 1), Attribute(4));
    for (uint16_t n = 1; n <= m::kLastField; ++n) {
      const Field field = image.GetField(n);
      if (!field.defined()) continue;
      uint8_t attribute = field.attribute;
      // A stored 0 means no colour of its own. It is resolved at each drawing, so the field
      // follows a change of its mode or of the record's colours.
      if (attribute == 0) attribute = field.editable() ? Attribute(2) : Attribute(1);
      if (editing_ && n == edit_field_) attribute = Inverse(attribute);
      // Positions run row by row within the field: in a field 10 wide, position 23 is in its third
      // row (23 / 10 = 2), fourth cell (23 % 10 = 3).
      for (uint16_t i = 0; i < field.capacity(); ++i)
        picture.cells[(field.row + i / field.width) * columns + field.column + i % field.width]
            .attribute = attribute;
    }
    // Field 0 stands for a screen without an editable field, which has no place for a cursor.
    if (editing_ && edit_field_ != 0) {
      const Field field = image.GetField(edit_field_);
      if (field.defined()) {
        picture.cursor_visible = true;
        picture.cursor_row = static_cast<uint16_t>(field.row + edit_cursor_ / field.width);
        picture.cursor_column = static_cast<uint16_t>(field.column + edit_cursor_ % field.width);
      }
    }
  }

  // Waits for a key the library knows; its key code. With `typed`, a code
  // page 437 character above ASCII ends the wait too: it is put there and
  // the code is 0.
  // A mouse click sets `clicked` and gives 0; without `clicked` it is Enter
  // (it closes a window, or chooses the menu item shown).
  uint8_t ReadCode(uint8_t* typed = nullptr, bool* clicked = nullptr) {
    // A key handed on by the keys screen is used up once before the keyboard is asked again.
    if (pending_code_ != 0) return std::exchange(pending_code_, 0);
    for (;;) {
      platform::Registers r;
      r.ax.x = 0x0000;
      machine_.Interrupt(0x16, r);
      if (r.ax.x == platform::devices::kMouseClickWord) {
        if (clicked == nullptr) return m::kEnterCode;
        *clicked = true;
        return 0;
      }
      // Words without a key code do not return to the caller; the loop waits for the next key. The
      // test for a typed character comes second and sets `typed` to 0 for words that are neither.
      if (const uint8_t code = KeyCode(r.ax.x)) return code;
      if (typed != nullptr && (*typed = TypedCharacter(r.ax.x)) != 0) return 0;
    }
  }

  // Both the release slot and the callback given to LibraryImage end here.
  void HandBack() {
    platform::Registers r;
    r.ax.x = 0xFF02;
    machine_.Interrupt(0x10, r);
  }

  // --- fields and lines -----------------------------------------------------

  void DefineField(uint16_t n, uint16_t row, uint16_t column, uint16_t height, uint16_t width,
                   uint16_t kind, uint16_t colour) {
    ScreenImage image = Current();
    const ScreenState& state = State();
    // A number or a place outside the limits is ignored and an older field of that number stays as
    // it was.
    if (n == 0 || n > m::kLastField || row >= state.rows || column >= state.columns) return;
    // The old field goes first, while its place and size are still known, so that its cells are
    // blanked. A width of 0 then simply leaves the field removed.
    image.RemoveField(n);
    if (width == 0) return;
    Field field;
    field.row = static_cast<uint8_t>(row);
    field.column = static_cast<uint8_t>(column);
    // Cut at the right edge: 10 wide at column 75 of 80 becomes 5. The height is held between 1
    // and 4 and within the screen, so a field that starts in row 23 of 25 has two rows at most.
    field.width = static_cast<uint8_t>(std::min<uint16_t>(width, state.columns - column));
    field.height = static_cast<uint8_t>(
        std::clamp<uint16_t>(height, 1, std::min<uint16_t>(kMostFieldRows, state.rows - row)));
    // Kinds 0 to 2 are taken as they are; a larger one counts as plain input.
    field.mode = static_cast<uint8_t>(kind > kReplacedInput ? uint16_t{kInput} : kind);
    field.attribute = static_cast<uint8_t>(colour);
    image.SetField(n, field);
    image.SetText(n, "");
  }

  void SetFieldText(uint16_t n, std::string_view text) {
    ScreenImage image = Current();
    if (!image.GetField(n).defined()) return;
    image.SetText(n, text);
    // Called from the key hook, this may replace the text under the cursor. Edit looks at the flag
    // when the hook has returned and places the cursor anew.
    if (editing_ && n == edit_field_) text_reset_ = true;
  }

  void SetLine(std::string_view text, uint16_t line) {
    ScreenImage image = Current();
    if (line == 0) {
      image.SetRow(0, text);
      image.set_flags(image.flags() | kTitleSet);
    } else if (line == 1) {
      // The row gets the key names, but the text with its numbers is kept below, because the keys
      // screen looks commands up by exit code.
      image.SetRow(static_cast<uint16_t>(State().rows - 1), ShowKeys(text));
      image.set_flags(image.flags() | kHelpSet);
      ScreenKeys& keys = screen_keys_[image.number()];
      keys.help = text;
      // A new help line starts a new set of uses, so a program has to give its "N:what" lines
      // after the help line, not before it.
      keys.uses.clear();
    } else if (line == kKeyUseLine) {
      // "N:what": what command N does, for the keys screen.
      const size_t colon = text.find(':');
      // One or two characters must stand before the colon; anything else is ignored. When a number
      // is given twice, both entries are kept and the keys screen shows the later text.
      if (colon == std::string_view::npos || colon == 0 || colon > 2) return;
      const int exit = std::stoi(std::string(text.substr(0, colon)));
      screen_keys_[image.number()].uses.emplace_back(static_cast<uint8_t>(exit),
                                                     std::string(text.substr(colon + 1)));
    }
  }

  void SetColour(uint16_t n, uint16_t value) {
    ScreenImage image = Current();
    Field field = image.GetField(n);
    if (!field.defined()) return;
    // Below 16 the value changes the foreground alone: 4 on a field of 17h gives 14h. For a field
    // without a colour of its own the background comes from the default that Compose would draw it
    // with. From 16 on the value replaces both.
    if (value < 16) {
      const uint8_t background = field.attribute != 0
                                     ? (field.attribute & 0xF0)
                                     : ((field.editable() ? Attribute(2) : Attribute(1)) & 0xF0);
      field.attribute = static_cast<uint8_t>(background | value);
    } else {
      field.attribute = static_cast<uint8_t>(value);
    }
    image.SetField(n, field);
  }

  // A hook may use this to turn the field being edited into one that is only shown; Edit tests for
  // that after the hook and moves on.
  void SetMode(uint16_t n, uint16_t value) {
    ScreenImage image = Current();
    Field field = image.GetField(n);
    if (!field.defined()) return;
    field.mode = static_cast<uint8_t>(value > kReplacedInput ? uint16_t{kInput} : value);
    image.SetField(n, field);
  }

  void SetCursorPlace(uint16_t n, uint16_t start, uint16_t column) {
    ScreenImage image = Current();
    if (n == 0 || n > m::kLastField) return;
    // The column is kept in one byte, hence the limit of 255; Edit later limits it to the field.
    // With `start` 0 the start place is cleared only if it is this very field.
    if (start != 0)
      image.SetStart(static_cast<uint8_t>(n),
                     static_cast<uint8_t>(std::min<uint16_t>(column, 255)));
    else if (image.start_field() == n)
      image.SetStart(0, 0);
  }

  // Meant to be called in a chain that begins with the first field reported by Edit. If fields 3
  // and 7 changed, a call with 3 gives the text of 3 and sets n to 7; a call with 7 gives its text
  // and sets n to 0. A field that is not defined gives an empty text.
  void ChangedField(uint16_t& n, platform::FarPtr text, uint32_t room) {
    ScreenImage image = Current();
    m::PutOpenArray(memory_, text, room,
                    image.GetField(n).defined() ? image.Text(n) : std::string());
    uint16_t next = static_cast<uint16_t>(n + 1);
    while (next <= m::kLastField && !image.Changed(next)) ++next;
    n = next <= m::kLastField ? next : 0;
  }

  // The image is left as it is; ended_ makes Present draw a blank screen until StartFieldsAnew,
  // Select or Edit clears it.
  void EndScreen() {
    ended_ = true;
    Present(false, true);
  }

  // Slot 24: the current screen keeps its cells but loses its fields, whose
  // cells are blanked; then it is shown.
  void StartFieldsAnew() {
    ScreenImage image = Current();
    for (uint16_t n = 1; n <= m::kLastField; ++n) image.RemoveField(n);
    image.SetStart(0, 0);
    // The field an edit ended on belongs to the fields just removed.
    image.set_current_field(0);
    ended_ = false;
    Present(true);
  }

  // The current screen always sits at the same address, and changing screens swaps its content.
  // Going from 0 to 5 for the first time allocates a block for 0, copies the image there and
  // clears the image as number 5; going back saves 5 in a block of its own and copies 0 in again.
  // The blocks are kept for the next change.
  void Select(uint16_t n) {
    if (n >= kScreens) return;
    ScreenImage image = Current();
    const uint8_t current = image.number();
    // Cleared even when the screen is already current, so selecting it again also ends the blank
    // state left by EndScreen.
    ended_ = false;
    if (current == n) return;
    const uint16_t size = Record().image_size;
    platform::FarPtr kept = Directory(current);
    if (kept.IsNil()) {
      machine_.FarCall<m::HeapProcedureSignature>(Import(m::kAllocateSlot), kept, size);
      if (kept.IsNil()) Fail(" no memory for one more screen");
      memory_.SetPointer(DirectoryEntry(current), kept);
    }
    memory_.Copy(kept, image.address(), size);
    const platform::FarPtr wanted = Directory(n);
    // No block means that this screen has not been left before, so there is nothing to bring back.
    if (wanted.IsNil()) {
      image.Clear(State().rows, State().columns, static_cast<uint8_t>(n));
    } else {
      memory_.Copy(image.address(), wanted, size);
    }
    State().screen = n;
  }

  platform::FarPtr DirectoryEntry(uint16_t n) {
    // One far pointer of four bytes for each screen number: that of screen 5 is at offset 20.
    return directory_.Plus(static_cast<uint16_t>(4 * n));
  }
  platform::FarPtr Directory(uint16_t n) { return memory_.Pointer(DirectoryEntry(n)); }

  // --- the edit ---------------------------------------------------------------

  // Editable fields in the order Tab walks them: by row, then column.
  std::vector<uint16_t> TabOrder(ScreenImage& image) {
    std::vector<uint16_t> order;
    for (uint16_t n = 1; n <= m::kLastField; ++n)
      if (image.GetField(n).editable()) order.push_back(n);
    // The stable sort keeps fields that start at the same cell in the order of their numbers.
    std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) {
      const Field fa = image.GetField(a), fb = image.GetField(b);
      return fa.row != fb.row ? fa.row < fb.row : fa.column < fb.column;
    });
    return order;
  }

  uint16_t Step(ScreenImage& image, uint16_t from, int direction) {
    const std::vector<uint16_t> order = TabOrder(image);
    if (order.empty()) return 0;
    const auto at = std::find(order.begin(), order.end(), from);
    // A field that is not in the order, such as 0 or one that is no longer editable, leads to the
    // first field going forward and to the last going back.
    if (at == order.end()) return direction > 0 ? order.front() : order.back();
    // The size is added before the remainder so that it cannot be negative: from the first of
    // three fields, back gives (0 - 1 + 3) % 3 = 2, the last.
    const long index = (at - order.begin() + direction + static_cast<long>(order.size())) %
                       static_cast<long>(order.size());
    return order[static_cast<size_t>(index)];
  }

  // The editable field nearest to the cursor in a direction: rows (-1 up,
  // +1 down) or, along the cursor's row, columns (-2 left, +2 right).
  uint16_t Neighbour(ScreenImage& image, int direction) {
    // Needs a defined field as edit_field_, since its width divides; EditKey turns away field 0
    // before it calls this.
    const Field here = image.GetField(edit_field_);
    const int row = here.row + edit_cursor_ / here.width;
    const int column = here.column + edit_cursor_ % here.width;
    uint16_t best = 0;
    int best_rows = 0, best_columns = 0;
    for (uint16_t n = 1; n <= m::kLastField; ++n) {
      if (n == edit_field_) continue;
      const Field field = image.GetField(n);
      if (!field.editable()) continue;
      const int top = field.row, bottom = field.row + field.height - 1;
      const int left = field.column, right = field.column + field.width - 1;
      int rows = 0;
      if (direction == -1) {
        if (bottom >= row) continue;
        rows = row - bottom;
      } else if (direction == 1) {
        if (top <= row) continue;
        rows = top - row;
      } else if (row < top || row > bottom ||
                 (direction == -2 ? right >= column : left <= column)) {
        continue;
      }
      const int columns = column < left ? left - column : (column > right ? column - right : 0);
      // Rows count before columns: going up from row 5, a field in row 4 twenty columns away beats
      // one in row 3 straight above. At equal distance the lower number stays, as only a smaller
      // distance replaces it.
      if (best == 0 || rows < best_rows || (rows == best_rows && columns < best_columns)) {
        best = n;
        best_rows = rows;
        best_columns = columns;
      }
    }
    return best;
  }

  // Each entry arms replacing on typing again for a field of that mode. The number may be 0 when
  // the screen has no editable field; the cursor then stays at 0.
  void EnterField(ScreenImage& image, uint16_t n, bool at_end = false) {
    edit_field_ = n;
    const Field field = image.GetField(n);
    replace_pending_ = field.mode == kReplacedInput;
    edit_cursor_ = 0;
    if (at_end && field.defined()) {
      // The line editor is made just to ask where the text ends, so that the cursor follows the
      // same rule as the End key: on the last cell when the field is full.
      LineEditor line(RawText(image, field), field.capacity(), false);
      line.CursorToEnd();
      edit_cursor_ = line.cursor();
    }
  }

  // Unlike ScreenImage::Text this keeps the trailing blanks, so position i of the string is cell i
  // of the field.
  std::string RawText(ScreenImage& image, const Field& field) {
    std::string text;
    for (uint16_t i = 0; i < field.capacity(); ++i)
      text += static_cast<char>(image.FieldCell(field, i));
    return text;
  }

  // The hook gets the code by reference and may turn it into another one, or into 0 to swallow the
  // key. Without a hook the code stays as it is.
  void CallHook(uint8_t& code) {
    const platform::FarPtr hook = Record().key_hook;
    if (!hook.IsNil()) machine_.FarCall<m::KeyHookProcedure>(hook, code);
  }

  void Edit(uint16_t& changed, uint16_t& first_changed, uint16_t& exit_key) {
    // The field, the cursor and the replace flag exist once, so an edit started within an edit
    // would overwrite those of the outer one.
    if (editing_)
      throw platform::MachineFault("the screen library's edit was started again from its key hook");
    ScreenImage image = Current();
    // The changed flags are to tell about this edit alone, so those of the last one go first.
    image.ClearChanged();
    ended_ = false;
    editing_ = true;
    // Resets the flag on an exception too; otherwise a fault in the hook would make later edits
    // look like nested ones.
    struct Done {
      bool& editing;
      ~Done() { editing = false; }
    } done{editing_};

    // Back on the field the last edit of this screen ended on; else where
    // the screen says the cursor starts; else on the first field.
    const uint16_t start = image.start_field();
    if (image.GetField(image.current_field()).editable()) {
      EnterField(image, image.current_field(), true);
    } else if (image.GetField(start).editable()) {
      EnterField(image, start);
      const Field field = image.GetField(start);
      // The start column is a position within the field, not on the screen, and is held to the
      // last cell.
      edit_cursor_ = std::min<uint16_t>(image.start_column(), field.capacity() - 1);
    } else {
      EnterField(image, Step(image, 0, 1), true);
    }
    bool first = true;
    for (;;) {
      // Stored before the drawing and the hook, which may ask for it. The image keeps it as well,
      // so that a later edit of this screen can come back to the field.
      State().field = edit_field_;
      image.set_current_field(static_cast<uint8_t>(edit_field_));
      // Only the first drawing counts as a screen shown to the user; those after a key are the
      // same screen going on.
      Present(first);
      first = false;
      uint8_t typed = 0;
      bool clicked = false;
      uint8_t code = ReadCode(&typed, &clicked);
      if (typed != 0) {
        // Typed straight into the field: the hook knows key codes only.
        TypeInField(image, typed);
        continue;
      }
      // A click that moved the cursor or hit nothing is finished here. One on a help line command
      // goes on to the hook as if its key had been pressed.
      if (clicked && (code = Click(image)) == 0) continue;
      CallHook(code);
      // The hook may have changed texts and fields.
      image = Current();
      // A field that is gone or no longer editable is not in the tab order, so Step answers with
      // the first field of the screen.
      if (edit_field_ != 0 && !image.GetField(edit_field_).editable())
        EnterField(image, Step(image, edit_field_, 1));
      if (text_reset_) {
        // The text is the program's now: the cursor goes after it, and
        // typing no longer replaces it.
        text_reset_ = false;
        EnterField(image, edit_field_, true);
        // Has to follow EnterField, which has just armed the replacing again for a field of that
        // mode.
        replace_pending_ = false;
      }
      if (code == 0) continue;
      // Exit codes are looked up after the hook, so the hook decides what ends the edit, and
      // before the editing keys: a key with an exit code does not reach EditKey.
      if (const uint8_t exit = ExitCode(code)) {
        exit_key = exit;
        break;
      }
      if (code == m::kHelpCode) {
        // The key that closes the keys screen is the next key of the edit,
        // except the keys that only close a window.
        const uint8_t closing = ShowKeyHelp();
        // The handed on key comes back through ReadCode in the next round and so passes the hook
        // like any other.
        if (closing != m::kEscapeCode && closing != m::kEnterCode) pending_code_ = closing;
        continue;
      }
      EditKey(image, code);
    }
    // Cleared before the last drawing, so that the field is no longer shown inverse and gets no
    // cursor.
    editing_ = false;
    changed = 0;
    first_changed = 0;
    // Counting down leaves the lowest number in first_changed: with fields 3 and 7 changed, the
    // results are 2 fields and 3 as the first.
    for (uint16_t n = m::kLastField; n >= 1; --n) {
      if (!image.Changed(n)) continue;
      ++changed;
      first_changed = n;
    }
    Present(true);
  }

  // A click during an edit: on an editable field the edit goes there, at
  // the cell clicked (not beyond the text); on a command of the help line
  // ("F2:Save") the key code of its key, which the edit then takes as if
  // pressed; elsewhere nothing (0).
  uint8_t Click(ScreenImage& image) {
    // Function 3 of INT 33h gives the place of the mouse in CX and DX, 8 for each cell: DX = 192
    // is row 24, CX = 84 column 10.
    platform::Registers r;
    r.ax.x = 0x0003;
    machine_.Interrupt(0x33, r);
    const int row = r.dx.x / kMouseCellSize, column = r.cx.x / kMouseCellSize;
    const ScreenState& state = State();
    if (row == state.rows - 1 && (image.flags() & kHelpSet) != 0) {
      // The row is read back from the cells, where the numbers have already become key names.
      std::string help;
      for (uint16_t c = 0; c < state.columns; ++c)
        help += static_cast<char>(image.CellAt(static_cast<uint16_t>(row), c));
      if (column >= static_cast<int>(help.size()) || help[static_cast<size_t>(column)] == ' ')
        return 0;
      const size_t start = help.rfind(' ', static_cast<size_t>(column)) + 1;  // npos + 1 is 0
      const size_t colon = help.find(':', start);
      // The colon has to belong to the word clicked. In "F2:Save F3:Exit" a click on column 12
      // finds the word's start at 8 and the colon at 10, so the name looked up is "F3".
      if (colon == std::string::npos || colon > help.find(' ', start)) return 0;
      const KeyEntry* key = KeyByName(std::string_view(help).substr(start, colon - start));
      return key != nullptr ? key->code : 0;
    }
    for (uint16_t n = 1; n <= m::kLastField; ++n) {
      const Field field = image.GetField(n);
      if (!field.editable() || row < field.row || row >= field.row + field.height ||
          column < field.column || column >= field.column + field.width)
        continue;
      EnterField(image, n);
      LineEditor text(RawText(image, field), field.capacity(), false);
      text.CursorToEnd();
      // In a field 10 wide at row 10, column 20, a click on row 11, column 23 is position 1 * 10 +
      // 3 = 13, or the end of the text if that comes first.
      const int offset = (row - field.row) * field.width + column - field.column;
      edit_cursor_ = static_cast<uint16_t>(std::min<int>(offset, text.cursor()));
      return 0;
    }
    return 0;
  }

  void EditKey(ScreenImage& image, uint8_t code) {
    switch (code) {
      case m::kTabCode:
      case m::kEnterCode:
        // Enter comes here only when its code has not ended the edit; it then moves on like Tab.
        EnterField(image, Step(image, edit_field_, 1), true);
        return;
      case m::kBackTabCode:
        EnterField(image, Step(image, edit_field_, -1), true);
        return;
      case m::kInsertCode:
        // The next drawing shows the change in the shape of the cursor.
        State().insert = State().insert != 0 ? 0 : 1;
        return;
      default:
        break;
    }
    // Without an editable field the keys above still do their work, but there is no text for those
    // below.
    if (edit_field_ == 0) return;
    const Field field = image.GetField(edit_field_);
    if (code == m::kUpCode || code == m::kDownCode) {
      // Within a field of several rows: the start of the row above or below.
      const int row = edit_cursor_ / field.width + (code == m::kUpCode ? -1 : 1);
      if (row >= 0 && row < field.height) {
        edit_cursor_ = static_cast<uint16_t>(row * field.width);
      } else if (const uint16_t next = Neighbour(image, code == m::kUpCode ? -1 : 1)) {
        // Into the other field at the same screen column, but not beyond its text.
        const int column = field.column + edit_cursor_ % field.width;
        EnterField(image, next);
        const Field target = image.GetField(next);
        // Going up enters the other field in its last row. With the cursor in screen column 25 and
        // a target at column 20, 10 wide and 2 high, the place is 10 + 5 = 15, or the end of its
        // text if that is shorter.
        const int within = std::clamp(column - target.column, 0, target.width - 1);
        LineEditor text(RawText(image, target), target.capacity(), false);
        text.CursorToEnd();
        edit_cursor_ = static_cast<uint16_t>(std::min<int>(
            (code == m::kUpCode ? (target.height - 1) * target.width : 0) + within, text.cursor()));
      }
      return;
    }
    // Left at the start of a field goes to the end of the field beside it, and Right after the
    // text to the start of the next one. With no field on that side the key does nothing.
    if (code == m::kLeftCode && edit_cursor_ == 0) {
      if (const uint16_t next = Neighbour(image, -2)) EnterField(image, next, true);
      return;
    }
    // A line editor is built for each key from the cells, the cursor and the replace flag, and
    // KeepEdit carries the results back.
    LineEditor line(RawText(image, field), field.capacity(), replace_pending_);
    line.set_cursor(edit_cursor_);
    if (code == m::kRightCode && line.AtEnd()) {
      if (const uint16_t next = Neighbour(image, 2)) EnterField(image, next);
      return;
    }
    bool changed = false;
    // Codes that are not editing keys end here without effect.
    if (!line.Apply(code, State().insert != 0, changed)) return;
    KeepEdit(image, field, line, changed);
  }

  // The same path as an editing key, but through Type, because Apply refuses codes from 7Fh on.
  void TypeInField(ScreenImage& image, uint8_t character) {
    if (edit_field_ == 0) return;
    const Field field = image.GetField(edit_field_);
    LineEditor line(RawText(image, field), field.capacity(), replace_pending_);
    line.set_cursor(edit_cursor_);
    bool changed = false;
    line.Type(character, State().insert != 0, changed);
    KeepEdit(image, field, line, changed);
  }

  // The cursor and the text of the field being edited, after an edit.
  void KeepEdit(ScreenImage& image, const Field& field, const LineEditor& line, bool changed) {
    // The cursor and the flag are kept even when the text is the same, as after a move.
    edit_cursor_ = line.cursor();
    replace_pending_ = line.replace_pending();
    if (!changed) return;
    // The whole field is written, since an insertion or deletion shifts the cells behind it. The
    // field counts as changed once it has been edited, even if a character was typed over by the
    // same one.
    for (uint16_t i = 0; i < field.capacity(); ++i)
      image.SetFieldCell(field, i, static_cast<uint8_t>(line.text()[i]));
    image.SetChanged(edit_field_, true);
  }

  // --- windows, menus, the prompt -------------------------------------------

  // A window of text lines in the middle of the screen (or low on it);
  // returns the key that closes it.
  uint8_t TextWindow(const WindowStyle& style, const std::vector<std::string>& lines) {
    const ScreenState& state = State();
    size_t longest = std::max(style.title.size(), style.hint.size()) + 2;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    // The four extra columns are a frame and a blank on each side: lines of 30 characters give a
    // window 34 wide, at column 23 of 80. Width and height stay 2 below the size of the screen.
    const int width = static_cast<int>(std::min<size_t>(longest + 4, state.columns - 2));
    const int height = static_cast<int>(std::min<size_t>(lines.size() + 2, state.rows - 2));
    const int left = (state.columns - width) / 2;
    // A low window of height 5 on 25 rows starts in row 18 and ends in row 22, which leaves row 23
    // free above the help line.
    const int top = style.low ? state.rows - height - 2 : (state.rows - height) / 2;
    Present(true, false, [&](Canvas& canvas, platform::devices::Picture& picture) {
      canvas.Box(top, left, height, width, style.attribute, style.title, style.hint);
      // Runs over the rows inside the frame, so lines that do not fit the height are left out.
      for (int i = 0; i + 2 < height; ++i)
        canvas.Text(top + 1 + i, left + 2, lines[static_cast<size_t>(i)], style.attribute,
                    width - 4);
      picture.cursor_visible = false;
    });
    const uint8_t key = ReadCode();
    // Draws the screen without the overlay and so takes the window away.
    Present(false);
    return key;
  }

  uint8_t MessageWindow(uint16_t style, std::string_view text) {
    // Lines are wrapped at 60 characters, or at the screen's columns less 8 if that is narrower,
    // so the frame fits round them.
    const size_t width = std::min<size_t>(60, State().columns - 8u);
    return TextWindow(StyleOf(style), WrapText(text, width));
  }

  void ShowError(uint16_t n) {
    std::string text = qv::records::MessageString(memory_, Record().messages, n);
    // A number without a text still shows something: "message 12" for 12.
    if (text.empty()) text = "message " + std::to_string(n);
    MessageWindow(kErrorStyle, text);
  }

  // The keys screen: every command of the current screen with the keys that
  // give it and what it does (the help line's commands, with the uses the
  // program gave for them, then the other uses it gave), then the editing
  // keys. A screen whose program gave no help line lists every command key.
  uint8_t ShowKeyHelp() {
    const ScreenKeys& keys = screen_keys_[Current().number()];
    std::vector<std::pair<uint8_t, std::string>> commands = HelpLineCommands(keys.help);
    // Commands of the help line keep their order at the top; a use follows only if its exit code
    // is not listed yet, so no command appears twice.
    for (const auto& use : keys.uses)
      if (std::none_of(commands.begin(), commands.end(),
                       [&](const auto& command) { return command.first == use.first; }))
        commands.push_back(use);
    std::vector<std::string> lines;
    const auto line = [](std::string keys_text, std::string_view use,
                         size_t width = kKeyNamesWidth) {
      // The names are padded to the width, but by at least one blank, so that a long list of names
      // does not run into the text after it.
      keys_text.resize(std::max<size_t>(width, keys_text.size() + 1), ' ');
      return keys_text + std::string(use);
    };
    // Two columns of entries, each of `width` characters.
    const auto two_columns = [&](std::vector<std::string> entries, size_t width) {
      for (std::string& entry : entries) entry.resize(width, ' ');
      // The entries run down the left column first: of 11, six stand on the left and five on the
      // right. Each is cut or filled to the same width so that the right column lines up.
      const size_t half = (entries.size() + 1) / 2;
      for (size_t i = 0; i < half; ++i)
        lines.push_back(entries[i] + (i + half < entries.size() ? " " + entries[i + half] : ""));
    };
    if (commands.empty()) {
      std::vector<std::string> every;
      for (const KeyEntry& key : KeyTable())
        if (!key.name.empty() && !LetterKey(key.name) && key.exit != 0)
          every.push_back(line(std::string(key.name), key.use, kEditingNamesWidth));
      two_columns(every, kEditingColumnWidth);
    }
    for (const auto& [exit, label] : commands) {
      std::string use = label;
      // The program's own description replaces the short label of the help line.
      for (const auto& [used, text] : keys.uses)
        if (used == exit) use = text;
      lines.push_back(line(KeyNamesForExit(exit), use));
    }
    lines.push_back(line("F1", "help on this field; F1 again: this list of keys"));
    lines.push_back("");
    std::vector<std::string> editing;
    // These names must stand in the key table, because the entry found is used without a test.
    for (const char* name :
         {"Tab", "S-Tab", "Up", "Down", "Left", "Right", "Home", "End", "Ins", "Bksp", "Del"})
      editing.push_back(line(name, KeyByName(name)->use, kEditingNamesWidth));
    two_columns(editing, kEditingColumnWidth);
    WindowStyle style = StyleOf(kHelpStyle);
    style.title = "Keys of this screen";
    return TextWindow(style, lines);
  }

  // Names of the form "A-x" or "C-x": a letter with Alt or Ctrl.
  static bool LetterKey(std::string_view name) { return name.size() == 3 && name[1] == '-'; }

  // The help line's commands in order: exit code and label of each "N:Label".
  static std::vector<std::pair<uint8_t, std::string>> HelpLineCommands(std::string_view help) {
    std::vector<std::pair<uint8_t, std::string>> commands;
    size_t at = 0;
    while (at < help.size()) {
      // The last word ends with the text. Two blanks in a row give an empty word, which has no
      // colon and is passed over.
      const size_t end = std::min(help.find(' ', at), help.size());
      const std::string_view word = help.substr(at, end - at);
      const size_t colon = word.find(':');
      // Only digits may stand before the colon: "2:Save 3:Exit" gives 2 with "Save" and 3 with
      // "Exit", while "PgDn:More" is passed over.
      if (colon >= 1 && colon <= 2 && colon != std::string_view::npos &&
          word.find_first_not_of("0123456789") == colon)
        commands.emplace_back(static_cast<uint8_t>(std::stoi(std::string(word.substr(0, colon)))),
                              std::string(word.substr(colon + 1)));
      at = end + 1;
    }
    return commands;
  }

  // Every key of the table whose code ends an edit with `exit`, by name.
  static std::string KeyNamesForExit(uint8_t exit) {
    // Names are joined by blanks. The result is empty when nothing but Alt or Ctrl letters gives
    // the exit code.
    std::string names;
    for (const KeyEntry& key : KeyTable())
      if (key.exit == exit && !key.name.empty() && !LetterKey(key.name))
        names += (names.empty() ? "" : " ") + std::string(key.name);
    return names;
  }

  bool Menu(uint16_t& choice, uint16_t row, uint16_t column, std::string_view text) {
    std::vector<std::string> items = SplitItems(text);
    const std::string title = items.front();
    // With the title gone, the numbers of the items count from 0 at the first one after it.
    items.erase(items.begin());
    // Maps the highlight to item numbers and leaves out blank items, which are drawn as rules, so
    // the cursor keys step over them.
    std::vector<size_t> choosable;
    for (size_t i = 0; i < items.size(); ++i)
      if (!Blank(items[i])) choosable.push_back(i);
    // With nothing to choose the menu is not drawn and counts as cancelled.
    if (choosable.empty()) return false;

    const ScreenState& state = State();
    size_t longest = title.size() + 2;
    for (const std::string& item : items) longest = std::max(longest, item.size());
    const int width = static_cast<int>(std::min<size_t>(longest + 4, state.columns));
    const int visible = static_cast<int>(std::min<size_t>(items.size(), state.rows - 2u));
    const int height = visible + 2;
    // The place asked for is moved so that the whole box fits: row 20 for a box 8 high on 25 rows
    // becomes 17.
    const int top = std::clamp<int>(row, 0, state.rows - height);
    const int left = std::clamp<int>(column, 0, state.columns - width);
    const uint8_t attribute = Attribute(4);
    size_t selected = 0;  // index into choosable
    int first_shown = 0;
    bool first = true;
    for (;;) {
      const int item = static_cast<int>(choosable[selected]);
      // Scrolls no further than needed to show the highlight: with 23 rows visible and the list at
      // its top, item 30 makes item 8 the first one shown.
      if (item < first_shown) first_shown = item;
      if (item >= first_shown + visible) first_shown = item - visible + 1;
      Present(first, false, [&](Canvas& canvas, platform::devices::Picture& picture) {
        canvas.Box(top, left, height, width, attribute, title);
        for (int i = 0; i < visible; ++i) {
          const int index = first_shown + i;
          const std::string& shown = items[static_cast<size_t>(index)];
          if (Blank(shown)) {
            // C4h is the horizontal line of code page 437; it is drawn between the two sides of
            // the frame.
            for (int x = 1; x + 1 < width; ++x) canvas.Put(top + 1 + i, left + x, 0xC4, attribute);
            continue;
          }
          canvas.Text(top + 1 + i, left + 1, " " + shown,
                      index == item ? Inverse(attribute) : attribute, width - 2, true);
        }
        picture.cursor_visible = false;
      });
      first = false;
      const uint8_t code = ReadCode();
      const size_t count = choosable.size();
      switch (code) {
        case m::kUpCode:
          // The count is added so that going up from the first item wraps to the last without
          // falling below 0.
          selected = (selected + count - 1) % count;
          break;
        case m::kDownCode:
          selected = (selected + 1) % count;
          break;
        case m::kHomeCode:
        case m::kPageUpCode:
          selected = 0;
          break;
        case m::kEndCode:
        case m::kPageDownCode:
          selected = count - 1;
          break;
        case m::kEnterCode:
          // Blank items count too: in "File|New|Open||Quit" the choice for Quit is 3. When the
          // menu is cancelled, `choice` is left untouched.
          choice = static_cast<uint16_t>(choosable[selected]);
          Present(false);
          return true;
        default:
          if (Cancels(code)) {
            Present(false);
            return false;
          }
          if (code > ' ' && code < 0x7F) {
            // The next item that starts with the letter typed.
            for (size_t step = 1; step <= count; ++step) {
              // The search starts behind the highlight and comes round to it last, so typing the
              // same letter again walks through the items that share it.
              const size_t candidate = (selected + step) % count;
              const std::string& name = items[choosable[candidate]];
              // Finds a character in any case, because blank items are not among the choosable
              // ones.
              const size_t letter = name.find_first_not_of(' ');
              if (qv::runtime::AsciiUpper(name[letter]) ==
                  qv::runtime::AsciiUpper(static_cast<char>(code))) {
                selected = candidate;
                break;
              }
            }
          }
          break;
      }
    }
  }

  void ReadLine(std::string_view prompt, platform::FarPtr text, uint32_t room) {
    const ScreenState& state = State();
    const int inner = std::max(1, state.columns - 8);
    // The line takes as many characters as the program's text has room for, or as fit on the
    // screen, whichever is less.
    const uint16_t shown_room = static_cast<uint16_t>(std::min<uint32_t>(room, inner));
    const std::vector<std::string> lines = WrapText(prompt, static_cast<size_t>(inner));
    size_t longest = shown_room;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    const int width = static_cast<int>(longest) + 4;
    // Three rows besides the prompt: the frame above and below, and the line typed into.
    const int height = static_cast<int>(lines.size()) + 3;
    const int left = (state.columns - width) / 2;
    const int top = (state.rows - height) / 2;
    const uint8_t attribute = StyleOf(7).attribute;
    // The program's present text is the starting value, with the cursor after it, and typing adds
    // to it instead of replacing it.
    LineEditor line(ReadText(memory_, text, room), shown_room, false);
    line.CursorToEnd();
    bool first = true;
    for (;;) {
      Present(first, false, [&](Canvas& canvas, platform::devices::Picture& picture) {
        canvas.Box(top, left, height, width, attribute, "Input", "Enter accepts, Esc cancels");
        for (size_t i = 0; i < lines.size(); ++i)
          canvas.Text(top + 1 + static_cast<int>(i), left + 2, lines[i], attribute, width - 4);
        const int input_row = top + 1 + static_cast<int>(lines.size());
        // The text with its trailing blanks is drawn, so the whole room of the input shows in its
        // colour.
        canvas.Text(input_row, left + 2, line.text(), Attribute(2), shown_room, true);
        picture.cursor_visible = true;
        picture.cursor_row = static_cast<uint16_t>(input_row);
        picture.cursor_column = static_cast<uint16_t>(left + 2 + line.cursor());
      });
      first = false;
      uint8_t typed = 0;
      const uint8_t code = ReadCode(&typed);
      bool changed = false;
      // The code is 0 along with such a character, so it must not go on to the key tests.
      if (typed != 0) {
        line.Type(typed, State().insert != 0, changed);
        continue;
      }
      if (code == m::kEnterCode) {
        m::PutOpenArray(memory_, text, room, line.Trimmed());
        break;
      }
      if (Cancels(code)) {
        // Cancelling hands back an empty text, not the one the program passed in.
        m::PutOpenArray(memory_, text, room, "");
        break;
      }
      if (code == m::kInsertCode) {
        State().insert = State().insert != 0 ? 0 : 1;
        continue;
      }
      // The result is not needed: a key that edits nothing just leads to the next round.
      line.Apply(code, State().insert != 0, changed);
    }
    Present(false);
  }

  platform::FarPtr state_;        // ScreenState, slot 66
  platform::FarPtr record_cell_;  // slot 65: the program's screen definition record
  platform::FarPtr video_cell_;   // slot 67: the cells shown
  platform::FarPtr directory_;    // the numbered screens not current, each an image in the heap
  platform::FarPtr message_;      // a failure text for the program's console procedure

  bool editing_ = false;
  // 0 when the screen has no editable field. It keeps its value after the edit, so drawing also
  // asks editing_ before it marks the field.
  uint16_t edit_field_ = 0;
  // The position within the field, counted row by row from 0; the last cell is the furthest it
  // goes.
  uint16_t edit_cursor_ = 0;
  // Carried from key to key here, as the line editor lives for one key only.
  bool replace_pending_ = false;
  bool text_reset_ = false;   // the hook set the text of the field being edited
  uint8_t pending_code_ = 0;  // a key handed on by a window, read before the keyboard
  bool ended_ = false;        // slot 19: nothing shown until the next screen
  // What the programs said about each screen's keys, for the keys screen.
  struct ScreenKeys {
    std::string help;                                   // the help line's text, "2:Save ..."
    std::vector<std::pair<uint8_t, std::string>> uses;  // what a command does, by exit code
  };
  // Found by the screen number. These texts are not part of the image, so a saved copy of a screen
  // does not contain them.
  std::array<ScreenKeys, kScreens> screen_keys_;
};

}  // namespace

// The class stays hidden in the unnamed namespace; other code gets at it through this description
// or through AddImages.
platform::ImageDescription TamsolinImage() {
  return platform::DescribeImage<Tamsolin>("Tamsolin", "ANSM.RLM", kImageParagraphs);
}

void AddImages(platform::ImageCatalog& catalog) { catalog.Add(TamsolinImage()); }

}  // namespace libraries::tamsolin
