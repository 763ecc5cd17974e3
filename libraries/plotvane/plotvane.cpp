/*
 * Offers the chart library as a program image, with slots through which a program sets up records
 * and formats, loads format files and shows a chart. The work runs through the program's own
 * procedures, the screen library and GRP, reached through imports and cells. Show is the main
 * path: records become a ChartPicture, DrawChart draws it through the pen, and P or S reads the
 * screen back as a frame for Print or Save. The methods share a few reserved buffers, so a result
 * must be copied out before the next call overwrites it.
 */
#include "libraries/plotvane/plotvane.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interfaces/ansm_library.h"
#include "interfaces/chart_library.h"
#include "interfaces/grp_library.h"
#include "interfaces/link_module.h"
#include "libraries/plotvane/axis_scale.h"
#include "libraries/plotvane/chart_drawing.h"
#include "libraries/plotvane/chart_format_file.h"
#include "libraries/plotvane/chart_picture.h"
#include "libraries/plotvane/chart_printer.h"
#include "libraries/plotvane/grp_pen.h"
#include "platform/bios/graphics_adapter.h"
#include "platform/devices/svg_image.h"
#include "records/xms_move.h"
#include "runtime/ascii_case.h"
#include "runtime/console.h"
#include "runtime/termination.h"

namespace libraries::plotvane {
namespace {

namespace m = qv::interfaces;
using platform::FarPtr;

constexpr uint16_t kKeepParagraphs = 0x100;
constexpr uint16_t kImageParagraphs = kKeepParagraphs - 0x10 + 0x20;
// The most that WriteAll sends in one transfer; buffer_ is reserved at least this large.
constexpr uint16_t kChunk = 512;
constexpr uint16_t kPathRoom = 80;
constexpr uint16_t kNumberRoom = 32;
constexpr uint16_t kNameRoom = 65;
constexpr uint16_t kNoticeStyle = 3;
constexpr uint16_t kQuestionStyle = 7;
constexpr uint16_t kErrorStyle = 9;
constexpr uint8_t kF3Code = 189;
constexpr uint8_t kQuitCode = 196;
// AX values for interrupt 2Fh: this one asks whether an XMS driver is there, answered by
// kXmsPresent in AL, and kXmsEntry asks for the address of its entry point. The last two are
// functions that Xms puts in AH.
constexpr uint16_t kXmsInstalled = 0x4300;
constexpr uint8_t kXmsPresent = 0x80;
constexpr uint16_t kXmsEntry = 0x4310;
constexpr uint8_t kXmsFree = 0x0A;
constexpr uint8_t kXmsMove = 0x0B;

// The extension of a file name's own last part ("C:\OUT.V2\CHART.PBM":
// "PBM"), upper case; empty when it has none.
std::string OwnExtension(const std::string& name) {
  const size_t part = name.find_last_of("\\:/");
  const size_t dot = name.find_last_of('.');
  // A dot before the last separator belongs to a directory: "C:\OUT.V2\CHART" gives an empty
  // extension. A name ending in a dot does too.
  if (dot == std::string::npos || (part != std::string::npos && dot < part)) return {};
  std::string extension = name.substr(dot + 1);
  extension = qv::runtime::AsciiUpper(extension);
  return extension;
}

// Reserves its cells and buffers in the image's space once, at construction, and works in them
// from then on. Strings go to a procedure as an open array: PutOpenArray writes them to a buffer,
// then the call passes the address and the highest index, which is the room less one.
class Plotvane : public m::LibraryImage {
 public:
  explicit Plotvane(platform::ImageSpace& space)
      : LibraryImage(space, m::kChartSlots),
        ansm_cell_(space.Reserve(4)),
        screen_cell_(space.Reserve(4)),
        state_cell_(space.Reserve(4)),
        grp_cell_(space.Reserve(4)),
        data_cell_(space.Reserve(4)),
        settings_cell_(space.Reserve(4)),
        text_(space.Reserve(m::kChartTextRoom)),
        pen_text_(space.Reserve(m::kLongText)),
        buffer_(space.Reserve(std::max<uint16_t>(kChunk, platform::devices::kGraphicsWidth))),
        path_(space.Reserve(kPathRoom)),
        number_(space.Reserve(kNumberRoom)),
        move_(space.Reserve(sizeof(qv::records::XmsMoveDescriptor))),
        pen_(space.machine(), grp_cell_, pen_text_) {
    Bind();
  }

  void Enter(platform::Registers&) override { module_.Start(termination_, kKeepParagraphs); }

 private:
  void Bind() {
    module_.Export<m::NoArguments>(m::kShowChartSlot, [this] { Show(); });
    module_.Export<m::ScaleProcedure>(m::kScaleSlot,
                                      [this](FarPtr axis, float smallest, float largest) {
                                        m::AxisRecord& record = memory_.At<m::AxisRecord>(axis);
                                        // A fixed scale stays as given; smallest and largest are
                                        // then ignored.
                                        if (record.fixed != 0) return;
                                        const AxisScale scale = ComputeScale(smallest, largest);
                                        record.start = scale.start;
                                        record.step = scale.step;
                                        record.end = scale.end;
                                      });
    module_.Export<m::SetTextProcedure>(
        m::kSetTextSlot, [this](FarPtr field, FarPtr text, uint16_t high) {
          // An open array comes with its highest index, so 64 means 65 characters.
          SetText(memory_.At<m::ChartText>(field), memory_.String(text, high + 1u));
        });
    module_.Export<m::SettingsProcedure>(m::kPrepareSlot,
                                         [this](FarPtr settings) { Prepare(settings); });
    module_.Export<m::SettingsProcedure>(m::kReleaseRecordSlot,
                                         [this](FarPtr settings) { ReleaseRecord(settings); });
    module_.Export<m::FormatProcedure>(m::kNewFormatSlot,
                                       [this](FarPtr field) { NewFormat(field); });
    module_.Export<m::FormatProcedure>(m::kDefaultFormatSlot, [this](FarPtr field) {
      const FarPtr format = memory_.Pointer(field);
      if (!format.IsNil()) DefaultFormat(memory_.At<m::ChartFormat>(format));
    });
    module_.Export<m::FormatProcedure>(m::kReleaseFormatSlot,
                                       [this](FarPtr field) { ReleaseFormat(field); });
    module_.Export<m::NameFormatProcedure>(m::kNameFormatSlot,
                                           [this](FarPtr name, FarPtr extension) {
                                             // The name comes in 8 characters padded with blanks
                                             // and the extension in 4, its dot included: "SALES
                                             // " and ".CFM" make "SALES.CFM". LoadFormat uses the
                                             // name later.
                                             std::string base = memory_.String(name, 8);
                                             base.erase(base.find_last_not_of(' ') + 1);
                                             format_name_ = base + memory_.String(extension, 4);
                                           });
    module_.Export<m::LoadFormatProcedure>(
        m::kLoadFormatSlot, [this](FarPtr field) { return uint8_t{!LoadFormat(field)}; });
    // The cells are filled from outside through these slots, so code that reads one tests the
    // pointer for nil first.
    module_.ExportCell(m::kChartAnsmCellSlot, ansm_cell_);
    module_.ExportCell(m::kChartScreenCellSlot, screen_cell_);
    module_.ExportCell(m::kChartStateCellSlot, state_cell_);
    module_.ExportCell(m::kChartGrpCellSlot, grp_cell_);
    module_.ExportCell(m::kChartDataCellSlot, data_cell_);
    module_.ExportCell(m::kChartSettingsCellSlot, settings_cell_);
  }

  // --- the program's procedures ------------------------------------------

  FarPtr Allocate(uint32_t size) {
    FarPtr at = platform::kNil;
    // The size argument has 16 bits, so a larger request is refused here with nil instead of being
    // cut to a wrong size. Callers must test for nil.
    if (size == 0 || size > 0xFFFF) return at;
    machine_.FarCall<m::HeapProcedureSignature>(Import(m::kChartAllocateSlot), at,
                                                static_cast<uint16_t>(size));
    return at;
  }
  // The heap is told the size again, so `size` must be the one allocated. Nil or a size of 0 does
  // nothing. After a release `at` is nil, so a second call does nothing either.
  void Deallocate(FarPtr& at, uint32_t size) {
    if (at.IsNil() || size == 0) return;
    machine_.FarCall<m::HeapProcedureSignature>(Import(m::kChartDeallocateSlot), at,
                                                static_cast<uint16_t>(size));
    at = platform::kNil;
  }

  int16_t Open(const std::string& name, uint16_t mode) {
    m::PutOpenArray(memory_, path_, kPathRoom, name);
    return machine_.FarCall<m::FileOpenProcedure>(Import(m::kChartOpenSlot), path_,
                                                  static_cast<uint16_t>(kPathRoom - 1), mode);
  }
  void Close(int16_t handle) {
    machine_.FarCall<m::FileCloseProcedure>(Import(m::kChartCloseSlot), handle);
  }
  // The new file of a replacement of `name`, which takes the name at
  // Replace: the file of the name keeps what it held until then.
  int16_t BeginReplacement(const std::string& name) {
    m::PutOpenArray(memory_, path_, kPathRoom, name);
    return machine_.FarCall<m::FileCreateProcedure>(Import(m::kChartReplacementSlot), path_,
                                                    static_cast<uint16_t>(kPathRoom - 1));
  }
  // TRUE on failure.
  bool Replace(int16_t handle, bool written) {
    return machine_.FarCall<m::FileReplaceProcedure>(Import(m::kChartReplaceSlot), handle,
                                                     uint16_t{written}) != 0;
  }
  std::string ReadAll(int16_t handle) {
    return m::ReadThrough(machine_, Import(m::kChartReadSlot), handle, buffer_, kChunk);
  }
  // False when fewer bytes went out than were given (a full disk).
  bool WriteAll(int16_t handle, const std::vector<uint8_t>& bytes) {
    // Sends pieces of up to kChunk through buffer_: 1300 bytes go as 512, 512 and 276. A short
    // transfer ends the work at once.
    for (size_t at = 0; at < bytes.size(); at += kChunk) {
      const auto n = static_cast<uint16_t>(std::min<size_t>(kChunk, bytes.size() - at));
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n,
                  memory_.Bytes(buffer_, n).begin());
      if (machine_.FarCall<m::FileTransferProcedure>(Import(m::kChartWriteSlot), handle, buffer_,
                                                     n) != n)
        return false;
    }
    return true;
  }
  // number_ lends room for an empty second argument. The answer arrives in path_, which Open
  // overwrites, so it is returned as a string of its own.
  std::string PathSearch(const std::string& name) {
    m::PutOpenArray(memory_, text_, kNameRoom, name);
    m::PutOpenArray(memory_, number_, 5, "");
    machine_.FarCall<m::PathSearchProcedure>(
        Import(m::kChartPathSlot), text_, static_cast<uint16_t>(kNameRoom - 1), number_,
        uint16_t{4}, path_, static_cast<uint16_t>(kPathRoom - 1));
    return memory_.String(path_, kPathRoom);
  }
  std::string Number(float value, int decimals) {
    // number_ holds the REAL in its first 4 bytes and the text in the other 28, which gives
    // kNumberRoom - 5 = 27 as the highest index.
    memory_.SetDoubleWord(number_, std::bit_cast<uint32_t>(value));
    const FarPtr text = number_.Plus(4);
    // The limit of 1 keeps log10 away from 0. For 123.4 with 1 decimal there are 3 digits before
    // the point, so the precision is 3 + 1 - 1 = 3; 0.25 with 2 decimals counts as one digit and
    // gives 2.
    const float magnitude = std::max(std::fabs(value), 1.0f);
    const int digits = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    const auto precision = static_cast<uint16_t>(std::max(digits + decimals - 1, 0));
    const uint16_t written = machine_.FarCall<m::FormatRealsProcedure>(
        Import(m::kChartFormatRealsSlot), number_, uint16_t{1}, uint16_t{14}, precision, text,
        static_cast<uint16_t>(kNumberRoom - 5));
    if (written == 0) return {};
    std::string shown = memory_.String(text, kNumberRoom - 4);
    shown.erase(0, shown.find_first_not_of(' '));
    return shown;
  }

  // --- the points block, through the XMS driver's far entry point ---------

  // Calls the driver with AH = function and what `set` puts in; false when
  // there is no driver.
  template <class Set>
  bool Xms(uint8_t function, Set set) {
    platform::Registers r;
    r.ax.x = kXmsInstalled;
    machine_.Interrupt(0x2F, r);
    if (r.ax.lo() != kXmsPresent) return false;
    r = platform::Registers{};
    r.ax.x = kXmsEntry;
    machine_.Interrupt(0x2F, r);
    const FarPtr entry = platform::MakeFar(r.es, r.bx.x);
    r = platform::Registers{};
    set(r);
    // Written after `set`, so the function number holds whatever `set` put in AX.
    r.ax.set_hi(function);
    machine_.FarCall<platform::RegisterProcedure>(entry, r);
    // The driver reports success with 1 in AX, so a refused function gives false like an absent
    // driver.
    return r.ax.x == 1;
  }

  // The block's bytes, moved through the row buffer.
  std::vector<uint8_t> ReadPointsBlock(const m::ChartRecord& record) {
    // Moves the block in pieces of a row's width. A failed move gives an empty vector, from which
    // PointsOfBlock makes arrays of zeros at the record's sizes.
    std::vector<uint8_t> bytes(PointsBlockSize(record));
    const uint32_t chunk = platform::devices::kGraphicsWidth;
    for (uint32_t at = 0; at < bytes.size(); at += chunk) {
      const auto length = static_cast<uint32_t>(std::min<size_t>(chunk, bytes.size() - at));
      auto& move = memory_.At<qv::records::XmsMoveDescriptor>(move_);
      // Handle 0 as the destination means conventional memory, addressed as segment and offset in
      // one double word: 0x1234:0x0010 becomes 0x12340010.
      move = {length, record.points_block, at, 0,
              (uint32_t{buffer_.segment} << 16) | buffer_.offset};
      if (!Xms(kXmsMove, [this](platform::Registers& r) {
            r.ds = move_.segment;
            r.si = move_.offset;
          }))
        return {};
      auto moved = memory_.Bytes(buffer_, length);
      std::copy(moved.begin(), moved.end(), bytes.begin() + at);
    }
    return bytes;
  }

  // --- the screen library's windows ----------------------------------------

  FarPtr AnsmSlot(uint16_t slot) {
    const FarPtr entry = memory_.Pointer(ansm_cell_);
    if (entry.IsNil()) throw platform::MachineFault("the chart library has no screen library");
    return memory_.Pointer(m::SlotAddress(entry, slot));
  }
  // Runs the before-window slot ahead of the window itself. The text goes through text_, cut to
  // its room, and the result is the answer that Save compares with letters.
  uint8_t Window(uint16_t style, const std::string& text) {
    machine_.FarCall<m::NoArguments>(AnsmSlot(m::kBeforeMessageWindowSlot));
    m::PutOpenArray(memory_, text_, m::kChartTextRoom, text.substr(0, m::kChartTextRoom - 1));
    return machine_.FarCall<m::MessageWindowProcedure>(
        AnsmSlot(m::kMessageWindowSlot), style, text_,
        static_cast<uint16_t>(m::kChartTextRoom - 1));
  }
  // The prompt lies in pen_text_ and the answer in text_, so the two do not collide. A line of
  // blanks comes back empty, which Save takes as giving up.
  std::string AskLine(const std::string& prompt) {
    m::PutOpenArray(memory_, pen_text_, m::kLongText, prompt);
    m::PutOpenArray(memory_, text_, kNameRoom, "");
    machine_.FarCall<m::ReadLineProcedure>(AnsmSlot(m::kReadLineSlot), pen_text_,
                                           static_cast<uint16_t>(m::kLongText - 1), text_,
                                           static_cast<uint16_t>(kNameRoom - 1));
    std::string line = memory_.String(text_, kNameRoom);
    line.erase(0, line.find_first_not_of(' '));
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
  }
  uint8_t WaitKey() {
    platform::Registers r;
    // Interrupt 16h returns the key in AX, and the screen library's key slot turns it into the
    // one-byte code that Show compares.
    machine_.Interrupt(0x16, r);
    return machine_.FarCall<m::KeyCodeProcedure>(AnsmSlot(m::kKeyCodeSlot), r.ax.x);
  }

  // --- records ---------------------------------------------------------------

  void SetText(m::ChartText& field, const std::string& text) {
    FarPtr old = field.bytes;
    Deallocate(old, field.length);
    field = m::ChartText{};
    if (text.empty()) return;
    const auto length =
        static_cast<uint16_t>(std::min<size_t>(text.size(), m::kChartTextRoom - 1) + 1);
    const FarPtr bytes = Allocate(length);
    if (bytes.IsNil()) return;
    memory_.SetString(bytes, text.substr(0, length - 1u), length);
    field = m::ChartText{length, bytes};
  }
  void ReleaseText(m::ChartText& field) { SetText(field, {}); }

  void Prepare(FarPtr settings_address) {
    // The old record goes first; otherwise its address would be lost when the new one is stored.
    ReleaseRecord(settings_address);
    FarPtr record = Allocate(sizeof(m::ChartRecord));
    // Zero lengths, points and points_block tell a later ReleaseRecord that there is nothing of
    // them to free. A refused allocation stores nil, and Show then returns without drawing.
    if (!record.IsNil()) memory_.Fill(record, sizeof(m::ChartRecord), 0);
    memory_.At<m::ChartSettings>(settings_address).chart_record = record;
  }

  void ReleaseRecord(FarPtr settings_address) {
    m::ChartSettings& settings = memory_.At<m::ChartSettings>(settings_address);
    FarPtr address = settings.chart_record;
    if (address.IsNil()) return;
    m::ChartRecord& record = memory_.At<m::ChartRecord>(address);
    ReleaseText(record.title);
    ReleaseText(record.series_names);
    ReleaseText(record.class_names);
    // The sizes to free come from the record's own counts, so points, series and grouped must
    // still be what they were when the arrays were allocated. Ungrouped, 100 points in 3 series
    // free 400 bytes of X and 1200 of Y.
    const uint32_t points = record.points, series = std::max<uint16_t>(record.series, 1);
    FarPtr x = record.x, y = record.y, counts = record.counts;
    if (record.points_block != 0)
      Xms(kXmsFree, [&](platform::Registers& r) { r.dx.x = record.points_block; });
    Deallocate(x, points * 4);
    Deallocate(y, record.grouped != 0 ? points * 4 : points * series * 4);
    Deallocate(counts, series * 2);
    // The record goes after the texts and arrays whose addresses it holds.
    Deallocate(address, sizeof(m::ChartRecord));
    memory_.At<m::ChartSettings>(settings_address).chart_record = platform::kNil;
  }

  void NewFormat(FarPtr field) {
    if (!memory_.Pointer(field).IsNil()) return;
    const FarPtr format = Allocate(sizeof(m::ChartFormat));
    if (format.IsNil()) return;
    // DefaultFormat and ReleaseFormat free texts by their lengths, so these must start at 0.
    memory_.Fill(format, sizeof(m::ChartFormat), 0);
    memory_.SetPointer(field, format);
  }

  void ReleaseFormatTexts(m::ChartFormat& format) {
    ReleaseText(format.title);
    for (m::AxisRecord* axis : {&format.x_axis, &format.y_axis}) {
      ReleaseText(axis->title);
      ReleaseText(axis->labels);
    }
  }

  void DefaultFormat(m::ChartFormat& format) {
    // Must come before the reset, which wipes the text pointers; their memory could not be freed
    // afterwards.
    ReleaseFormatTexts(format);
    format = m::ChartFormat{};
    format.grid = 1;
    format.legend = 1;
    format.x_numbers = 1;
    // kNoStyle leaves the choice to the chart record, and 0xFF below has the decimals follow the
    // step; ReadChartPicture resolves both.
    format.style = m::kNoStyle;
    format.x_axis.decimals = 0xFF;
    format.y_axis.decimals = 0xFF;
  }

  void ReleaseFormat(FarPtr field) {
    FarPtr format = memory_.Pointer(field);
    if (format.IsNil()) return;
    ReleaseFormatTexts(memory_.At<m::ChartFormat>(format));
    Deallocate(format, sizeof(m::ChartFormat));
    memory_.SetPointer(field, platform::kNil);
  }

  // The named format file: in the current directory, in the definition
  // directory, then on the PATH; -1 when it is nowhere.
  int16_t OpenFormatFile() {
    if (format_name_.empty()) return -1;
    int16_t handle = Open(format_name_, 0);
    if (handle >= 0) return handle;
    const FarPtr settings = memory_.Pointer(settings_cell_);
    if (!settings.IsNil()) {
      const std::string directory =
          memory_.String(settings.Plus(offsetof(m::ChartSettings, definition_directory)), 80);
      // The directory is joined as it stands, so it has to end with its own separator.
      if (!directory.empty() && (handle = Open(directory + format_name_, 0)) >= 0) return handle;
    }
    const std::string path = PathSearch(format_name_);
    return path.empty() ? -1 : Open(path, 0);
  }

  // Slot 15; true when loaded.
  bool LoadFormat(FarPtr field) {
    NewFormat(field);
    const FarPtr address = memory_.Pointer(field);
    if (address.IsNil()) return false;
    const int16_t handle = OpenFormatFile();
    if (handle < 0) return false;
    const std::string text = ReadAll(handle);
    Close(handle);
    std::vector<std::string> bad_lines;
    const ChartFormatFile file = ParseChartFormat(text, bad_lines);
    m::ChartFormat& format = memory_.At<m::ChartFormat>(address);
    // Comes after the file was read: a file that cannot be opened leaves the format as it was, and
    // one that can starts from the defaults, with nothing left from an earlier file.
    DefaultFormat(format);
    if (file.title) SetText(format.title, *file.title);
    if (file.x_title) SetText(format.x_axis.title, *file.x_title);
    if (file.y_title) SetText(format.y_axis.title, *file.y_title);
    for (auto [axis, scale] :
         {std::pair{&format.x_axis, file.x_scale}, std::pair{&format.y_axis, file.y_scale}}) {
      if (!scale) continue;
      // `fixed` keeps the scale slot and ReadChartPicture from computing over these values.
      axis->fixed = 1;
      axis->start = scale->start;
      axis->step = scale->step;
      axis->end = scale->end;
    }
    if (file.style) format.style = *file.style;
    if (file.grid) format.grid = *file.grid ? 1 : 0;
    if (file.legend) format.legend = *file.legend ? 1 : 0;
    std::copy(file.series.begin(), file.series.end(), format.series);
    // Bad lines are reported one window each, after the good ones took effect, and do not make the
    // load fail.
    for (const std::string& line : bad_lines)
      Window(kErrorStyle, "Bad line in " + format_name_ + ": " + line);
    return true;
  }

  // --- showing -----------------------------------------------------------

  m::GraphicDataRecord* Data() {
    const FarPtr data = memory_.Pointer(data_cell_);
    return data.IsNil() ? nullptr : &memory_.At<m::GraphicDataRecord>(data);
  }

  void Draw(const ChartPicture& picture) {
    pen_.Begin();
    DrawChart(picture, pen_, [this](float value, int decimals) { return Number(value, decimals); });
  }

  // The pixels and the drawing record of the chart on the screen.
  platform::devices::GraphicsFrame ReadFrame() {
    platform::devices::GraphicsFrame frame;
    for (uint16_t y = 0; y < frame.height; ++y) {
      pen_.ReadRow(y, buffer_);
      auto row = memory_.Bytes(buffer_, frame.width);
      std::copy(row.begin(), row.end(), frame.pixels.begin() + y * frame.width);
    }
    // ReadMark fills buffer_ with mark i and returns the count, so the condition both fetches a
    // mark and ends the loop; with no marks the first call ends it. The mark must be copied out
    // before the next call.
    for (uint16_t i = 0; i < pen_.ReadMark(i, buffer_); ++i)
      frame.marks.push_back(
          platform::bios::FromBlock(memory_.At<platform::bios::MarkBlock>(buffer_)));
    return frame;
  }

  // Returns without a message when the settings, the record or the format is nil. Otherwise it
  // draws once and then waits on keys: Esc, Enter, F3 and the quit code end it, P prints, S saves,
  // and other keys are ignored.
  void Show() {
    const FarPtr settings_address = memory_.Pointer(settings_cell_);
    if (settings_address.IsNil()) return;
    const m::ChartSettings settings = memory_.At<m::ChartSettings>(settings_address);
    if (settings.chart_record.IsNil() || settings.chart_format.IsNil()) return;
    uint16_t colours[4] = {0, 0, 0, 0};
    // Element by element: std::begin and std::end of the packed member bind
    // two separate temporary copies, and a copy between them runs off both.
    if (const m::GraphicDataRecord* data = Data())
      for (size_t i = 0; i < std::size(colours); ++i) colours[i] = data->colours[i];
    const m::ChartRecord& record = memory_.At<m::ChartRecord>(settings.chart_record);
    const ChartPoints points = record.points_block != 0
                                   ? PointsOfBlock(record, ReadPointsBlock(record))
                                   : ReadChartPoints(memory_, record);
    const ChartPicture picture =
        ReadChartPicture(memory_, memory_.At<m::ChartRecord>(settings.chart_record), points,
                         memory_.At<m::ChartFormat>(settings.chart_format), colours);
    // The chart is shown (and logged) without the keys, which the screen
    // then gets under it.
    Draw(picture);
    pen_.Show(true);
    DrawKeys(picture, pen_);
    for (;;) {
      const uint8_t key = WaitKey();
      if (key == 27 || key == 13 || key == kF3Code || key == kQuitCode) break;
      const char letter = qv::runtime::AsciiUpper(static_cast<char>(key));
      if (letter != 'P' && letter != 'S') continue;
      // Draws again without the keys, so the frame that ReadFrame takes holds the chart alone.
      Draw(picture);
      const platform::devices::GraphicsFrame frame = ReadFrame();
      // Graphics end here because Print and Save put up windows and prompts of the screen library;
      // afterwards the chart and its keys are drawn anew.
      pen_.End();
      if (letter == 'P')
        Print(frame, picture.colours.background);
      else
        Save(frame, picture.colours.background);
      Draw(picture);
      DrawKeys(picture, pen_);
      pen_.Show(false);
    }
    pen_.End();
  }

  void Print(const platform::devices::GraphicsFrame& frame, uint8_t background) {
    const m::GraphicDataRecord* data = Data();
    if (data == nullptr || data->printer_definition.IsNil()) {
      Window(kErrorStyle, "No printer definition: the chart cannot be printed");
      return;
    }
    const PrinterSpec printer = ReadPrinterSpec(memory_, data->printer_definition);
    const int16_t handle = Open("PRN", 1);
    if (handle < 0) {
      Window(kErrorStyle, "The printer port PRN cannot be opened");
      return;
    }
    const bool written = WriteAll(handle, PrinterOutput(frame, background, printer));
    // Closed before the window and after a failed write as well, so the handle is not lost.
    Close(handle);
    Window(written ? kNoticeStyle : kErrorStyle,
           written ? "The chart went to the printer (" + printer.name + ")"
                   : "The printer did not take the whole chart");
  }

  static std::vector<uint8_t> SvgBytes(const platform::devices::GraphicsFrame& frame) {
    const std::string svg = platform::devices::EncodeSvg(frame);
    return {svg.begin(), svg.end()};
  }

  // The bitmap file's bytes through the program's bitmap definition for the
  // name (empty when libpng failed); nothing, after its window, when there
  // is no definition.
  std::optional<std::vector<uint8_t>> BitmapBytes(const platform::devices::GraphicsFrame& frame,
                                                  uint8_t background, const std::string& name) {
    m::GraphicDataRecord* data = Data();
    if (data == nullptr) return std::nullopt;
    // The bitmap definition takes the printer definition's place for this
    // file only.
    const FarPtr printer = data->printer_definition;
    // Set to nil so that a definition found after the call must come from this load. The program's
    // own definition waits in `printer` and is not freed.
    data->printer_definition = platform::kNil;
    m::PutOpenArray(memory_, text_, kNameRoom, name);
    machine_.FarCall<m::LoadDefinitionProcedure>(Import(m::kChartPrinterSlot), text_,
                                                 static_cast<uint16_t>(kNameRoom - 1));
    data = Data();
    FarPtr bitmap = data->printer_definition;
    // Put back before any return, so a failed load leaves the printer definition in place too.
    data->printer_definition = printer;
    if (bitmap.IsNil()) {
      Window(kErrorStyle, "No bitmap output for " + name);
      return std::nullopt;
    }
    const PrinterSpec spec = ReadPrinterSpec(memory_, bitmap);
    m::ReleasePrinterDefinition(memory_, bitmap,
                                [this](FarPtr& at, uint16_t size) { Deallocate(at, size); });
    return PrinterOutput(frame, background, spec);
  }

  // Asks for the name, checks its extension, asks about an existing file and makes the bytes in
  // memory before it begins a file. A chart that cannot be made thus leaves an existing file
  // alone.
  void Save(const platform::devices::GraphicsFrame& frame, uint8_t background) {
    const std::string name = AskLine("Save the chart as (a name ending in .PBM, .PNG or .SVG):");
    if (name.empty()) return;
    const std::string extension = OwnExtension(name);
    if (extension != "PBM" && extension != "PNG" && extension != "SVG") {
      Window(kErrorStyle, "A chart file's name ends in .PBM, .PNG or .SVG: " + name);
      return;
    }
    const int16_t existing = Open(name, 0);
    if (existing >= 0) {
      Close(existing);
      const uint8_t answer = Window(kQuestionStyle, name + " exists. Replace it? (Y/N)");
      const char upper = qv::runtime::AsciiUpper(static_cast<char>(answer));
      if (upper != 'Y' && upper != 'O') return;
    }
    const std::optional<std::vector<uint8_t>> made =
        extension == "SVG" ? SvgBytes(frame) : BitmapBytes(frame, background, name);
    if (!made) return;
    const std::vector<uint8_t>& bytes = *made;
    // Empty bytes mean the encoder failed; the handle of -1 then leads to the message below
    // without creating a file.
    const int16_t handle = bytes.empty() ? int16_t{-1} : BeginReplacement(name);
    const bool written = handle >= 0 && WriteAll(handle, bytes);
    // Replace runs after a failed write too, and learns of it through `written`; the test on the
    // handle skips it where no file was begun.
    if (handle < 0 || Replace(handle, written)) {
      // The full disk is named where the file was begun but a write fell short; other failures,
      // one in Replace included, get the creation message.
      Window(kErrorStyle, handle >= 0 && !written
                              ? "The disk is full: " + name + " was not saved"
                              : std::string(extension == "SVG" ? "The vector" : "The bitmap") +
                                    " file cannot be created: " + name);
      return;
    }
    Window(kNoticeStyle, "The chart was saved as " + name);
  }

  FarPtr ansm_cell_;      // slot 16
  FarPtr screen_cell_;    // slot 17
  FarPtr state_cell_;     // slot 18
  FarPtr grp_cell_;       // slot 19
  FarPtr data_cell_;      // slot 20
  FarPtr settings_cell_;  // slot 21
  FarPtr text_;           // texts of the records and windows
  FarPtr pen_text_;       // texts drawn and prompts
  FarPtr buffer_;         // file transfers and pixel rows
  FarPtr path_;
  FarPtr number_;  // a REAL and its text
  FarPtr move_;    // an XMS move of the points block
  // Declared after grp_cell_ and pen_text_: members are built in this order, and the pen copies
  // both addresses.
  GrpPen pen_;
  // Set by the name slot; while it is empty, OpenFormatFile answers -1.
  std::string format_name_;
};

}  // namespace

platform::ImageDescription PlotvaneImage() {
  return {"Plotvane", "QVCHART.RLM", kImageParagraphs,
          [](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
            return std::make_unique<Plotvane>(space);
          }};
}

}  // namespace libraries::plotvane
