/*
 * Turns an adapter frame into something a terminal can show, by way of a chafa canvas.
 * MethodOfAnswer reads the terminal's reply to PictureQuery and names the method; RenderSymbols
 * then yields a grid of cells, RenderPixels a string of escape sequences. Both first fit the frame
 * into the given cells with Geometry and then have DrawCanvas convert and draw the pixels. They
 * differ in palette: symbols use chafa's own sixteen colours so that matching is exact, pixel
 * graphics use the adapter's true colours.
 */
#include "platform/display/chart_renderer.h"

#include <chafa.h>

#include <algorithm>

namespace platform::display {
namespace {

// Adapter colour n is terminal colour kAnsiOfAdapter[n]: blue and red, cyan
// and brown swap places, so the table is its own inverse.
constexpr uint8_t kAnsiOfAdapter[kGraphicsColours] = {0, 4,  2,  6,  1, 5,  3,  7,
                                                      8, 12, 10, 14, 9, 13, 11, 15};
// The colours chafa's 16-colour mode matches pixels against, in terminal
// order. Handed exactly these values, chafa picks for each adapter colour
// the terminal colour that shows it.
constexpr Rgb kChafaPalette[kGraphicsColours] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x70, 0x00}, {0x70, 0x70, 0x00},
    {0x00, 0x00, 0x70}, {0x70, 0x00, 0x70}, {0x00, 0x70, 0x70}, {0xC0, 0xC0, 0xC0},
    {0x40, 0x40, 0x40}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

// Cells are about twice as high as wide.
constexpr float kCellShape = 0.5f;

// Expands each colour number to four bytes, so pixel i starts at byte 4 * i.
std::vector<uint8_t> Rgba(const GraphicsFrame& frame, bool terminal_colours) {
  std::vector<uint8_t> rgba(frame.pixels.size() * 4);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    // The mask keeps both table lookups in range whatever the byte holds: 0x1F is read as colour
    // 15.
    const uint8_t colour = frame.pixels[i] & 0x0F;
    const Rgb rgb =
        terminal_colours ? kChafaPalette[kAnsiOfAdapter[colour]] : kAdapterPalette[colour];
    rgba[4 * i] = rgb.red;
    rgba[4 * i + 1] = rgb.green;
    rgba[4 * i + 2] = rgb.blue;
    rgba[4 * i + 3] = 0xFF;
  }
  return rgba;
}

// Width and height go into chafa as the space available and come back as the size to use. The TRUE
// lets a small frame grow to fill the space, the FALSE forbids distorting it. A 640 by 350 frame
// in 80 by 25 cells keeps all 80 columns and needs about 22 rows.
void Geometry(const GraphicsFrame& frame, uint16_t columns, uint16_t rows, int& width,
              int& height) {
  width = std::max<int>(columns, 1);
  height = std::max<int>(rows, 1);
  chafa_calc_canvas_geometry(frame.width, frame.height, &width, &height, kCellShape, TRUE, FALSE);
  // A zero column or row count is treated as 1 here too, since std::clamp needs its upper bound to
  // be no less than its lower one.
  width = std::clamp(width, 1, std::max<int>(columns, 1));
  height = std::clamp(height, 1, std::max<int>(rows, 1));
}

// A canvas for the frame, drawn; the caller unreferences it.
ChafaCanvas* DrawCanvas(const GraphicsFrame& frame, ChafaCanvasMode mode, ChafaPixelMode pixel_mode,
                        int width, int height, bool terminal_colours) {
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE |
                                            CHAFA_SYMBOL_TAG_SEXTANT | CHAFA_SYMBOL_TAG_BRAILLE));
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_canvas_mode(config, mode);
  chafa_canvas_config_set_pixel_mode(config, pixel_mode);
  chafa_canvas_config_set_geometry(config, width, height);
  chafa_canvas_config_set_symbol_map(config, symbols);
  // Charts are flat colours: no dithering, the nearest colour exactly.
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_color_space(config, CHAFA_COLOR_SPACE_RGB);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  const std::vector<uint8_t> rgba = Rgba(frame, terminal_colours);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), frame.width,
                               frame.height, frame.width * 4);
  // The canvas keeps what it needs of the configuration, so these two references can be dropped
  // before it is used.
  chafa_canvas_config_unref(config);
  chafa_symbol_map_unref(symbols);
  return canvas;
}

}  // namespace

std::string_view PictureQuery() { return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c"; }

PictureMethod MethodOfAnswer(std::string_view answer) {
  // Kitty is looked for first, so a terminal that offers both methods gets kitty graphics.
  if (answer.find("\x1b_Gi=31;OK") != std::string_view::npos) return PictureMethod::kKitty;
  const size_t start = answer.find("\x1b[?");
  if (start == std::string_view::npos) return PictureMethod::kSymbols;
  const size_t end = answer.find('c', start);
  // Takes the text between the three-byte introducer and the "c", or all the rest when no "c" has
  // come. An answer of ESC [ ? 62;4;22c leaves "62;4;22".
  std::string_view list =
      answer.substr(start + 3, end == std::string_view::npos ? end : end - start - 3);
  while (!list.empty()) {
    const size_t semicolon = list.find(';');
    // Whole items are compared, so 14 or 64 is not taken for 4. For the last item semicolon is
    // npos, and substr then takes all that is left.
    if (list.substr(0, semicolon) == "4") return PictureMethod::kSixels;
    if (semicolon == std::string_view::npos) break;
    list.remove_prefix(semicolon + 1);
  }
  return PictureMethod::kSymbols;
}

SymbolPicture RenderSymbols(const GraphicsFrame& frame, uint16_t columns, uint16_t rows) {
  int width = 0, height = 0;
  Geometry(frame, columns, rows, width, height);
  ChafaCanvas* canvas = DrawCanvas(frame, CHAFA_CANVAS_MODE_INDEXED_16, CHAFA_PIXEL_MODE_SYMBOLS,
                                   width, height, true);
  SymbolPicture picture;
  picture.columns = static_cast<uint16_t>(width);
  picture.rows = static_cast<uint16_t>(height);
  // Widened before multiplying, because two 16-bit sizes can have a product too large for int.
  picture.cells.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      SymbolCell& cell = picture.cells[size_t(y) * width + x];
      cell.character = static_cast<uint32_t>(chafa_canvas_get_char_at(canvas, x, y));
      // Palette indexes; -1 for a colour the cell does not use.
      gint foreground = -1, background = -1;
      chafa_canvas_get_raw_colors_at(canvas, x, y, &foreground, &background);
      // A cell of one colour gets it on both sides: foreground -1 with background 4 becomes 4 and
      // 4, foreground 2 with background -1 becomes 2 and 2. When neither is used, both become 0.
      if (foreground < 0) foreground = std::max<gint>(background, 0);
      if (background < 0) background = foreground;
      // The clamp keeps the index inside the sixteen entries. For blue, adapter colour 1 was drawn
      // as palette entry 4, and index 4 goes through the table to 1.
      cell.foreground = kAnsiOfAdapter[std::clamp<gint>(foreground, 0, 15)];
      cell.background = kAnsiOfAdapter[std::clamp<gint>(background, 0, 15)];
    }
  }
  chafa_canvas_unref(canvas);
  return picture;
}

// Every method other than kKitty is drawn as sixels, kSymbols included. Unlike RenderSymbols, this
// passes false for the terminal colours, as a truecolor canvas need not match a fixed palette.
std::string RenderPixels(const GraphicsFrame& frame, PictureMethod method, uint16_t columns,
                         uint16_t rows) {
  int width = 0, height = 0;
  Geometry(frame, columns, rows, width, height);
  ChafaCanvas* canvas =
      DrawCanvas(frame, CHAFA_CANVAS_MODE_TRUECOLOR,
                 method == PictureMethod::kKitty ? CHAFA_PIXEL_MODE_KITTY : CHAFA_PIXEL_MODE_SIXELS,
                 width, height, false);
  GString* printed = chafa_canvas_print(canvas, nullptr);
  // Copied by length, before the buffer is freed along with its GString.
  std::string escapes(printed->str, printed->len);
  g_string_free(printed, TRUE);
  chafa_canvas_unref(canvas);
  return escapes;
}

}  // namespace platform::display
