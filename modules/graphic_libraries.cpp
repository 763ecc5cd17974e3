/*
 * Forwards the set-up value to the library through the far pointer in its slot table, which is
 * read anew at each call.
 */
#include "modules/graphic_libraries.h"

#include "interfaces/ansm_library.h"
#include "interfaces/grp_library.h"
#include "interfaces/link_module.h"

namespace qv::modules {

void GraphicLibraries::SetUp(uint16_t value) {
  if (!linked()) throw platform::MachineFault("a graphics library stub called before LinkGrp");
  machine_.FarCall<interfaces::OneValueProcedure>(
      machine_.memory().Pointer(interfaces::SlotAddress(entry_, interfaces::kGrpSetUpSlot)), value);
}

}  // namespace qv::modules
