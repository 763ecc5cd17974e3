/*
 * Ties the program's own maths routines to the library's slots. The constructor gives each routine
 * a far address; Link hands those addresses over and fills in the data segment words, and Evaluate
 * then calls into the library through slot 9. Link must therefore run before the first Evaluate.
 */
#include "modules/qv_link.h"

#include "runtime/real_math.h"
#include "text/real.h"

namespace qv::modules {

// The list of functions_ follows the slot numbers: entry 0 goes to slot 1, entry 7 to slot 8. The
// entries are all plain far pointers, so swapping two would still compile and give the library the
// wrong routine.
QvLink::QvLink(platform::ImageSpace& space, ModuLoader& loader, runtime::Console& console,
               runtime::Termination& termination)
    : machine_(space.machine()),
      link_(space, loader, console, termination, kTransformLibraryName),
      functions_{space.BindProcedure<RealFunction>(runtime::SquareRoot),
                 space.BindProcedure<RealFunction>(runtime::Exponential),
                 space.BindProcedure<RealFunction>(runtime::Logarithm),
                 space.BindProcedure<RealFunction>(runtime::Sine),
                 space.BindProcedure<RealFunction>(runtime::Cosine),
                 space.BindProcedure<RealFunction>(runtime::ArcTangent),
                 space.BindProcedure<WholeToReal>(text::IntegerToReal),
                 space.BindProcedure<IntegerPart>(text::RealToInteger)} {}

void QvLink::Link() {
  link_.Load();
  for (uint16_t slot = kSquareRootSlot; slot <= kIntegerPartSlot; ++slot)
    link_.Import(slot, functions_[slot - 1]);
  link_.WriteDataSegment(true);
}

void QvLink::Evaluate(float& result, float a, float b, uint16_t code,
                      platform::FarPtr observation_values, uint16_t numeric_count,
                      platform::FarPtr derived_values, uint16_t derived_count) {
  // Without this check the far call would go through a slot taken from a library that is not
  // linked yet.
  if (!linked()) throw platform::MachineFault("Evaluate before the transform library is linked");
  machine_.FarCall<EvaluateProcedure>(link_.Slot(kEvaluateSlot), result, a, b, code,
                                      observation_values, numeric_count, derived_values,
                                      derived_count);
}

}  // namespace qv::modules
