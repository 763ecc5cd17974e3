// Plotvane's calls into the graphics library GRP, through the entry that
// its pointer cell (slot 19) holds, with a text array of its own data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

#include "interfaces/ansm_library.h"
#include "interfaces/grp_library.h"
#include "interfaces/link_module.h"
#include "platform/machine/machine.h"

namespace libraries::plotvane {

// The methods turn their arguments into the 16-bit words a slot's procedure takes and go through
// Call. The pen keeps addresses, not drawing state. Text overwrites the array at `text`, so
// nothing else may count on that array across a call; AskLine in plotvane.cpp borrows it for
// prompts.
class GrpPen {
 public:
  // `entry_cell`: the cell holding the GRP entry; `text`: 256 bytes.
  GrpPen(platform::Machine& machine, platform::FarPtr entry_cell, platform::FarPtr text)
      : machine_(machine), memory_(machine.memory()), entry_cell_(entry_cell), text_(text) {}

  void Begin() { Call<qv::interfaces::NoArguments>(qv::interfaces::kGrpBeginSlot); }
  void End() { Call<qv::interfaces::NoArguments>(qv::interfaces::kGrpEndSlot); }
  void Line(int x0, int y0, int x1, int y1, uint8_t colour, uint8_t style) {
    Call<qv::interfaces::DrawLineProcedure>(qv::interfaces::kGrpLineSlot, I(x0), I(y0), I(x1),
                                            I(y1), uint16_t{colour}, uint16_t{style});
  }
  void Fill(int x0, int y0, int x1, int y1, uint8_t colour, uint8_t pattern) {
    Call<qv::interfaces::DrawFillProcedure>(qv::interfaces::kGrpFillSlot, I(x0), I(y0), I(x1),
                                            I(y1), uint16_t{colour}, uint16_t{pattern});
  }
  void Marker(int x, int y, uint8_t colour, uint8_t marker) {
    Call<qv::interfaces::DrawMarkerProcedure>(qv::interfaces::kGrpMarkerSlot, I(x), I(y),
                                              uint16_t{colour}, uint16_t{marker});
  }
  void Text(int x, int y, uint8_t colour, std::string_view text, bool upward = false) {
    // The text is cut to kLongText - 1 characters, and the call below passes the array's highest
    // index after its address.
    qv::interfaces::PutOpenArray(memory_, text_, qv::interfaces::kLongText,
                                 text.substr(0, qv::interfaces::kLongText - 1));
    Call<qv::interfaces::DrawTextProcedure>(
        qv::interfaces::kGrpTextSlot, I(x), I(y), uint16_t{colour}, text_,
        static_cast<uint16_t>(qv::interfaces::kLongText - 1), uint16_t{upward});
  }
  void Clip(int x0, int y0, int x1, int y1) {
    Call<qv::interfaces::DrawClipProcedure>(qv::interfaces::kGrpClipSlot, I(x0), I(y0), I(x1),
                                            I(y1));
  }
  void Show(bool shown) {
    Call<qv::interfaces::DrawShowProcedure>(qv::interfaces::kGrpShowSlot, uint16_t{shown});
  }
  // `buffer` receives a whole row, so it needs a byte for each pixel of the frame's width.
  void ReadRow(uint16_t y, platform::FarPtr buffer) {
    Call<qv::interfaces::ReadRowProcedure>(qv::interfaces::kGrpReadRowSlot, y, buffer);
  }
  // Mark `index` of the drawing record into `block`; the number of marks.
  uint16_t ReadMark(uint16_t index, platform::FarPtr block) {
    return Call<qv::interfaces::ReadMarkProcedure>(qv::interfaces::kGrpReadMarkSlot, index, block);
  }

 private:
  // Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536 and
  // throw the point to the other side.
  static int16_t I(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }
  // Takes two steps: the cell leads to the GRP entry, and the slot in the entry to the procedure.
  // Both are read again at each call, since the pen is built when the cell has only just been
  // reserved; a nil entry raises a MachineFault before anything is called.
  template <class Signature, class... Args>
  typename std::function<Signature>::result_type Call(uint16_t slot, Args... args) {
    const platform::FarPtr entry = memory_.Pointer(entry_cell_);
    if (entry.IsNil()) throw platform::MachineFault("the chart library has no graphics library");
    return machine_.FarCall<Signature>(memory_.Pointer(qv::interfaces::SlotAddress(entry, slot)),
                                       args...);
  }

  platform::Machine& machine_;
  platform::Memory& memory_;
  platform::FarPtr entry_cell_;
  platform::FarPtr text_;
};

}  // namespace libraries::plotvane
