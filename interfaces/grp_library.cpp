/*
 * Reads the rest of an open file, and releases a printer definition, through procedures that the
 * caller supplies.
 */
#include "interfaces/grp_library.h"

namespace qv::interfaces {

std::string ReadThrough(platform::Machine& machine, platform::FarPtr read_procedure, int16_t handle,
                        platform::FarPtr buffer, uint16_t chunk) {
  std::string text;
  for (;;) {
    const uint16_t n =
        machine.FarCall<FileTransferProcedure>(read_procedure, handle, buffer, chunk);
    // A count of 0 ends the loop; a short count just makes the appended piece shorter.
    if (n == 0) return text;
    auto bytes = machine.memory().Bytes(buffer, n);
    text.append(bytes.begin(), bytes.end());
  }
}

void ReleasePrinterDefinition(platform::Memory& memory, platform::FarPtr& definition,
                              const std::function<void(platform::FarPtr&, uint16_t)>& deallocate) {
  if (definition.IsNil()) return;
  PrinterDefinition& record = memory.At<PrinterDefinition>(definition);
  CodeString* strings[] = {&record.name, &record.init, &record.line,
                           &record.row,  &record.tail, &record.end};
  auto release = [&](CodeString& code) {
    if (code.length != 0 && !code.bytes.IsNil()) deallocate(code.bytes, code.length);
    code = CodeString{};
  };
  // The strings go before the record because their pointers and lengths lie inside it, and the
  // last call gives that memory back.
  for (CodeString* code : strings) release(*code);
  for (CodeString& part : record.parts) release(part);
  deallocate(definition, sizeof(PrinterDefinition));
  definition = platform::kNil;
}

}  // namespace qv::interfaces
