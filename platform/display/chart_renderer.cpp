#include "platform/display/chart_renderer.h"

#include <chafa.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/machine/code_page.h"

namespace platform::display {
namespace {

// Adapter colour n is terminal colour kAnsiOfAdapter[n]: blue and red, cyan
// and brown swap places, so the table is its own inverse.
constexpr uint8_t kAnsiOfAdapter[devices::kGraphicsColours] = {0, 4,  2,  6,  1, 5,  3,  7,
                                                               8, 12, 10, 14, 9, 13, 11, 15};
// The colours chafa's 16-colour mode matches pixels against, in terminal
// order. Handed exactly these values, chafa picks for each adapter colour
// the terminal colour that shows it.
constexpr devices::Rgb kChafaPalette[devices::kGraphicsColours] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x70, 0x00}, {0x70, 0x70, 0x00},
    {0x00, 0x00, 0x70}, {0x70, 0x00, 0x70}, {0x00, 0x70, 0x70}, {0xC0, 0xC0, 0xC0},
    {0x40, 0x40, 0x40}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

constexpr uint32_t kEmptyBraille = 0x2800;

// The shape of the PC's screen, which showed the 640 x 350 pixels.
constexpr int kScreenShapeWidth = 4;
constexpr int kScreenShapeHeight = 3;

std::vector<uint8_t> Rgba(const devices::GraphicsFrame& frame, bool terminal_colours) {
  std::vector<uint8_t> rgba(frame.pixels.size() * 4);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    const uint8_t colour = frame.pixels[i] & 0x0F;
    const devices::Rgb rgb =
        terminal_colours ? kChafaPalette[kAnsiOfAdapter[colour]] : devices::kAdapterPalette[colour];
    rgba[4 * i] = rgb.red;
    rgba[4 * i + 1] = rgb.green;
    rgba[4 * i + 2] = rgb.blue;
    rgba[4 * i + 3] = 0xFF;
  }
  return rgba;
}

// A canvas for the frame, drawn; the caller unreferences it.
ChafaCanvas* DrawCanvas(const devices::GraphicsFrame& frame, ChafaCanvasMode mode,
                        ChafaPixelMode pixel_mode, int width, int height, CellSize cell,
                        bool terminal_colours) {
  // Blocks and braille only: the sextants are missing from the usual
  // terminal fonts (DejaVu Sans Mono, misc-fixed), where an axis drawn in
  // them would not show.
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE |
                                            CHAFA_SYMBOL_TAG_BRAILLE));
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_canvas_mode(config, mode);
  chafa_canvas_config_set_pixel_mode(config, pixel_mode);
  chafa_canvas_config_set_geometry(config, width, height);
  chafa_canvas_config_set_cell_geometry(config, cell.width, cell.height);
  chafa_canvas_config_set_symbol_map(config, symbols);
  // Charts are flat colours: no dithering, the nearest colour exactly.
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_color_space(config, CHAFA_COLOR_SPACE_RGB);
  // Nor the contrast stretching chafa does for few colours, which makes a
  // chart's faint lines come and go with what else it holds.
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  const std::vector<uint8_t> rgba = Rgba(frame, terminal_colours);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), frame.width,
                               frame.height, frame.width * 4);
  chafa_canvas_config_unref(config);
  chafa_symbol_map_unref(symbols);
  return canvas;
}

// The colour most pixels of the box x0 <= x < x1, y0 <= y < y1 have
// besides `left_out` (kGraphicsColours: none left out); the fallback when
// there are none.
uint8_t MostColour(const devices::GraphicsFrame& frame, int x0, int y0, int x1, int y1,
                   uint8_t left_out, uint8_t fallback) {
  int counts[devices::kGraphicsColours] = {};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) ++counts[frame.pixels[size_t(y) * frame.width + x] & 0x0F];
  if (left_out < devices::kGraphicsColours) counts[left_out] = 0;
  const int* most = std::max_element(std::begin(counts), std::end(counts));
  return *most == 0 ? fallback : static_cast<uint8_t>(most - std::begin(counts));
}

// A text of the drawing record: from its glyphs' top left (x, y), or running
// upward from (x, y).
struct PlacedText {
  int x = 0, y = 0;
  uint8_t colour = 0;
  bool upward = false;
  std::string_view text;
};

std::vector<PlacedText> Texts(const devices::GraphicsFrame& frame) {
  std::vector<PlacedText> texts;
  for (const devices::DrawnMark& mark : frame.marks)
    if (mark.kind == devices::MarkKind::kText)
      texts.push_back({mark.x0, mark.y0, mark.colour, mark.upward, mark.text});
  return texts;
}

// The frame with each text's glyphs painted over in the colour around them,
// so that no part of a glyph shows as a symbol in a cell beside the text's
// own cells.
devices::GraphicsFrame WithoutTexts(const devices::GraphicsFrame& frame) {
  devices::GraphicsFrame plain = frame;
  for (const PlacedText& text : Texts(frame)) {
    const int length = static_cast<int>(text.text.size()) * devices::kGlyphPixelsWide;
    const int x0 = std::max(0, int{text.x});
    const int y0 = std::max(0, text.upward ? text.y - length + 1 : int{text.y});
    const int x1 =
        std::min<int>(frame.width, text.x + (text.upward ? devices::kGlyphPixelsHigh : length));
    const int y1 =
        std::min<int>(frame.height, text.upward ? text.y + 1 : text.y + devices::kGlyphPixelsHigh);
    const uint8_t colour = text.colour & 0x0F;
    const uint8_t around = MostColour(frame, x0, y0, x1, y1, colour, colour);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        uint8_t& pixel = plain.pixels[size_t(y) * frame.width + x];
        if ((pixel & 0x0F) == colour) pixel = around;
      }
  }
  return plain;
}

// Whether one of the eight pixels around (x, y) has its colour.
bool SameColourBeside(const devices::GraphicsFrame& frame, int x, int y) {
  const uint8_t colour = frame.pixels[size_t(y) * frame.width + x] & 0x0F;
  for (int v = std::max(0, y - 1); v <= std::min<int>(frame.height - 1, y + 1); ++v)
    for (int u = std::max(0, x - 1); u <= std::min<int>(frame.width - 1, x + 1); ++u)
      if ((u != x || v != y) && (frame.pixels[size_t(v) * frame.width + u] & 0x0F) == colour)
        return true;
  return false;
}

// The frame with its lines widened to a braille dot of a columns x rows
// picture: a dot covers half a cell's width and a quarter of its height,
// and a one-pixel line that covers less of it than that is matched by no
// dot at all (a frame's edge or a thin bar's outline vanished). Each pixel
// of a line, not in the background colour (the frame's commonest) and with
// a neighbour of its colour, spreads over the background pixels around it;
// the grid's dots, a pixel apart or more, stay as faint as they are.
devices::GraphicsFrame Widened(const devices::GraphicsFrame& frame, int columns, int rows) {
  // At most a glyph's width: a picture of so few cells shows no line whole
  // anyway, and the widening's work grows with the spread's area.
  const int spread_x =
      std::clamp(frame.width / (2 * columns) - 1, 0, devices::kGlyphPixelsWide - 1);
  const int spread_y = std::clamp(frame.height / (4 * rows) - 1, 0, devices::kGlyphPixelsWide - 1);
  if (spread_x == 0 && spread_y == 0) return frame;
  const uint8_t background =
      MostColour(frame, 0, 0, frame.width, frame.height, devices::kGraphicsColours, 0);
  devices::GraphicsFrame wide = frame;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const uint8_t colour = frame.pixels[size_t(y) * frame.width + x] & 0x0F;
      if (colour == background || !SameColourBeside(frame, x, y)) continue;
      const int x1 = std::min<int>(frame.width, x + spread_x - spread_x / 2 + 1);
      const int y1 = std::min<int>(frame.height, y + spread_y - spread_y / 2 + 1);
      for (int v = std::max(0, y - spread_y / 2); v < y1; ++v)
        for (int u = std::max(0, x - spread_x / 2); u < x1; ++u) {
          uint8_t& pixel = wide.pixels[size_t(v) * frame.width + u];
          if ((frame.pixels[size_t(v) * frame.width + u] & 0x0F) == background) pixel = colour;
        }
    }
  return wide;
}

// Each text's characters at the cells of the picture where the text was
// drawn: centred on the text's middle, kept whole within the picture where
// it fits.
void WriteTexts(const devices::GraphicsFrame& frame, SymbolPicture& picture) {
  if (picture.columns == 0 || picture.rows == 0) return;
  const double scale_x = double(picture.columns) / frame.width;
  const double scale_y = double(picture.rows) / frame.height;
  for (const PlacedText& text : Texts(frame)) {
    const int length = static_cast<int>(text.text.size());
    const double along = length * devices::kGlyphPixelsWide / 2.0;
    const double middle_x =
        (text.upward ? text.x + devices::kGlyphPixelsHigh / 2.0 : text.x + along) * scale_x;
    const double middle_y =
        (text.upward ? text.y - along : text.y + devices::kGlyphPixelsHigh / 2.0) * scale_y;
    // A text is drawn from a point on the screen; it may run past an edge.
    if (text.x < 0 || text.x >= frame.width || text.y < 0 || text.y >= frame.height) continue;
    int column = std::clamp(static_cast<int>(middle_x), 0, picture.columns - 1);
    int row = std::clamp(static_cast<int>(middle_y), 0, picture.rows - 1);
    if (text.upward)
      row = std::clamp(static_cast<int>(std::lround(middle_y - length / 2.0)), 0,
                       std::max(0, picture.rows - length));
    else
      column = std::clamp(static_cast<int>(std::lround(middle_x - length / 2.0)), 0,
                          std::max(0, picture.columns - length));
    const uint8_t colour = text.colour & 0x0F;
    for (int i = 0; i < length && column < picture.columns && row < picture.rows; ++i) {
      SymbolCell& cell = picture.cells[size_t(row) * picture.columns + column];
      const int x0 = column * frame.width / picture.columns;
      const int y0 = row * frame.height / picture.rows;
      const uint8_t around = MostColour(
          frame, x0, y0, std::max(x0 + 1, (column + 1) * frame.width / picture.columns),
          std::max(y0 + 1, (row + 1) * frame.height / picture.rows), colour, cell.background);
      cell.character = Cp437ToUnicode(static_cast<uint8_t>(text.text[i]));
      cell.foreground = colour;
      cell.background = around;
      (text.upward ? row : column) += 1;
    }
  }
}

// The two numbers of the first report `start` n ; m `final` in an answer.
bool Report(std::string_view answer, std::string_view start, char final, unsigned& first,
            unsigned& second) {
  for (size_t at = answer.find(start); at != std::string_view::npos;
       at = answer.find(start, at + 1)) {
    unsigned values[2] = {0, 0};
    size_t i = at + start.size();
    bool whole = true;
    for (int n = 0; n < 2 && whole; ++n) {
      const size_t digits = i;
      while (i < answer.size() && answer[i] >= '0' && answer[i] <= '9' && values[n] < 100000)
        values[n] = values[n] * 10 + unsigned(answer[i++] - '0');
      whole = i > digits && i < answer.size() && answer[i++] == (n == 0 ? ';' : final);
    }
    if (!whole || values[0] == 0 || values[1] == 0) continue;
    first = values[0];
    second = values[1];
    return true;
  }
  return false;
}

}  // namespace

std::string_view CellSizeQuery() { return "\x1b[16t\x1b[14t\x1b[c"; }

CellSize CellSizeOfAnswer(std::string_view answer, uint16_t columns, uint16_t rows) {
  unsigned height = 0, width = 0;
  if (Report(answer, "\x1b[6;", 't', height, width)) return {uint16_t(width), uint16_t(height)};
  if (columns != 0 && rows != 0 && Report(answer, "\x1b[4;", 't', height, width) &&
      width >= columns && height >= rows)
    return {uint16_t(width / columns), uint16_t(height / rows)};
  return {};
}

std::string_view SixelLimitQuery() { return "\x1b[?2;1S\x1b[c"; }

PixelSize SixelLimitOfAnswer(std::string_view answer) {
  unsigned width = 0, height = 0;
  if (!Report(answer, "\x1b[?2;0;", 'S', width, height)) return {};
  return {uint16_t(std::min(width, 65535u)), uint16_t(std::min(height, 65535u))};
}

PictureFit FitPicture(uint16_t window_columns, uint16_t window_rows, CellSize cell,
                      PictureMethod method, PixelSize largest) {
  if (cell.width == 0 || cell.height == 0) cell = kDefaultCellSize;
  const long window_width = std::max<uint16_t>(window_columns, 1);
  const long window_height =
      std::max<long>(window_rows - (method == PictureMethod::kSymbols ? 0 : 1), 1);
  long columns = window_width, rows = window_height;
  if (method != PictureMethod::kSymbols && largest.width != 0 && largest.height != 0) {
    columns = std::clamp<long>(largest.width / cell.width, 1, columns);
    rows = std::clamp<long>(largest.height / cell.height, 1, rows);
  }
  PictureFit fit;
  if (columns * cell.width * kScreenShapeHeight <= rows * cell.height * kScreenShapeWidth) {
    // As wide as the window.
    fit.columns = static_cast<uint16_t>(columns);
    const double high = double(columns) * cell.width * kScreenShapeHeight /
                        (double(kScreenShapeWidth) * cell.height);
    fit.rows = static_cast<uint16_t>(std::clamp<long>(std::lround(high), 1, rows));
  } else {
    fit.rows = static_cast<uint16_t>(rows);
    const double wide =
        double(rows) * cell.height * kScreenShapeWidth / (double(kScreenShapeHeight) * cell.width);
    fit.columns = static_cast<uint16_t>(std::clamp<long>(std::lround(wide), 1, columns));
  }
  fit.left = static_cast<uint16_t>((window_width - fit.columns) / 2);
  fit.top = static_cast<uint16_t>((window_height - fit.rows) / 2);
  return fit;
}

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

PictureMethod MethodOfTerminal(const char* term_program, const char* lc_terminal,
                               std::string_view answer) {
  if ((term_program != nullptr && std::string_view(term_program) == "iTerm.app") ||
      (lc_terminal != nullptr && std::string_view(lc_terminal) == "iTerm2"))
    return PictureMethod::kIterm;
  return MethodOfAnswer(answer);
}

SymbolPicture RenderSymbols(const devices::GraphicsFrame& frame, uint16_t columns, uint16_t rows) {
  const int width = std::max<int>(columns, 1), height = std::max<int>(rows, 1);
  const devices::GraphicsFrame plain = WithoutTexts(frame);
  ChafaCanvas* canvas = DrawCanvas(Widened(plain, width, height), CHAFA_CANVAS_MODE_INDEXED_16,
                                   CHAFA_PIXEL_MODE_SYMBOLS, width, height, kDefaultCellSize, true);
  SymbolPicture picture;
  picture.columns = static_cast<uint16_t>(width);
  picture.rows = static_cast<uint16_t>(height);
  picture.cells.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      SymbolCell& cell = picture.cells[size_t(y) * width + x];
      cell.character = static_cast<uint32_t>(chafa_canvas_get_char_at(canvas, x, y));
      // The empty braille pattern looks like a space, but shows as a box in
      // a font without braille.
      if (cell.character == kEmptyBraille) cell.character = ' ';
      // Palette indexes; -1 for a colour the cell does not use.
      gint foreground = -1, background = -1;
      chafa_canvas_get_raw_colors_at(canvas, x, y, &foreground, &background);
      if (foreground < 0) foreground = std::max<gint>(background, 0);
      if (background < 0) background = foreground;
      cell.foreground = kAnsiOfAdapter[std::clamp<gint>(foreground, 0, 15)];
      cell.background = kAnsiOfAdapter[std::clamp<gint>(background, 0, 15)];
    }
  }
  chafa_canvas_unref(canvas);
  WriteTexts(plain, picture);
  return picture;
}

std::string RenderPixels(const devices::GraphicsFrame& frame, PictureMethod method,
                         uint16_t columns, uint16_t rows, CellSize cell) {
  if (cell.width == 0 || cell.height == 0) cell = kDefaultCellSize;
  const ChafaPixelMode mode = method == PictureMethod::kKitty   ? CHAFA_PIXEL_MODE_KITTY
                              : method == PictureMethod::kIterm ? CHAFA_PIXEL_MODE_ITERM2
                                                                : CHAFA_PIXEL_MODE_SIXELS;
  ChafaCanvas* canvas = DrawCanvas(frame, CHAFA_CANVAS_MODE_TRUECOLOR, mode,
                                   std::max<int>(columns, 1), std::max<int>(rows, 1), cell, false);
  GString* printed = chafa_canvas_print(canvas, nullptr);
  std::string escapes(printed->str, printed->len);
  g_string_free(printed, TRUE);
  chafa_canvas_unref(canvas);
  return escapes;
}

}  // namespace platform::display
