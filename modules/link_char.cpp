/*
 * Gives the chart library what it needs from the program: pointers to the screen and graphics
 * records, a settings record and a table of service procedures. The constructor binds the services
 * special to this link and keeps them as pairs of slot and procedure; Link adds those that
 * LinkANSM and FileProcedures have already bound. The graphics library is linked first, because
 * its entry and data record are handed on here. The settings record is kept in a variable outside
 * this class, held by reference, so it is found again at the next link.
 */
#include "modules/link_char.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <type_traits>
#include <vector>

#include "interfaces/chart_library.h"
#include "modules/transform_library.h"
#include "runtime/real_math.h"
#include "text/real.h"

namespace qv::modules {

LinkChar::LinkChar(platform::ImageSpace& space, ModuLoader& loader, runtime::Console& console,
                   runtime::Termination& termination, runtime::StorageSelector& storage,
                   FileProcedures& files, text::ConverToken& conver_token,
                   modules::ScreenDefinition& screen_definition, ANSM& ansm, LinkANSM& link_ansm,
                   GraphicData& graphic_data, GraphicLibraries& graphic_libraries,
                   LinkGrp& link_grp, ChartLibraries& chart_libraries,
                   platform::FarPtr& chart_settings)
    : memory_(space.machine().memory()),
      console_(console),
      termination_(termination),
      storage_(storage),
      files_(files),
      conver_token_(conver_token),
      screen_definition_(screen_definition),
      ansm_(ansm),
      link_ansm_(link_ansm),
      graphic_data_(graphic_data),
      graphic_libraries_(graphic_libraries),
      link_grp_(link_grp),
      chart_libraries_(chart_libraries),
      chart_settings_(chart_settings),
      link_(space, loader, console, termination, interfaces::kChartLibraryName) {
  BindImports(space);
}

// The bound procedures capture this object, so it must not move or end while the library can still
// call them.
void LinkChar::BindImports(platform::ImageSpace& space) {
  const auto bind = [&](uint16_t slot, auto signature, auto procedure) {
    using Signature = typename decltype(signature)::type;
    // The slot number is stored beside the procedure, so Link can import the list without knowing
    // which slots it covers.
    own_imports_.emplace_back(slot,
                              space.BindProcedure<Signature>(std::function<Signature>(procedure)));
  };
  const auto text = [this](platform::FarPtr at, uint16_t high) {
    return memory_.String(at, high + 1u);
  };
  bind(interfaces::kChartPathSlot, std::type_identity<interfaces::PathSearchProcedure>{},
       [this, text](platform::FarPtr name, uint16_t name_high, platform::FarPtr extension,
                    uint16_t extension_high, platform::FarPtr path, uint16_t path_high) {
         // The search is looked up at the time of the call, so it may be set after construction;
         // until then the path comes back empty. A found path may have at most path_high
         // characters, which leaves one byte of the array for a closing zero: 63 characters fit
         // when path_high is 63.
         const std::string found =
             path_search_ ? path_search_(text(name, name_high), text(extension, extension_high))
                          : std::string();
         // A path that does not fit is as good as none.
         interfaces::PutOpenArray(memory_, path, path_high + 1u,
                                  found.size() <= path_high ? found : "");
       });
  // Parts of a file name: the directory up to its last backslash or colon,
  // then the name, then the extension from its dot.
  struct Part {
    uint16_t slot;
    // Index into the pieces below: 0 directory, 1 name, 2 extension.
    int which;
  };
  // One body serves three slots. The part number is copied into each procedure, because the loop
  // variable is gone when the library calls.
  for (const Part part :
       {Part{interfaces::kChartDirectorySlot, 0}, Part{interfaces::kChartBaseNameSlot, 1},
        Part{interfaces::kChartExtensionSlot, 2}})
    bind(part.slot, std::type_identity<interfaces::FileNamePartProcedure>{},
         [this, text, which = part.which](platform::FarPtr path, uint16_t high,
                                          platform::FarPtr out, uint16_t out_high) {
           const std::string name = text(path, high);
           const size_t slash = name.find_last_of("\\:");
           const size_t start = slash == std::string::npos ? 0 : slash + 1;
           // The search starts after the directory, so a dot in a directory name does not count,
           // and it stops at the first dot of the file name: "C:\D.1\PLOT.A.B" splits into
           // "C:\D.1\", "PLOT" and ".A.B". Without a dot the extension is empty.
           const size_t dot = name.find('.', start);
           const size_t stop = dot == std::string::npos ? name.size() : dot;
           const std::string pieces[3] = {name.substr(0, start), name.substr(start, stop - start),
                                          name.substr(stop)};
           interfaces::PutOpenArray(memory_, out, out_high + 1u, pieces[which]);
         });
  // Takes each 4-byte pattern as a float without converting its value. The byte offset is cut to
  // 16 bits, so an array may hold at most 16384 values.
  const auto reals = [this](platform::FarPtr at, uint16_t count) {
    std::vector<float> values(count);
    for (uint16_t i = 0; i < count; ++i)
      values[i] = std::bit_cast<float>(memory_.DoubleWord(at.Plus(static_cast<uint16_t>(4 * i))));
    return values;
  };
  // Copies the whole buffer, zeros included, so nothing of the caller's old text remains behind
  // the new one.
  const auto put_text = [this](const std::vector<char>& out, platform::FarPtr at) {
    auto bytes = memory_.Bytes(at, static_cast<uint32_t>(out.size()));
    std::copy(out.begin(), out.end(), bytes.begin());
  };
  bind(interfaces::kChartFormatRealsSlot, std::type_identity<interfaces::FormatRealsProcedure>{},
       [this, reals, put_text](platform::FarPtr values, uint16_t count, uint16_t width,
                               uint16_t precision, platform::FarPtr at, uint16_t high) {
         // Sized exactly as the caller's array and filled with zeros, since put_text writes back
         // as many bytes as the buffer has.
         std::vector<char> out(high + 1u, '\0');
         const uint16_t written =
             conver_token_.FormatReals(reals(values, count), width, precision, out);
         put_text(out, at);
         return written;
       });
  bind(interfaces::kChartFormatIntegersSlot,
       std::type_identity<interfaces::FormatIntegersProcedure>{},
       [this, put_text](platform::FarPtr values, uint16_t count, uint16_t width,
                        platform::FarPtr at, uint16_t high) {
         // The words are taken as signed numbers, so FFFFh is formatted as -1.
         std::vector<int16_t> numbers(count);
         for (uint16_t i = 0; i < count; ++i)
           numbers[i] =
               static_cast<int16_t>(memory_.Word(values.Plus(static_cast<uint16_t>(2 * i))));
         std::vector<char> out(high + 1u, '\0');
         const uint16_t written = conver_token_.FormatIntegers(numbers, width, out);
         put_text(out, at);
         return written;
       });
  // Copies the array at its full size of high + 1 bytes; a zero among them does not end the copy
  // here.
  const auto scan = [this](platform::FarPtr at, uint16_t high) {
    auto bytes = memory_.Bytes(at, high + 1u);
    return std::vector<char>(bytes.begin(), bytes.end());
  };
  bind(interfaces::kChartScanRealsSlot, std::type_identity<interfaces::ScanProcedure>{},
       [this, scan](platform::FarPtr at, uint16_t high, platform::FarPtr values, uint16_t count) {
         // Room for count values, as many as the caller's array takes. The first n are written
         // back and the elements after them keep their old contents, so n must not exceed count.
         std::vector<float> out(count);
         const uint16_t n = conver_token_.ScanReals(scan(at, high), out);
         for (uint16_t i = 0; i < n; ++i)
           memory_.SetDoubleWord(values.Plus(static_cast<uint16_t>(4 * i)),
                                 std::bit_cast<uint32_t>(out[i]));
         return n;
       });
  bind(interfaces::kChartScanIntegersSlot, std::type_identity<interfaces::ScanProcedure>{},
       [this, scan](platform::FarPtr at, uint16_t high, platform::FarPtr values, uint16_t count) {
         // Works like the scan of reals, but stores 2 bytes for each value; -1 goes back as FFFFh.
         std::vector<int16_t> out(count);
         const uint16_t n = conver_token_.ScanIntegers(scan(at, high), out);
         for (uint16_t i = 0; i < n; ++i)
           memory_.SetWord(values.Plus(static_cast<uint16_t>(2 * i)),
                           static_cast<uint16_t>(out[i]));
         return n;
       });
  bind(interfaces::kChartScanTokensSlot, std::type_identity<interfaces::ScanProcedure>{},
       [this, scan](platform::FarPtr at, uint16_t high, platform::FarPtr values, uint16_t count) {
         // Tokens are stored as whole records, one sizeof(text::Token) after another, so the
         // layout of that type is part of what the library relies on.
         std::vector<text::Token> out(count);
         const uint16_t n = conver_token_.ScanTokens(scan(at, high), out);
         for (uint16_t i = 0; i < n; ++i)
           memory_.At<text::Token>(values.Plus(static_cast<uint16_t>(sizeof(text::Token) * i))) =
               out[i];
         return n;
       });
  // Holds a reference to the member, not a copy, so a loader set after construction is the one
  // that runs. While none is set, the library's call does nothing.
  const auto loader = [this](DefinitionLoader& load) {
    return [this, &load](platform::FarPtr name, uint16_t high) {
      if (load) load(memory_.String(name, high + 1u));
    };
  };
  bind(interfaces::kChartPatternsSlot, std::type_identity<interfaces::LoadDefinitionProcedure>{},
       loader(load_patterns_));
  bind(interfaces::kChartPrinterSlot, std::type_identity<interfaces::LoadDefinitionProcedure>{},
       loader(load_printer_));
  // The order is that of the slots: square root at kChartSquareRootSlot, exponential one above it,
  // and so on to the arc tangent five above. Exchanging two entries would give the library a wrong
  // function without any error, as all share one signature.
  float (*const functions[])(float) = {runtime::SquareRoot, runtime::Exponential,
                                       runtime::Logarithm,  runtime::Sine,
                                       runtime::Cosine,     runtime::ArcTangent};
  for (uint16_t i = 0; i < 6; ++i)
    bind(static_cast<uint16_t>(interfaces::kChartSquareRootSlot + i),
         std::type_identity<RealFunction>{}, functions[i]);
  bind(interfaces::kChartWholeToRealSlot, std::type_identity<WholeToReal>{}, text::IntegerToReal);
  bind(interfaces::kChartIntegerPartSlot, std::type_identity<IntegerPart>{}, text::RealToInteger);
  bind(interfaces::kChartUpperCaseSlot, std::type_identity<interfaces::UpperCaseProcedure>{},
       [this](platform::FarPtr at, uint16_t high) {
         // Works in place and ends at a zero or after index high, whichever comes first. Just a to
         // z change: 61h becomes 41h, while digits and codes above 7Ah stay.
         for (uint16_t i = 0; i <= high; ++i) {
           const uint8_t c = memory_.Byte(at.Plus(i));
           if (c == 0) return;
           if (c >= 'a' && c <= 'z') memory_.SetByte(at.Plus(i), static_cast<uint8_t>(c - 0x20));
         }
       });
}

// Copies the screen and graphics pointers as they are now, so both records must exist before this
// runs.
platform::FarPtr LinkChar::CreateSettings() {
  platform::FarPtr record = platform::kNil;
  storage_.Allocate(record, sizeof(interfaces::ChartSettings));
  if (record.IsNil()) {
    console_.WriteLine(interfaces::kNoChartMemory);
    termination_.Halt(interfaces::kNoChartMemoryExitCode);
  }
  // Everything but the two pointers set below starts at zero.
  memory_.Fill(record, sizeof(interfaces::ChartSettings), 0);
  interfaces::ChartSettings& settings = memory_.At<interfaces::ChartSettings>(record);
  settings.screen_definition = screen_definition_.screen_record();
  settings.graphic_data = graphic_data_.record();
  // Writes through the reference to the program's own variable, which is how the next Link knows
  // that a record exists.
  chart_settings_ = record;
  return record;
}

void LinkChar::Link() {
  // The graphics entry and data record are read below, so they must be in place by now. A graphics
  // library that is already linked is left as it is.
  if (!link_grp_.linked()) link_grp_.Link();
  const bool loaded = link_.Load();
  chart_libraries_.set_entry(link_.entry());
  data_cell_ = link_.Slot(interfaces::kChartDataCellSlot);
  settings_cell_ = link_.Slot(interfaces::kChartSettingsCellSlot);
  // The entry, screen record and screen state are results of LinkANSM's Link, which must have run
  // before these lines. The cells are filled for a resident library too, as it may hold pointers
  // from an earlier link.
  link_.SetCellValue(interfaces::kChartAnsmCellSlot, ansm_.entry());
  link_.SetCellValue(interfaces::kChartScreenCellSlot, screen_definition_.screen_record());
  link_.SetCellValue(interfaces::kChartStateCellSlot, link_ansm_.screen_state());
  link_.SetCellValue(interfaces::kChartGrpCellSlot, graphic_libraries_.entry());
  link_.SetCellValue(interfaces::kChartDataCellSlot, graphic_data_.record());

  platform::FarPtr settings = chart_settings_;
  if (loaded) {
    // A record the program already has is used unchanged; one is created just for a library loaded
    // now.
    if (settings.IsNil()) settings = CreateSettings();
    link_.SetCellValue(interfaces::kChartSettingsCellSlot, settings);
  } else {
    // No record is made in this case: a program without settings is refused unless the library's
    // cell is NIL too.
    link_.RequireRecord(interfaces::kChartSettingsCellSlot, settings, interfaces::kIllegalChart);
  }
  struct Shared {
    uint16_t chart_slot, ansm_slot;
  };
  // The two libraries number the same services differently: the pair with 57 puts the procedure
  // from LinkANSM's assign slot into chart slot 57. The second number must lie within 72 to 89,
  // since import uses it to index its array directly.
  static constexpr Shared kShared[] = {
      {interfaces::kChartHaltSlot, interfaces::kHaltSlot},
      {interfaces::kChartSetVectorSlot, interfaces::kSetVectorSlot},
      {interfaces::kChartInstallSlot, interfaces::kInstallRoutineSlot},
      {interfaces::kChartGetVectorSlot, interfaces::kGetVectorSlot},
      {interfaces::kChartLineEndSlot, interfaces::kWriteLineEndSlot},
      {interfaces::kChartWriteStringSlot, interfaces::kWriteStringSlot},
      {interfaces::kChartAllocateSlot, interfaces::kAllocateSlot},
      {interfaces::kChartDeallocateSlot, interfaces::kDeallocateSlot},
      {57, interfaces::kAssignSlot},
      {58, interfaces::kConcatenateSlot},
      {59, interfaces::kCompareSlot},
      {60, interfaces::kLengthSlot},
      {61, interfaces::kCopySlot},
      {62, interfaces::kPositionSlot},
      {63, interfaces::kDeleteSlot},
      {65, interfaces::kNumberToTextSlot},
      {66, interfaces::kTextToNumberSlot},
  };
  // These procedures were bound when LinkANSM was constructed, so this step does not depend on its
  // Link.
  for (const Shared& shared : kShared)
    link_.Import(shared.chart_slot, link_ansm_.import(shared.ansm_slot));
  link_.Import(interfaces::kChartOpenSlot, files_.open());
  link_.Import(interfaces::kChartCreateSlot, files_.create());
  link_.Import(interfaces::kChartCloseSlot, files_.close());
  link_.Import(interfaces::kChartReadSlot, files_.read());
  link_.Import(interfaces::kChartWriteSlot, files_.write());
  link_.Import(interfaces::kChartDeleteSlot, files_.remove());
  link_.Import(interfaces::kChartReplacementSlot, files_.begin_replacement());
  link_.Import(interfaces::kChartReplaceSlot, files_.replace());
  // Adds the procedures bound by this class, under the slot numbers stored with them.
  for (const auto& [slot, procedure] : own_imports_) link_.Import(slot, procedure);
  // Comes last because it may call the library, which must then find its cells and imports filled.
  // The word before the image is left alone, unlike in the ANSM link.
  link_.WriteDataSegment(false);
}

}  // namespace qv::modules
