/*
 * Draws text into 16-bit pixel pictures from a bitmap font whose glyphs hold one 4-bit coverage
 * level per pixel: 12-wide cells for single bytes 32 to 127 and 24-wide cells for two-byte codes,
 * found through a sorted code table. LoadFont reads the code table and both glyph files, and draws
 * find glyphs only in what it kept. String draws move a pen along the bytes; each glyph either
 * blends the colour over a background picture or writes covered pixels from a 16-entry table. The
 * surface wrappers lock the surfaces for one draw and hand their descriptions to the
 * description-level draws.
 */
#include "engine/gfx/text/text_draw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/debug_trace.h"
#include "engine/gfx/text/text_big5.h"
#include "platform/pixel_traits.h"
#include "platform/platform.h"
#include "platform/surface.h"

namespace {

constexpr int kCellHeight = CDdrawText::kLineHeight;

// Channels are plain ints, so the products and sums of a blend cannot wrap before they are capped.
struct Rgb {
  int r;
  int g;
  int b;
};

// The pixel layout of a pixel mode: RGB565 for kModeRgb565, RGB555 for any other value.
constexpr platform::PixelLayout LayoutOfMode(uint32_t mode) {
  return mode == CDdrawText::kModeRgb565 ? platform::PixelLayout::kRgb565
                                         : platform::PixelLayout::kRgb555;
}

// 8-bit channels of a 16-bit pixel, low bits zero (no bit replication).
constexpr Rgb Unpack(uint16_t p, const platform::PixelFormat& f) {
  return {static_cast<int>(f.red.To8(f.red.Field(p))),
          static_cast<int>(f.green.To8(f.green.Field(p))),
          static_cast<int>(f.blue.To8(f.blue.Field(p)))};
}

// 8-bit channels (0-255) packed, each truncated to its field.
constexpr uint16_t Pack(int r, int g, int b, const platform::PixelFormat& f) {
  return f.Pack8(static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(b));
}

// floor(a x (16 - level) / 16) + floor(b x level / 16), at most 255. Both weights are exact in
// binary, so this equals the truncated single-precision products the blend is defined by.
int BlendChannel(int a, int b, int level) {
  // Example: a = 200, b = 100, level 4 gives 200 x 12 / 16 = 150 plus 100 x 4 / 16 = 25, so 175.
  // Level 0 returns a unchanged.
  int v = (a * (16 - level)) / 16 + (b * level) / 16;
  return v > 255 ? 255 : v;
}

// A COLORREF (0x00BBGGRR) packed in the text object's pixel layout.
uint16_t Color16(const CDdrawText& text, uint32_t colour) {
  // Red is the low byte: 0x0000FF00 becomes pure green in the current layout.
  return text.MakeColor16(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// Two levels share a byte, the high nibble for the even column: byte 0xA3 gives level 10 at column
// 0 and level 3 at column 1. Level 0 is uncovered.
int Level(const uint8_t* row, int column) {
  uint8_t byte = row[column >> 1];
  return (column & 1) ? (byte & 0x0F) : (byte >> 4);
}

// The part of a glyph cell (width x 24, placed at x, y) that lies inside a width x height picture:
// columns [c0, c1) and rows [r0, r1). Empty when c0 >= c1 or r0 >= r1.
struct CellSpan {
  int c0, c1, r0, r1;
  bool Empty() const { return c0 >= c1 || r0 >= r1; }
  // Keeps the overlap of both spans; the result may be empty.
  void Intersect(const CellSpan& o) {
    c0 = std::max(c0, o.c0);
    c1 = std::min(c1, o.c1);
    r0 = std::max(r0, o.r0);
    r1 = std::min(r1, o.r1);
  }
};

// The sums are taken in 64 bits, so negating x or subtracting it from the picture size cannot
// overflow. Example: a 24-wide cell at x = -5 in a 100-wide picture gives columns [5, 24); at x =
// 90 it gives [0, 10).
CellSpan CellInside(int cell_width, int x, int y, const SurfaceDesc& pic) {
  auto clamp = [](int64_t v, int lo, int hi) {
    return static_cast<int>(std::min<int64_t>(std::max<int64_t>(v, lo), hi));
  };
  CellSpan s;
  s.c0 = clamp(-static_cast<int64_t>(x), 0, cell_width);
  s.c1 = clamp(static_cast<int64_t>(pic.width) - x, 0, cell_width);
  s.r0 = clamp(-static_cast<int64_t>(y), 0, kCellHeight);
  s.r1 = clamp(static_cast<int64_t>(pic.height) - y, 0, kCellHeight);
  return s;
}

// Offsets are in bytes, two per pixel, with the pitch per row; the caller keeps x and y inside the
// picture.
uint16_t* DescPixelAt(const SurfaceDesc& pic, int64_t x, int64_t y) {
  return reinterpret_cast<uint16_t*>(pic.bits + y * pic.pitch + 2 * x);
}

// Rewrites every pixel of the cell that lies inside both pictures from the background: covered
// pixels blend the background with the colour, uncovered ones copy it.
// Built once per layout, so the channel shifts and masks of the inner loop are constants.
template <platform::PixelLayout kLayout>
void BlendCellOverBackground(const uint8_t* glyph, int cell_width, int x, int y, int bx, int by,
                             const SurfaceDesc& dst, const SurfaceDesc& bg, uint16_t colour) {
  constexpr platform::PixelFormat kFormat = platform::FormatOf(kLayout);
  if (!CDdrawText::DescUsable(dst) || !CDdrawText::DescUsable(bg)) return;
  CellSpan span = CellInside(cell_width, x, y, dst);
  // Destination and background are read at the same cell offsets, so only the part inside both is
  // visited.
  span.Intersect(CellInside(cell_width, bx, by, bg));
  if (span.Empty()) return;

  // The colour's share per level, per channel.
  Rgb c = Unpack(colour, kFormat);
  Rgb share[16];
  // Example: a red channel of 248 at level 8 gives a share of 124; level 0 always gives 0.
  for (int l = 0; l < 16; ++l) share[l] = {c.r * l / 16, c.g * l / 16, c.b * l / 16};

  // Two levels a byte, so a 24-wide row takes 12 bytes and a 12-wide row 6.
  const int row_bytes = cell_width / 2;
  for (int r = span.r0; r < span.r1; ++r) {
    const uint8_t* row = glyph + r * row_bytes;
    uint16_t* out = DescPixelAt(dst, static_cast<int64_t>(x) + span.c0, static_cast<int64_t>(y) + r);
    const uint16_t* in =
        DescPixelAt(bg, static_cast<int64_t>(bx) + span.c0, static_cast<int64_t>(by) + r);
    for (int col = span.c0; col < span.c1; ++col, ++out, ++in) {
      int level = Level(row, col);
      uint16_t b = *in;
      // An uncovered pixel copies the background pixel as it is.
      if (level == 0) {
        *out = b;
        continue;
      }
      Rgb p = Unpack(b, kFormat);
      const Rgb& s = share[level];
      // The background keeps (16 - level) / 16 and the colour adds level / 16, the same split as
      // BlendChannel but with the colour's part taken from the table.
      int w = 16 - level;
      *out = Pack(std::min(255, p.r * w / 16 + s.r), std::min(255, p.g * w / 16 + s.g),
                  std::min(255, p.b * w / 16 + s.b), kFormat);
    }
  }
}

// The cell blend in the layout of a pixel mode.
void BlendCellOverBackground(const uint8_t* glyph, int cell_width, int x, int y, int bx, int by,
                             const SurfaceDesc& dst, const SurfaceDesc& bg, uint16_t colour,
                             uint32_t mode) {
  // Chooses the layout once per cell, not per pixel.
  if (LayoutOfMode(mode) == platform::PixelLayout::kRgb565) {
    BlendCellOverBackground<platform::PixelLayout::kRgb565>(glyph, cell_width, x, y, bx, by, dst,
                                                            bg, colour);
  } else {
    BlendCellOverBackground<platform::PixelLayout::kRgb555>(glyph, cell_width, x, y, bx, by, dst,
                                                            bg, colour);
  }
}

// Writes the covered pixels of the cell that lie inside the picture: level l becomes lut[l].
void PaintCoveredPixels(const uint8_t* glyph, int cell_width, int x, int y,
                        const SurfaceDesc& dst, const uint16_t (&lut)[16]) {
  // Uncovered pixels are not written, so what was under the cell shows through.
  if (!CDdrawText::DescUsable(dst)) return;
  CellSpan span = CellInside(cell_width, x, y, dst);
  if (span.Empty()) return;
  const int row_bytes = cell_width / 2;
  for (int r = span.r0; r < span.r1; ++r) {
    const uint8_t* row = glyph + r * row_bytes;
    uint16_t* out = DescPixelAt(dst, static_cast<int64_t>(x) + span.c0, static_cast<int64_t>(y) + r);
    for (int col = span.c0; col < span.c1; ++col, ++out) {
      int level = Level(row, col);
      if (level != 0) *out = lut[level];
    }
  }
}

// The glyph data file of the working directory, read whole into `out` up to `limit` bytes.
// Returns false (with the cause in `failure`, also traced) when it cannot be opened or read;
// `size` receives the file's full length.
bool ReadFontFile(platform::Files* files, const char* name, size_t limit, std::vector<uint8_t>& out,
                  int64_t& size, std::string& failure) {
  out.clear();
  size = 0;
  const auto fail = [&](const std::string& cause) {
    failure = std::string(name) + " " + cause;
    DebugPrint("CDdrawText::LoadFont %s\n", failure.c_str());
    out.clear();
    return false;
  };
  if (files == nullptr) return fail("cannot be opened: no file access");
  intptr_t handle = files->Open(name, false);
  // A failed open asks what is at the path to name the cause.
  if (handle < 0) {
    switch (files->KindOf(name)) {
      case platform::Files::Kind::kMissing: return fail("is missing");
      case platform::Files::Kind::kDirectory: return fail("is a directory");
      case platform::Files::Kind::kOther: return fail("is not a regular file");
      case platform::Files::Kind::kFile: return fail("cannot be opened");
    }
  }
  size = files->Size(handle);
  if (size < 0) {
    files->Close(handle);
    return fail("has no size");
  }
  // No more than limit bytes are kept, while size still reports the whole file, which LoadFont
  // compares to the length it expects.
  size_t want = static_cast<size_t>(std::min<int64_t>(size, static_cast<int64_t>(limit)));
  out.resize(want);
  size_t got = 0;
  while (got < want) {
    uint32_t n = 0;
    // Reads at most 1 MiB at a time so each request fits the 32-bit count.
    uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(want - got, 1u << 20));
    if (!files->Read(handle, out.data() + got, chunk, &n)) {
      files->Close(handle);
      return fail("cannot be read");
    }
    if (n == 0) break;  // the file ended early (it shrank since its size was taken)
    got += n;
  }
  // Trims the buffer to the bytes actually read.
  out.resize(got);
  files->Close(handle);
  return true;
}

}  // namespace

// --- Colour helpers --------------------------------------------------------------------------

uint16_t CDdrawText::MakeColor16(uint8_t red, uint8_t green, uint8_t blue) const {
  // The layout follows pixel_mode_ on every call, so a mode change takes effect at once.
  return Pack(red, green, blue, platform::FormatOf(LayoutOfMode(pixel_mode_)));
}

// Works on unpacked channels, whose low bits are zero, so the result can differ slightly from
// BlendRgb16 for the same 8-bit colours.
uint16_t CDdrawText::BlendPixel16(uint16_t background, uint16_t colour, int level) const {
  const platform::PixelFormat& format = platform::FormatOf(LayoutOfMode(pixel_mode_));
  Rgb a = Unpack(background, format);
  Rgb b = Unpack(colour, format);
  return Pack(BlendChannel(a.r, b.r, level), BlendChannel(a.g, b.g, level),
              BlendChannel(a.b, b.b, level), format);
}

// Blends each of the three low bytes and leaves the top byte zero. Example: a = 0x00F0F0F0, b =
// 0x000000FF, level 8: red 120 + 127 = 0xF7, green and blue 120 + 0 = 0x78, so 0x007878F7.
uint32_t CDdrawText::BlendColorRef(uint32_t a, uint32_t b, int level) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int v = BlendChannel(static_cast<int>((a >> shift) & 0xFF),
                         static_cast<int>((b >> shift) & 0xFF), level);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

uint16_t CDdrawText::BlendRgb16(int red_a, int green_a, int blue_a, int red_b, int green_b,
                                int blue_b, int level) const {
  return MakeColor16(static_cast<uint8_t>(BlendChannel(red_a, red_b, level)),
                     static_cast<uint8_t>(BlendChannel(green_a, green_b, level)),
                     static_cast<uint8_t>(BlendChannel(blue_a, blue_b, level)));
}

// The comparator for bsearch; the codes are copied out so neither pointer needs 2-byte alignment,
// and ascending order matches the order LoadFont demands.
int CDdrawText::CompareCode(const void* a, const void* b) {
  uint16_t x;
  uint16_t y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// --- Measuring -------------------------------------------------------------------------------

uint32_t CDdrawText::GetTextWidth(const char* text, int length) {
  // Height goes in the high 16 bits and the widest line in the low 16. A tab adds 96, a byte with
  // the high bit adds 24 and skips its pair byte, other printable bytes add 12, and other control
  // bytes add nothing. Example: "AB\n" followed by one two-byte character, length 5, gives two
  // lines of 24 each, so (2 x kLineHeight) << 16 | 24.
  uint32_t height = kLineHeight;
  uint32_t widest = 0;
  uint32_t line = 0;
  if (text != nullptr) {
    for (int i = 0; i < length; ++i) {
      uint8_t c = static_cast<uint8_t>(text[i]);
      if (c == '\t') {
        line += 96;
      } else if (c & 0x80) {
        line += 24;
        ++i;
      } else if (c == '\n') {
        height += kLineHeight;
        widest = std::max(widest, line);
        line = 0;
      } else if (c >= 32) {
        line += 12;
      }
    }
  }
  uint32_t width = std::max(widest, line);
  return (height << 16) | (width & 0xFFFF);
}

// --- Glyph look-up ---------------------------------------------------------------------------

int CDdrawText::FindCode(uint16_t code) const {
  // Returns the code's index, or -1 when it is absent or no table is loaded.
  const void* hit = std::bsearch(&code, codes_.data(), code_count_, sizeof(uint16_t), CompareCode);
  if (hit == nullptr) return -1;
  return static_cast<int>(static_cast<const uint16_t*>(hit) - codes_.data());
}

const uint8_t* CDdrawText::Glyph24(const char* ch) const {
  // The first byte is the high half, so the pair 0xA4 0x40 looks for 0xA440; index i of the table
  // names glyph i of the 24-wide file. Reads two bytes.
  uint16_t code =
      static_cast<uint16_t>((static_cast<uint8_t>(ch[0]) << 8) | static_cast<uint8_t>(ch[1]));
  int index = FindCode(code);
  if (index < 0) return nullptr;
  size_t end = (static_cast<size_t>(index) + 1) * kGlyph24Bytes;
  if (end > glyph24_.size()) return nullptr;  // the glyph file is shorter than the code table
  return glyph24_.data() + end - kGlyph24Bytes;
}

const uint8_t* CDdrawText::Glyph12(uint8_t byte) const {
  // Byte 32 is glyph 0; callers pass only 32 to 127.
  size_t end = (static_cast<size_t>(byte) - 32 + 1) * kGlyph12Bytes;
  if (end > glyph12_.size()) return nullptr;  // not loaded, or the file is short
  return glyph12_.data() + end - kGlyph12Bytes;
}

// --- Glyph operations ------------------------------------------------------------------------

int CDdrawText::DrawGlyph24(const char* ch, int x, int y, int bx, int by,
                            const SurfaceDesc& destination, const SurfaceDesc& background,
                            uint32_t colour) const {
  const uint8_t* glyph = Glyph24(ch);
  // A missing code draws nothing.
  if (glyph == nullptr) return kMissing24;
  uint16_t c = Color16(*this, colour);
  BlendCellOverBackground(glyph, 24, x, y, bx, by, destination, background, c,
                          pixel_mode_);
  return kAdvance24;
}

int CDdrawText::DrawGlyph12(const char* ch, int x, int y, int bx, int by,
                            const SurfaceDesc& destination, const SurfaceDesc& background,
                            uint32_t colour) const {
  uint8_t byte = static_cast<uint8_t>(ch[0]);
  // A 0 return tells DrawTextToDesc the byte is not a narrow glyph.
  if (byte < 32 || byte > 127) return 0;
  const uint8_t* glyph = Glyph12(byte);
  if (glyph != nullptr) {
    uint16_t c = Color16(*this, colour);
    BlendCellOverBackground(glyph, 12, x, y, bx, by, destination, background, c,
                            pixel_mode_);
  }
  // The advance holds even without a glyph, leaving a blank cell.
  return kAdvance12;
}

namespace {

// The pixel each level writes when the partner is the fixed light grey.
void GreyLut(const CDdrawText& text, uint32_t colour, uint16_t (&lut)[16]) {
  // lut[0] is plain grey, but level 0 pixels are never written with it.
  uint16_t grey = text.MakeColor16(0xF0, 0xF0, 0xF0);
  uint16_t c = Color16(text, colour);
  for (int l = 0; l < 16; ++l) lut[l] = text.BlendPixel16(grey, c, l);
}

}  // namespace

int CDdrawText::DrawGlyph24Ex(const char* ch, int x, int y, const SurfaceDesc& destination,
                              uint32_t colour) const {
  const uint8_t* glyph = Glyph24(ch);
  if (glyph == nullptr) return kMissing24;
  uint16_t lut[16];
  GreyLut(*this, colour, lut);
  PaintCoveredPixels(glyph, 24, x, y, destination, lut);
  return kAdvance24;
}

int CDdrawText::DrawGlyph12Ex(const char* ch, int x, int y, const SurfaceDesc& destination,
                              uint32_t colour) const {
  uint8_t byte = static_cast<uint8_t>(ch[0]);
  if (byte < 32 || byte > 127) return 0;
  const uint8_t* glyph = Glyph12(byte);
  if (glyph != nullptr) {
    uint16_t lut[16];
    GreyLut(*this, colour, lut);
    PaintCoveredPixels(glyph, 12, x, y, destination, lut);
  }
  return kAdvance12;
}

// --- String draws ----------------------------------------------------------------------------

int CDdrawText::DrawTextToDesc(const char* text, int length, int x, int y, int background_x,
                               int background_y, const SurfaceDesc& destination,
                               const SurfaceDesc* background, uint32_t colour) {
  if (text == nullptr || !DescUsable(destination)) return 0;
  if (background != nullptr && !DescUsable(*background)) return 0;
  // The pen is 64-bit, so adding advances cannot overflow.
  int64_t pen = x;
  for (int i = 0; i < length;) {
    // Every later glyph lies right of the destination: nothing more can show.
    if (pen >= destination.width) break;
    int px = static_cast<int>(pen);
    // Background coordinates are clamped into int range, and CellInside clips anything left
    // outside the picture.
    int bx = static_cast<int>(std::clamp<int64_t>(pen + background_x, INT32_MIN, INT32_MAX));
    int by = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(y) + background_y,
                                                  INT32_MIN, INT32_MAX));
    // Any byte outside 32 to 127, control bytes included, falls through to the two-byte path and
    // consumes the next byte as well.
    int advance = background != nullptr
                      ? DrawGlyph12(text + i, px, y, bx, by, destination, *background, colour)
                      : DrawGlyph12Ex(text + i, px, y, destination, colour);
    if (advance != 0) {
      pen += advance;
      ++i;
      continue;
    }
    // A two-byte code; past the given length the pair byte is the terminating NUL.
    char pair[2] = {text[i], i + 1 < length ? text[i + 1] : '\0'};
    if (background != nullptr) {
      DrawGlyph24(pair, px, y, bx, by, destination, *background, colour);
    } else {
      DrawGlyph24Ex(pair, px, y, destination, colour);
    }
    pen += kAdvance24;  // also for a missing glyph: a blank cell
    i += 2;
  }
  return 0;
}

int CDdrawText::DrawGlyphBuf(const char* ch, int x, int y, const SurfaceDesc& destination,
                             const SurfaceDesc& source, uint32_t colour) const {
  // Returns kMissing24 for an unknown code and 0 otherwise, drawn or not.
  const uint8_t* glyph = Glyph24(ch);
  if (glyph == nullptr) return kMissing24;
  if (!DescUsable(destination) || !DescUsable(source)) return 0;
  uint16_t lut[16];
  // Unlike GreyLut, the mix is done on 8-bit COLORREF channels before packing.
  for (int l = 0; l < 16; ++l) lut[l] = Color16(*this, BlendColorRef(kLightGrey, colour, l));
  CellSpan span = CellInside(24, x, y, destination);
  // Uncovered pixels copy the source pixel; where the source has none they are left alone.
  CellSpan src_span = CellInside(24, x, y, source);
  for (int r = span.r0; r < span.r1; ++r) {
    // A 24-wide cell, 12 bytes a row.
    const uint8_t* row = glyph + r * 12;
    for (int col = span.c0; col < span.c1; ++col) {
      int level = Level(row, col);
      uint16_t* out =
          DescPixelAt(destination, static_cast<int64_t>(x) + col, static_cast<int64_t>(y) + r);
      if (level != 0) {
        *out = lut[level];
      } else if (col >= src_span.c0 && col < src_span.c1 && r >= src_span.r0 && r < src_span.r1) {
        *out = *DescPixelAt(source, static_cast<int64_t>(x) + col, static_cast<int64_t>(y) + r);
      }
    }
  }
  return 0;
}

// Single-byte characters are not drawn; they only move the pen by 12, leaving the pixels under
// them as they were.
int CDdrawText::DrawStringToDesc(const char* text, int length, int x, int y,
                                 const SurfaceDesc& destination, const SurfaceDesc& source,
                                 uint32_t colour) {
  if (text == nullptr || !DescUsable(destination) || !DescUsable(source)) return 0;
  int64_t pen = x;
  for (int i = 0; i < length;) {
    if (pen >= destination.width) break;
    if (static_cast<uint8_t>(text[i]) & 0x80) {
      char pair[2] = {text[i], i + 1 < length ? text[i + 1] : '\0'};
      DrawGlyphBuf(pair, static_cast<int>(pen), y, destination, source, colour);
      pen += kAdvance24;
      i += 2;
    } else {
      pen += kAdvance12;
      ++i;
    }
  }
  return 0;
}

// --- Coverage of a line ---------------------------------------------------------------------

bool CDdrawText::LineCoverage(std::string_view big5, int& width, std::vector<uint8_t>& levels) const {
  // Builds a row-major map of width x kLineHeight levels for a Big5 line. It returns false when
  // any character lacks a glyph; then levels is left as it was and width holds only the cells
  // counted so far. Example: "A" followed by one two-byte character gives width 12 + 24 = 36, with
  // the wide cell starting at column 12.
  struct Cell {
    const uint8_t* glyph;
    int width;
  };
  std::vector<Cell> cells;
  width = 0;
  for (size_t i = 0; i < big5.size();) {
    const size_t bytes = Big5CharBytes(big5.data(), big5.size(), i);
    const auto first = static_cast<uint8_t>(big5[i]);
    const uint8_t* glyph = nullptr;
    if (bytes == 2) {
      glyph = Glyph24(big5.data() + i);
    } else if (first >= 32 && first <= 127) {
      glyph = Glyph12(first);
    }
    // A byte outside 32 to 127 that is not part of a two-byte character also fails here.
    if (glyph == nullptr) return false;
    const int cell_width = bytes == 2 ? kAdvance24 : kAdvance12;
    cells.push_back({glyph, cell_width});
    width += cell_width;
    i += bytes;
  }
  levels.assign(static_cast<size_t>(width) * kLineHeight, 0);
  int left = 0;
  for (const Cell& cell : cells) {
    for (int r = 0; r < kLineHeight; ++r) {
      const uint8_t* row = cell.glyph + r * (cell.width / 2);
      for (int c = 0; c < cell.width; ++c) {
        levels[static_cast<size_t>(r * width + left + c)] = static_cast<uint8_t>(Level(row, c));
      }
    }
    left += cell.width;
  }
  return true;
}

// --- Surface wrappers ------------------------------------------------------------------------

namespace {

// Holds the lock of one surface for a string draw.
class ScopedLock {
 public:
  // A failed lock is traced and treated as not held, so the destructor does not unlock it.
  explicit ScopedLock(platform::Surface* surface) : surface_(surface) {
    if (surface_ != nullptr && !surface_->Lock(desc_)) {
      DebugPrint("CDdrawText: surface lock failed\n");
      surface_ = nullptr;
    }
  }
  ~ScopedLock() {
    if (surface_ != nullptr) surface_->Unlock();
  }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

  bool ok() const { return surface_ != nullptr; }
  const SurfaceDesc& desc() const { return desc_; }

 private:
  platform::Surface* surface_;
  SurfaceDesc desc_;
};

}  // namespace

int CDdrawText::DrawTextToSurface(const char* text, int length, int x, int y, int background_x,
                                  int background_y, platform::Surface* destination,
                                  platform::Surface* background, ColorRef colour) {
  if (text == nullptr || destination == nullptr) return 0;
  ScopedLock dst(destination);
  if (!dst.ok()) return 0;
  if (background == nullptr) {
    return DrawTextToDesc(text, length, x, y, background_x, background_y, dst.desc(), nullptr,
                          colour);
  }
  // The destination is locked first and unlocked last, as the locks end in reverse order.
  ScopedLock bg(background);
  if (!bg.ok()) return 0;
  return DrawTextToDesc(text, length, x, y, background_x, background_y, dst.desc(), &bg.desc(),
                        colour);
}

int CDdrawText::DrawString(const char* text, int length, int x, int y,
                           platform::Surface* destination, platform::Surface* source,
                           ColorRef colour) {
  if (text == nullptr || destination == nullptr || source == nullptr) return 0;
  ScopedLock dst(destination);
  if (!dst.ok()) return 0;
  ScopedLock src(source);
  if (!src.ok()) return 0;
  return DrawStringToDesc(text, length, x, y, dst.desc(), src.desc(), colour);
}

// --- Loading ---------------------------------------------------------------------------------

int CDdrawText::LoadFont() {
  // Glyphs from an earlier load are dropped first; it returns 1 only when all three files pass
  // their checks.
  FreeFont();
  code_count_ = 0;
  codes_.fill(0);
  load_failure_.clear();

  platform::Files* files = seams_.files;
  std::vector<uint8_t> bytes;
  int64_t size = 0;
  // A damaged font draws nothing, or nothing where it should: the game would run without its
  // text. Such a font is refused with its cause, as a missing one is.
  const auto refuse = [this](const std::string& cause) {
    load_failure_ = cause;
    DebugPrint("CDdrawText::LoadFont %s\n", load_failure_.c_str());
    return 0;
  };
  const auto blank = [](const std::vector<uint8_t>& glyphs) {
    return std::all_of(glyphs.begin(), glyphs.end(), [](uint8_t b) { return b == 0; });
  };

  // The code table: kept to its fixed size.
  if (!ReadFontFile(files, "CHT.DAT", kCodeTableSize * sizeof(uint16_t), bytes, size,
                    load_failure_)) {
    return 0;
  }
  // The count comes from the full file size, not from the bytes kept.
  const int64_t file_codes = size / 2;
  if (file_codes == 0) return refuse("CHT.DAT holds no codes");
  if (size % 2 != 0) {
    return refuse("CHT.DAT is " + std::to_string(size) +
                  " bytes long, not a whole number of 2-byte codes");
  }
  if (file_codes > kCodeTableSize) {
    DebugPrint("CDdrawText::LoadFont CHT.DAT holds %lld codes, the first %d are kept\n",
               static_cast<long long>(file_codes), kCodeTableSize);
  }
  const uint32_t count = static_cast<uint32_t>(bytes.size() / 2);
  for (uint32_t i = 0; i < count; ++i) {
    // Codes are stored low byte first: the bytes 0x40 0xA4 give 0xA440, the code Glyph24 builds
    // from the pair 0xA4 0x40.
    codes_[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    // The look-up is a binary search: a code out of order hides every code after it.
    if (i > 0 && codes_[i] <= codes_[i - 1]) {
      codes_.fill(0);
      return refuse("CHT.DAT is not in ascending order (code " + std::to_string(i + 1) + " of " +
                    std::to_string(file_codes) + ")");
    }
  }
  // The count is set only once the whole table has passed, so a refused table finds nothing.
  code_count_ = count;

  // Glyph data past the last reachable glyph is never read, so none is kept.
  constexpr int64_t kGlyph12FileSize = int64_t{kGlyph12Count} * kGlyph12Bytes;
  if (!ReadFontFile(files, "ENG12.DAT", kGlyph12FileSize, glyph12_, size, load_failure_)) {
    return 0;
  }
  if (glyph12_.size() < kGlyph12Bytes) return refuse("ENG12.DAT holds no glyphs");
  // The narrow glyph file must hold exactly kGlyph12Count glyphs.
  if (size != kGlyph12FileSize) {
    glyph12_.clear();
    return refuse("ENG12.DAT is " + std::to_string(size) + " bytes long, not the " +
                  std::to_string(kGlyph12Count) + " glyphs of " +
                  std::to_string(kGlyph12FileSize) + " bytes");
  }
  if (blank(glyph12_)) {
    glyph12_.clear();
    return refuse("ENG12.DAT holds only blank glyphs");
  }
  // A failure after this point keeps the code table and the narrow glyphs; only the wide glyphs
  // are cleared.
  glyph12_loaded_ = true;

  // One glyph for each code of CHT.DAT, in the same order.
  if (!ReadFontFile(files, "CHT24.DAT", static_cast<size_t>(count) * kGlyph24Bytes, glyph24_, size,
                    load_failure_)) {
    return 0;
  }
  if (glyph24_.size() < kGlyph24Bytes) return refuse("CHT24.DAT holds no glyphs");
  // The file must hold one glyph for every code in CHT.DAT, including any code dropped past the
  // table's size, though only the first count glyphs are kept.
  if (size != file_codes * kGlyph24Bytes) {
    glyph24_.clear();
    return refuse("CHT24.DAT is " + std::to_string(size) + " bytes long, but the " +
                  std::to_string(file_codes) + " codes of CHT.DAT need " +
                  std::to_string(file_codes * kGlyph24Bytes) + " (" +
                  std::to_string(kGlyph24Bytes) + " bytes a glyph)");
  }
  if (blank(glyph24_)) {
    glyph24_.clear();
    return refuse("CHT24.DAT holds only blank glyphs");
  }
  glyph24_loaded_ = true;
  return 1;
}

// Releases the glyph memory; the code table is left as it is, and LoadFont clears it itself.
void CDdrawText::FreeFont() {
  glyph12_.clear();
  glyph12_.shrink_to_fit();
  glyph12_loaded_ = false;
  glyph24_.clear();
  glyph24_.shrink_to_fit();
  glyph24_loaded_ = false;
}
