// The terminal display on a pseudo-terminal (TERM=xterm-256color): how long
// the Esc key takes to be recognised, which is the escape delay the display
// waits for a sequence to go on, and a redraw of every cell of the screen at
// 80x25 and 132x50 (each picture differs from the one before in every cell).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/devices/keyboard.h"
#include "platform/display/terminal_display.h"
#include "tests/support/pseudo_terminal.h"

namespace {

using platform::devices::Cell;
using platform::devices::Picture;
using platform::display::TerminalDisplay;
using test_support::PseudoTerminal;

Picture PictureOf(uint16_t rows, uint16_t columns, unsigned seed) {
  Picture picture;
  picture.rows = rows;
  picture.columns = columns;
  picture.cells.resize(static_cast<size_t>(rows) * columns);
  for (size_t i = 0; i < picture.cells.size(); ++i) {
    // Letters, line characters and colours that change from cell to cell.
    const unsigned n = static_cast<unsigned>(i) + seed;
    picture.cells[i] = Cell{static_cast<uint8_t>(n % 3 == 0 ? 0xC4 + n % 8 : 'A' + n % 26),
                            static_cast<uint8_t>(0x10 + n % 0x70)};
  }
  picture.cursor_visible = true;
  return picture;
}

void EscapeKeyAlone(benchmark::State& state) {
  setenv("TERM", "xterm-256color", 1);
  PseudoTerminal terminal(25, 80, false);
  TerminalDisplay display(terminal.input(), terminal.output());
  display.Show(PictureOf(25, 80, 0), true);
  const uint16_t escape = platform::devices::KeyWordOfName("Esc");
  for (auto _ : state) {
    terminal.Type("\x1b");
    if (display.ReadKey() != escape) state.SkipWithError("not the Esc key");
  }
}
BENCHMARK(EscapeKeyAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

void RedrawEveryCell(benchmark::State& state) {
  setenv("TERM", "xterm-256color", 1);
  const auto rows = static_cast<uint16_t>(state.range(0));
  const auto columns = static_cast<uint16_t>(state.range(1));
  PseudoTerminal terminal(rows, columns, false);
  TerminalDisplay display(terminal.input(), terminal.output());
  const Picture pictures[2] = {PictureOf(rows, columns, 0), PictureOf(rows, columns, 1)};
  unsigned shown = 0;
  for (auto _ : state) display.Show(pictures[shown++ % 2], false);
  state.SetItemsProcessed(state.iterations() * rows * columns);
}
BENCHMARK(RedrawEveryCell)
    ->Args({25, 80})
    ->Args({50, 132})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
