#include "programs/qv_transf/qv_transf.h"

#include <cstddef>

#include "interfaces/link_module.h"
#include "modules/transform_library.h"
#include "records/record_text.h"
#include "records/transform_row.h"
#include "runtime/console.h"
#include "runtime/termination.h"

namespace qv::programs {
namespace {

using modules::EvaluateProcedure;
using modules::RealFunction;
using Code = records::TransformCode;

// The library's data segment, at its DS:0.
struct __attribute__((packed)) TransfData {
  uint16_t init;                    // module header: set once initialised
  char name[8];                     // "QvTransf"
  float zero;                       // 0.0
  float huge;                       // 1.9E34, the tangent where the cosine is 0.0
  uint16_t libr_init;               // header of the library support module
  char libr_name[8];                // "LIBR"
  platform::FarPtr return_address;  // kept while one of the caller's functions runs
};
static_assert(sizeof(TransfData) == 32);
static_assert(offsetof(TransfData, zero) == 10);
static_assert(offsetof(TransfData, return_address) == 28);

// Image after the prefix: what is kept, plus the rest of a 512-byte stack.
constexpr uint16_t kImageParagraphs = kTransfKeepParagraphs - 0x10 + 31;

// Reserves `bytes` starting on a paragraph, so that the segment addresses them from offset 0.
platform::FarPtr ReserveParagraphs(platform::ImageSpace& space, uint16_t bytes) {
  const platform::FarPtr p = space.Reserve(bytes + 15u);
  return p.offset == 0 ? p : platform::MakeFar(static_cast<uint16_t>(p.segment + 1), 0);
}

class QvTransf : public platform::ProgramImage {
 public:
  explicit QvTransf(platform::ImageSpace& space)
      : space_(space),
        memory_(space.machine().memory()),
        module_(space, modules::kTransformSlots),
        console_(space),
        termination_(space, console_),
        data_(ReserveParagraphs(space, sizeof(TransfData))),
        evaluate_(space.BindProcedure<EvaluateProcedure>(
            [this](float& result, float a, float b, uint16_t code, platform::FarPtr, uint16_t,
                   platform::FarPtr, uint16_t) { Evaluate(result, a, b, code); })) {
    TransfData& data = Data();
    records::SetFieldText(data.name, "QvTransf");
    data.zero = 0.0f;
    data.huge = 1.9E34f;
    records::SetFieldText(data.libr_name, "LIBR");
    data.libr_init = 1;
    data.init = 1;
    module_.SetDataSegment(data_.segment);
  }

  void Enter(platform::Registers&) override {
    module_.Start(termination_, {{modules::kEvaluateSlot, evaluate_}}, kTransfKeepParagraphs);
  }

 private:
  TransfData& Data() { return memory_.At<TransfData>(data_); }

  // The routine through which the library calls one of the caller's
  // functions. It keeps its return address in the library's data while the
  // function runs, so a second entry during that time is the machine fault
  // that overwriting the saved address would be.
  float CallerFunction(uint16_t slot, float x) {
    TransfData& data = Data();
    if (!data.return_address.IsNil())
      throw platform::MachineFault("transform library entered again during a call of its caller");
    data.return_address = evaluate_;
    struct Restore {
      TransfData& data;
      ~Restore() { data.return_address = platform::kNil; }
    } restore{data};
    const platform::FarPtr function =
        memory_.Pointer(interfaces::SlotAddress(module_.image(), slot));
    return space_.machine().FarCall<RealFunction>(function, x);
  }

  void Evaluate(float& result, float a, float b, uint16_t code) {
    const float zero = Data().zero;
    switch (static_cast<Code>(code)) {
      case Code::kPlus:
        result = a + b;
        break;
      case Code::kTimes:
        result = a * b;
        break;
      case Code::kDivide:
        result = a / b;
        break;
      case Code::kMinus:
        result = a - b;
        break;
      case Code::kPower:
        result = a > zero ? CallerFunction(modules::kExponentialSlot,
                                           b * CallerFunction(modules::kLogarithmSlot, a))
                          : zero;
        break;
      case Code::kExp:
        result = CallerFunction(modules::kExponentialSlot, b);
        break;
      case Code::kLog:
        result = CallerFunction(modules::kLogarithmSlot, b);
        break;
      case Code::kSqrt:
        result = CallerFunction(modules::kSquareRootSlot, b);
        break;
      case Code::kTan: {
        const float cosine = CallerFunction(modules::kCosineSlot, b);
        result = cosine == zero ? Data().huge : CallerFunction(modules::kSineSlot, b) / cosine;
        break;
      }
      case Code::kAtan:
        result = CallerFunction(modules::kArcTangentSlot, b);
        break;
      case Code::kSin:
        result = CallerFunction(modules::kSineSlot, b);
        break;
      case Code::kCos:
        result = CallerFunction(modules::kCosineSlot, b);
        break;
      case Code::kAbs:
        result = b > zero ? b : -b;
        break;
      default:  // 0 and from 14 on: no operation of the library's
        break;
    }
  }

  platform::ImageSpace& space_;
  platform::Memory& memory_;
  interfaces::LinkModule module_;  // first: its table opens the image
  runtime::Console console_;
  runtime::Termination termination_;
  platform::FarPtr data_;
  platform::FarPtr evaluate_;
};

}  // namespace

platform::ImageDescription QvTransfImage() {
  return platform::DescribeImage<QvTransf>("QvTransf", "QVXLIB.RLM", kImageParagraphs);
}

}  // namespace qv::programs
