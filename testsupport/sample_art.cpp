/*
 * Builds the sample install's art, sound and output files. UTF-8 text is decoded to code points
 * and converted to Big5. Glyphs cache per-character coverage cells. Canvases are 8-bit pictures
 * that gain palette entries through Colour and Ramp and are drawn on by palette index. OnOneTable
 * remaps several canvases onto one shared palette before the picture, animation and face file
 * writers pack them, while the direct-colour writer converts each canvas to RGB555 instead. Tones
 * are written as WAV bytes, and Out writes files under a root directory until the first failure,
 * after which every later call does nothing.
 */
#include "testsupport/sample_art.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "engine/gfx/text/text_big5.h"
#include "platform/wave_codec.h"
#include "testsupport/od_writer.h"
#include "testsupport/wav_writer.h"

namespace testsupport::sample {

namespace fs = std::filesystem;

// ---- Text ----

std::vector<uint32_t> CodePoints(const std::string& utf8) {
  std::vector<uint32_t> out;
  // Lead bytes select one to four bytes per character. A stray continuation byte or a lead of 0xF8
  // and above is skipped one byte at a time.
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    int extra = 0;
    uint32_t cp = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      ++i;
      continue;
    }
    // A sequence cut off by the end of the string stops decoding altogether. For example, with
    // "a\xE4\xB8" at i 1 with 2 extra bytes, 1 + 2 >= 3 breaks, so only 'a' is returned.
    if (i + static_cast<size_t>(extra) >= utf8.size()) break;
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<uint8_t>(utf8[i + static_cast<size_t>(k)]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // A sequence with a bad continuation byte is still consumed whole, but it yields no code
    // point.
    i += static_cast<size_t>(extra) + 1;
    if (ok) out.push_back(cp);
  }
  return out;
}

namespace {

// Encodes one code point by range, giving one to four bytes.
std::string Utf8Of(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return s;
}

}  // namespace

uint16_t Big5Code(uint32_t cp) {
  // A result that is not exactly two bytes, or no result at all, counts as "no code". Otherwise
  // the lead byte goes high, so bytes 0xA4, 0x40 give 0xA440.
  const std::optional<std::string> big5 = Big5FromUtf8(Utf8Of(cp));
  if (!big5 || big5->size() != 2) return 0;
  return static_cast<uint16_t>((static_cast<uint8_t>((*big5)[0]) << 8) |
                               static_cast<uint8_t>((*big5)[1]));
}

// Text that cannot be converted becomes the empty string.
std::string Big5(const std::string& utf8) { return Big5FromUtf8(utf8).value_or(""); }

// ---- Glyphs ----

const std::vector<uint8_t>& Glyphs::Of(uint32_t cp, int width) {
  // Entries are keyed by (code point, width) and never removed. The returned reference points into
  // a std::map, so it stays valid while later glyphs are added.
  const auto key = std::make_pair(cp, width);
  auto found = cache_.find(key);
  if (found != cache_.end()) return found->second;
  std::vector<uint8_t> levels;
  // Falls back to BoxGlyph when there is no rasteriser, when it reports failure, or when it
  // returns anything other than width x 24 levels.
  if (!raster_ || !raster_(cp, width, levels) || levels.size() != static_cast<size_t>(width) * 24) {
    levels = BoxGlyph(cp, width);
  }
  // Levels are clamped to 15, so the 0-15 range promised to callers holds whatever the rasteriser
  // returns.
  for (uint8_t& v : levels) v = std::min<uint8_t>(v, 15);
  return cache_.emplace(key, std::move(levels)).first->second;
}

// ---- Canvases ----

Canvas::Canvas(int w, int h, std::vector<SprRgb> colours)
    : w_(w),
      h_(h),
      pixels_(static_cast<size_t>(w) * static_cast<size_t>(h), 0),
      colours_(std::move(colours)) {
  // Index 0 must exist so that Colour and Lighten can start at 1 and Rgb555 can treat 0 as the
  // key. Every pixel starts at 0.
  if (colours_.empty()) colours_.push_back({0, 0, 0});
}

uint8_t Canvas::At(int x, int y) const {
  // Reading off the canvas gives 0, the key colour.
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
}

uint8_t Canvas::Colour(SprRgb c) {
  // The search starts at 1, so black that is asked for gets its own entry and is never confused
  // with the key.
  for (size_t i = 1; i < colours_.size(); ++i) {
    if (colours_[i].r == c.r && colours_[i].g == c.g && colours_[i].b == c.b) {
      return static_cast<uint8_t>(i);
    }
  }
  // At most 256 entries are allowed, so every index fits in uint8_t.
  if (colours_.size() >= 256) throw std::length_error("a canvas holds 256 colours");
  colours_.push_back(c);
  return static_cast<uint8_t>(colours_.size() - 1);
}

// Always appends, without reusing existing entries, and returns the index of the ramp's first
// colour.
uint8_t Canvas::Ramp(SprRgb a, SprRgb b, int steps) {
  if (colours_.size() + static_cast<size_t>(steps) > 256) {
    throw std::length_error("a canvas holds 256 colours");
  }
  const auto first = static_cast<uint8_t>(colours_.size());
  for (int i = 0; i < steps; ++i) {
    const auto mix = [&](uint8_t x, uint8_t y) {
      // Linear steps with integer division. From 0 to 31 in 4 steps gives 0, 10, 20, 31. With
      // steps 1 the divisor is 1 and only a is added.
      return static_cast<uint8_t>(x + (y - x) * i / std::max(steps - 1, 1));
    };
    colours_.push_back({mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)});
  }
  return first;
}

void Canvas::Put(int x, int y, uint8_t v) {
  // Drawing outside the canvas is silently clipped.
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  pixels_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)] = v;
}

void Canvas::Fill(uint8_t v) { std::fill(pixels_.begin(), pixels_.end(), v); }

// Half-open: it fills x0 <= x < x1 and y0 <= y < y1, clamped to the canvas. When x1 <= x0 it draws
// nothing.
void Canvas::Rect(int x0, int y0, int x1, int y1, uint8_t v) {
  for (int y = std::max(y0, 0); y < std::min(y1, h_); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, w_); ++x) Put(x, y, v);
  }
}

void Canvas::Frame(int x0, int y0, int x1, int y1, int t, uint8_t v) {
  // Four bands t thick lie inside the rectangle. The corners are painted twice.
  Rect(x0, y0, x1, y0 + t, v);
  Rect(x0, y1 - t, x1, y1, v);
  Rect(x0, y0, x0 + t, y1, v);
  Rect(x1 - t, y0, x1, y1, v);
}

void Canvas::Gradient(int y0, int y1, uint8_t first, int steps) {
  for (int y = y0; y < y1; ++y) {
    // Row band k = offset * steps / height. For rows 0-480 with 64 steps, rows 0-7 take colour 0,
    // row 8 takes colour 1 (8*64/480), and row 479 takes colour 63.
    const int k = (y - y0) * steps / std::max(y1 - y0, 1);
    Rect(0, y, w_, y + 1, static_cast<uint8_t>(first + k));
  }
}

void Canvas::Disc(int cx, int cy, int r, uint8_t v) { Ellipse(cx, cy, r, r, v); }

void Canvas::Ellipse(int cx, int cy, int rx, int ry, uint8_t v) {
  // A zero or negative radius draws nothing, so Disc(r 0) is empty. Otherwise the shape spans 2r+1
  // pixels.
  if (rx <= 0 || ry <= 0) return;
  for (int y = cy - ry; y <= cy + ry; ++y) {
    for (int x = cx - rx; x <= cx + rx; ++x) {
      const int64_t dx = x - cx;
      const int64_t dy = y - cy;
      // (dx/rx)^2 + (dy/ry)^2 <= 1 multiplied out into integers. The products are int64 so that
      // large radii do not overflow.
      if (dx * dx * ry * ry + dy * dy * rx * rx <= static_cast<int64_t>(rx) * rx * ry * ry) {
        Put(x, y, v);
      }
    }
  }
}

void Canvas::Line(int x0, int y0, int x1, int y1, int t, uint8_t v) {
  // One sample per pixel along the longer axis, with at least one step, so a zero-length line
  // still stamps its start point.
  const int steps = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
  const int r = t / 2;
  for (int i = 0; i <= steps; ++i) {
    const int x = x0 + (x1 - x0) * i / steps;
    const int y = y0 + (y1 - y0) * i / steps;
    // Each sample stamps a square of side max(t,1) starting t/2 up and left. With t 3 that covers
    // x-1..x+1; with an even t the square sits one pixel off centre.
    Rect(x - r, y - r, x - r + std::max(t, 1), y - r + std::max(t, 1), v);
  }
}

void Canvas::Polygon(const std::vector<std::pair<int, int>>& points, uint8_t v) {
  // Fewer than three points draw nothing.
  if (points.size() < 3) return;
  int top = points[0].second;
  int bottom = top;
  for (const auto& p : points) {
    top = std::min(top, p.second);
    bottom = std::max(bottom, p.second);
  }
  for (int y = std::max(top, 0); y <= std::min(bottom, h_ - 1); ++y) {
    // Each row is sampled at its pixel centre.
    const double cy = y + 0.5;
    std::vector<double> xs;
    for (size_t i = 0; i < points.size(); ++i) {
      const auto& a = points[i];
      const auto& b = points[(i + 1) % points.size()];
      // An edge counts only when its ends lie on opposite sides of cy. This skips horizontal
      // edges, avoids a shared vertex being counted twice, and keeps the division below from
      // dividing by zero.
      if ((a.second <= cy) == (b.second <= cy)) continue;
      xs.push_back(a.first + (cy - a.second) * (b.first - a.first) / (b.second - a.second));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      // Fills the pixels whose centres x+0.5 lie between each pair of crossings. Crossings 2.0 and
      // 5.0 give ceil(1.5)=2 to floor(4.5)=4, so pixels 2, 3 and 4 are filled.
      for (int x = static_cast<int>(std::ceil(xs[i] - 0.5));
           x <= static_cast<int>(std::floor(xs[i + 1] - 0.5)); ++x) {
        Put(x, y, v);
      }
    }
  }
}

void Canvas::Diamond(int cx, int cy, int rx, int ry, uint8_t v, int t) {
  // A thickness of 0 or less gives a filled shape through Polygon. Otherwise four Lines trace the
  // edges.
  if (t <= 0) {
    Polygon({{cx - rx, cy}, {cx, cy - ry}, {cx + rx, cy}, {cx, cy + ry}}, v);
    return;
  }
  Line(cx - rx, cy, cx, cy - ry, t, v);
  Line(cx, cy - ry, cx + rx, cy, t, v);
  Line(cx + rx, cy, cx, cy + ry, t, v);
  Line(cx, cy + ry, cx - rx, cy, t, v);
}

void Canvas::Lighten(int percent) {
  // Index 0 is left alone so the key stays black.
  for (size_t i = 1; i < colours_.size(); ++i) {
    SprRgb& c = colours_[i];
    const auto up = [percent](uint8_t v) {
      // Assumes 5-bit channels. A channel of 10 at 50% becomes 10 + 21*50/100 = 20, and 100%
      // reaches 31.
      return static_cast<uint8_t>(v + (31 - v) * percent / 100);
    };
    c = {up(c.r), up(c.g), up(c.b)};
  }
}

int Canvas::TextWidth(const std::string& utf8, int scale) {
  int w = 0;
  // Uses the same advance as Text: 12 for ASCII and 24 otherwise, times scale. Bytes that do not
  // decode add nothing.
  for (uint32_t cp : CodePoints(utf8)) w += (cp < 0x80 ? 12 : 24) * scale;
  return w;
}

void Canvas::Text(Glyphs& glyphs, int x, int y, const std::string& utf8, uint8_t v, int scale) {
  for (uint32_t cp : CodePoints(utf8)) {
    const int gw = cp < 0x80 ? 12 : 24;
    const std::vector<uint8_t>& levels = glyphs.Of(cp, gw);
    for (int row = 0; row < 24; ++row) {
      for (int col = 0; col < gw; ++col) {
        // Levels below 8 leave the canvas untouched, so there is no blending. Each ink pixel
        // becomes a scale x scale block.
        if (levels[static_cast<size_t>(row * gw + col)] < 8) continue;
        Rect(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, v);
      }
    }
    x += gw * scale;
  }
}

void Canvas::HalfText(Glyphs& glyphs, int x, int y, const std::string& utf8, uint8_t v) {
  for (uint32_t cp : CodePoints(utf8)) {
    const int gw = cp < 0x80 ? 12 : 24;
    const std::vector<uint8_t>& levels = glyphs.Of(cp, gw);
    for (int row = 0; row < 24; row += 2) {
      for (int col = 0; col < gw; col += 2) {
        int ink = 0;
        for (int k = 0; k < 4; ++k) {
          // Sums the 2x2 block at (row, col). The sum is at most 60.
          ink += levels[static_cast<size_t>((row + k / 2) * gw + col + k % 2)];
        }
        // Ink needs an average of 6 per pixel. Levels 15+15 (30) qualify, but 15+8 (23) does not.
        if (ink >= 24) Put(x + col / 2, y + row / 2, v);
      }
    }
    // Advances half a cell: 6 for ASCII and 12 otherwise.
    x += gw / 2;
  }
}

void Canvas::ShortText(Glyphs& glyphs, int x, int y, int h, const std::string& utf8, uint8_t v) {
  for (uint32_t cp : CodePoints(utf8)) {
    const int gw = cp < 0x80 ? 12 : 24;
    const std::vector<uint8_t>& levels = glyphs.Of(cp, gw);
    // The glyph's inked rows (most glyphs leave rows empty above and below) spread over h.
    int first = 24;
    int last = -1;
    for (int row = 0; row < 24; ++row) {
      for (int col = 0; col < gw; ++col) {
        if (levels[static_cast<size_t>(row * gw + col)] >= 8) {
          first = std::min(first, row);
          last = std::max(last, row);
        }
      }
    }
    // A glyph with no ink draws nothing but still advances x.
    if (last >= first) {
      const int rows = last - first + 1;
      for (int oy = 0; oy < h; ++oy) {
        // Output row oy ORs the source rows [from, to) of the inked band. With rows 4-19 (16 rows)
        // and h 8, row 0 reads rows 4-5. When h exceeds the band, `to` keeps at least one row, so
        // rows repeat.
        const int from = first + oy * rows / h;
        const int to = std::max(from + 1, first + (oy + 1) * rows / h);
        for (int col = 0; col < gw; ++col) {
          bool ink = false;
          for (int row = from; row < to && row <= last; ++row) {
            ink = ink || levels[static_cast<size_t>(row * gw + col)] >= 8;
          }
          if (ink) Put(x + col, y + oy, v);
        }
      }
    }
    x += gw;
  }
}

void Canvas::CentredText(Glyphs& glyphs, int y, const std::string& utf8, uint8_t v, int scale) {
  // Text wider than the canvas starts at a negative x and is clipped.
  Text(glyphs, (w_ - TextWidth(utf8, scale)) / 2, y, utf8, v, scale);
}

void Canvas::OutlinedText(Glyphs& glyphs, int x, int y, const std::string& utf8, uint8_t v,
                          uint8_t edge, int scale) {
  // The eight one-pixel offsets are drawn in `edge` first, so the fill drawn last covers them. The
  // outline stays one pixel at any scale.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx != 0 || dy != 0) Text(glyphs, x + dx, y + dy, utf8, edge, scale);
    }
  }
  Text(glyphs, x, y, utf8, v, scale);
}

SprImage Canvas::Image() const {
  // Packs only the pixel indexes; the file writers supply the colour table separately.
  return SprImage(static_cast<uint16_t>(w_), static_cast<uint16_t>(h_), kSprDepth8, 0,
                  Encode8Bit(pixels_));
}

std::vector<uint16_t> Canvas::Rgb555() const {
  constexpr uint16_t kKey = 0x03FF;  // cyan: the colour key once widened to 16 bits
  std::vector<uint16_t> out;
  out.reserve(pixels_.size());
  for (uint8_t v : pixels_) {
    // Colour 0, and any index past the table, becomes the key.
    if (v == 0 || v >= colours_.size()) {
      out.push_back(kKey);
      continue;
    }
    const SprRgb c = colours_[v];
    // Assumes 5-bit channels: red in bits 10-14, green in 5-9, blue in 0-4.
    auto word = static_cast<uint16_t>(c.r << 10 | c.g << 5 | c.b);
    // A drawn colour that packs to exactly the key gets one step less green, so it is not made
    // transparent.
    if (word == kKey) word = 0x03DF;  // a drawn cyan stays visible
    out.push_back(word);
  }
  return out;
}

Canvas Card(Glyphs& glyphs, SprRgb top, SprRgb bottom, const std::string& title,
            const std::string& line, int seed) {
  // The table holds key, white, ink, accent and then the 64-colour ramp: 68 entries, well within
  // 256.
  Canvas c(640, 480, {{0, 0, 0}});
  const uint8_t white = c.Colour(kWhite);
  const uint8_t ink = c.Colour(kInk);
  const uint8_t accent =
      c.Colour({static_cast<uint8_t>((seed * 7) % 32), 28, static_cast<uint8_t>((seed * 13) % 32)});
  const uint8_t ramp = c.Ramp(top, bottom, 64);
  c.Gradient(0, 480, ramp, 64);
  c.Disc(320, 200, 120, accent);
  // A smaller disc in the ramp's first colour leaves a 20-pixel accent ring.
  c.Disc(320, 200, 100, ramp);
  for (int k = 0; k < 8; ++k) {
    // Eight small discs spaced pi/4 apart on radius 150. The seed turns the whole ring.
    const double a = (seed + k) * 3.14159265358979 / 4;
    c.Disc(320 + static_cast<int>(std::lround(150 * std::cos(a))),
           200 + static_cast<int>(std::lround(150 * std::sin(a))), 12, accent);
  }
  c.Frame(16, 16, 624, 464, 4, white);
  // The title is 72 pixels high at scale 3. Drawn in ink 3 pixels below the white copy, it shows
  // as a shadow.
  c.CentredText(glyphs, 200 - 36, title, ink, 3);
  c.CentredText(glyphs, 200 - 39, title, white, 3);
  c.CentredText(glyphs, 380, line, white, 1);
  return c;
}

std::vector<SprRgb> LabelColours(SprRgb paper) {
  // The fixed order lets Label use literal indexes: 2 ink, 3 paper, 4 gold.
  return {{0, 0, 0}, kWhite, kInk, paper, {31, 24, 8}};
}

Canvas Label(Glyphs& glyphs, int w, int h, SprRgb paper, const std::string& text, int scale) {
  Canvas c(w, h, LabelColours(paper));
  c.Fill(3);
  c.Frame(0, 0, w, h, 2, 4);
  // Vertically centred: the text is 24*scale pixels high.
  c.CentredText(glyphs, (h - 24 * scale) / 2, text, 2, scale);
  return c;
}

namespace {

// Two thirds of each channel, truncated, so 31 becomes 20.
SprRgb Darker(SprRgb c) {
  return {static_cast<uint8_t>(c.r * 2 / 3), static_cast<uint8_t>(c.g * 2 / 3),
          static_cast<uint8_t>(c.b * 2 / 3)};
}

}  // namespace

void DrawFace(Canvas& c, int x, int y, int w, int h, const Look& look, int eyes, int mouth) {
  // Colours are added to the canvas's own table, or reused when present, so drawing may throw once
  // 256 entries are used.
  const uint8_t hair = c.Colour(look.hair);
  const uint8_t skin = c.Colour(look.skin);
  const uint8_t shade = c.Colour(Darker(look.skin));
  const uint8_t ink = c.Colour(kInk);
  const uint8_t white = c.Colour(kWhite);
  const uint8_t lips = c.Colour({26, 8, 8});
  const int cx = x + w / 2;
  // Hair behind, the face, a fringe on top.
  c.Ellipse(cx, y + h * 9 / 20, w * 9 / 20, h * 9 / 20, hair);
  // Sizes are in twentieths of the box. In FacePicture's 72 x 92 box the centre is x 40, the eyes
  // sit at x 30 and 50 on row 50, and er is 4.
  c.Ellipse(cx, y + h * 11 / 20, w * 7 / 20, h * 8 / 20, skin);
  c.Ellipse(cx, y + h * 11 / 20 + h / 40, w * 7 / 20, h * 8 / 20 - h / 40, skin);
  c.Rect(cx - w * 7 / 20, y + h * 3 / 20, cx + w * 7 / 20, y + h * 6 / 20, hair);
  c.Ellipse(cx, y + h * 3 / 20, w * 8 / 20, h * 3 / 20, hair);
  // Eyes: open discs with a white glint, a line when half or fully shut.
  const int ey = y + h * 10 / 20;
  const int ex = w * 3 / 20;
  const int er = std::max(2, w / 16);
  for (int side : {-1, 1}) {
    const int px = cx + side * ex;
    // An open eye is an ellipse 1.5 times taller than wide. Any eyes value other than 0 or 1 draws
    // the shut line.
    if (eyes == 0) {
      c.Ellipse(px, ey, er, er * 3 / 2, ink);
      c.Disc(px + er / 2, ey - er / 2, std::max(1, er / 3), white);
    } else if (eyes == 1) {
      c.Ellipse(px, ey + er / 2, er, std::max(1, er / 2), ink);
    } else {
      c.Line(px - er, ey + er / 2, px + er, ey + er / 2, std::max(1, er / 2), ink);
    }
  }
  // Cheeks and the mouth.
  c.Disc(cx - ex - er, ey + h * 3 / 20, std::max(1, er / 2), shade);
  c.Disc(cx + ex + er, ey + h * 3 / 20, std::max(1, er / 2), shade);
  const int my = y + h * 15 / 20;
  // Mouth 0 is a V of two lines. Any other value draws an open oval.
  if (mouth == 0) {
    c.Line(cx - w / 12, my, cx, my + h / 40, std::max(1, w / 40), lips);
    c.Line(cx, my + h / 40, cx + w / 12, my, std::max(1, w / 40), lips);
  } else {
    c.Ellipse(cx, my, w / 14, h / 30 + 1, lips);
  }
}

void DrawPerson(Canvas& c, int x, int y, int w, int h, const Look& look, bool back,
                bool arm_raised) {
  const uint8_t clothes = c.Colour(look.clothes);
  const uint8_t dark = c.Colour(Darker(look.clothes));
  const uint8_t skin = c.Colour(look.skin);
  const uint8_t hair = c.Colour(look.hair);
  const uint8_t ink = c.Colour(kInk);
  const int cx = x + w / 2;
  // The head takes the top fifth of the box. Legs, shoes, a trapezoid body and arms fill the rest,
  // drawn before the head.
  const int head = h / 5;
  // Legs, body, arms.
  c.Rect(cx - w / 5, y + h * 13 / 20, cx - w / 20, y + h - h / 20, dark);
  c.Rect(cx + w / 20, y + h * 13 / 20, cx + w / 5, y + h - h / 20, dark);
  c.Rect(cx - w / 4, y + h - h / 20, cx - w / 20, y + h, ink);
  c.Rect(cx + w / 20, y + h - h / 20, cx + w / 4, y + h, ink);
  c.Polygon({{cx - w / 4, y + head + h / 20},
             {cx + w / 4, y + head + h / 20},
             {cx + w * 3 / 10, y + h * 14 / 20},
             {cx - w * 3 / 10, y + h * 14 / 20}},
            clothes);
  const int arm = std::max(2, w / 8);
  c.Line(cx - w / 4, y + head + h / 12, cx - w * 2 / 5, y + h * 11 / 20, arm, clothes);
  c.Disc(cx - w * 2 / 5, y + h * 11 / 20, arm / 2 + 1, skin);
  // Only the right arm can be raised. Its hand disc then sits at half the head height.
  if (arm_raised) {
    c.Line(cx + w / 4, y + head + h / 12, cx + w * 2 / 5, y + head / 2, arm, clothes);
    c.Disc(cx + w * 2 / 5, y + head / 2, arm / 2 + 1, skin);
  } else {
    c.Line(cx + w / 4, y + head + h / 12, cx + w * 2 / 5, y + h * 11 / 20, arm, clothes);
    c.Disc(cx + w * 2 / 5, y + h * 11 / 20, arm / 2 + 1, skin);
  }
  // The head: from behind all hair, from the front a face.
  if (back) {
    c.Ellipse(cx, y + head * 6 / 10, w * 3 / 10, head * 6 / 10, hair);
  } else {
    // The face box is 6/10 of the width and 6/5 of the head height, drawn with open eyes and a
    // smile.
    DrawFace(c, cx - w * 3 / 10, y, w * 6 / 10, head * 6 / 5, look);
  }
}

// ---- Files of canvases ----

OneTable OnOneTable(const std::vector<Canvas>& pictures) {
  // The 1x1 canvas is used only for its Colour lookup, which merges equal colours across all
  // pictures. A combined palette over 256 colours throws length_error.
  Canvas table(1, 1, {{0, 0, 0}});
  OneTable out;
  for (const Canvas& p : pictures) {
    Canvas mapped(p.width(), p.height(), {});
    // Each source index maps to its shared index. Index 0 stays 0, so the key survives remapping.
    std::vector<uint8_t> to(p.colours().size(), 0);
    for (size_t v = 1; v < p.colours().size(); ++v) to[v] = table.Colour(p.colours()[v]);
    for (int y = 0; y < p.height(); ++y) {
      for (int x = 0; x < p.width(); ++x) mapped.Put(x, y, to[p.At(x, y)]);
    }
    out.images.push_back(mapped.Image());
  }
  out.colours = table.colours();
  return out;
}

Canvas FacePicture(const Look& look) {
  Canvas face(80, 160, {{0, 0, 0}});
  // The background covers every pixel, so no key pixel remains.
  face.Rect(0, 0, 80, 96, face.Colour({20, 24, 30}));
  DrawFace(face, 4, 4, 72, 92, look, 0, 0);
  for (int band = 1; band <= 2; ++band) {
    // Each eye band is a whole face drawn with eyes 1 (half shut) or 2 (shut). Only its rows 32-63
    // are copied, to rows 96-127 and then 128-159.
    Canvas eyes(80, 96, {{0, 0, 0}});
    eyes.Rect(0, 0, 80, 96, eyes.Colour({20, 24, 30}));
    DrawFace(eyes, 4, 4, 72, 92, look, band, 0);
    // Rows 32-63 of that face into the band, in the face's own colours.
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 80; ++x) {
        // Each copied pixel is looked up by colour in the face's table, adding the entry when it
        // is new.
        face.Put(x, 96 + (band - 1) * 32 + y, face.Colour(eyes.colours()[eyes.At(x, 32 + y)]));
      }
    }
  }
  return face;
}

std::vector<uint8_t> FaceFileOf(const std::vector<Look>& looks,
                                const std::vector<std::pair<uint16_t, uint16_t>>& records) {
  std::vector<Canvas> images;
  // Image i is the face of looks[i], so each record's image number indexes looks.
  for (const Look& look : looks) images.push_back(FacePicture(look));
  const OneTable shared = OnOneTable(images);
  std::vector<SprRecord> table;
  for (const auto& [index, image] : records) {
    // Each record stores the index at offset 0, the image at 2, and the constant 32 at 6.
    table.push_back(SprRecord().U16(0, index).U16(2, image).U16(6, 32));
  }
  SprFileWriter writer;
  writer.Add(1, ColourPart(shared.colours));
  writer.Add(2, ImagePart(shared.images));
  writer.Add(10, RecordPart(table));
  return writer.Build();
}

std::vector<uint8_t> PictureOf(const Canvas& c) { return PictureFile(c.colours(), {c.Image()}); }

std::vector<uint8_t> PicturesOf(const std::vector<Canvas>& cs) {
  std::vector<SprImage> images;
  for (const Canvas& c : cs) images.push_back(c.Image());
  // Every image is written with the first canvas's table.
  return PictureFile(cs.front().colours(), images);
}

std::vector<uint8_t> FramesFileWith(const std::vector<Canvas>& frames,
                                    const std::vector<std::pair<int, int>>& offsets,
                                    const std::vector<std::vector<SprFrameSpec>>& animations) {
  const OneTable shared = OnOneTable(frames);
  std::vector<std::vector<SprUnitEntry>> units;
  for (size_t i = 0; i < frames.size(); ++i) {
    // Frames past the end of offsets sit at (0, 0). Each unit is one box covering its image at the
    // canvas's full size.
    const std::pair<int, int> at = i < offsets.size() ? offsets[i] : std::make_pair(0, 0);
    units.push_back({BoxEntry(
        static_cast<uint16_t>(i), static_cast<int16_t>(at.first), static_cast<int16_t>(at.second),
        static_cast<int16_t>(frames[i].width()), static_cast<int16_t>(frames[i].height()))});
  }
  return AnimationFile(shared.colours, shared.images, units, animations);
}

std::vector<uint8_t> AnimationsOf(const std::vector<Canvas>& cs, uint16_t ticks,
                                  const std::vector<std::pair<int, int>>& places) {
  std::vector<std::vector<SprFrameSpec>> animations;
  // Animation n is a single frame spec {n, ticks}.
  for (size_t n = 0; n < cs.size(); ++n) animations.push_back({{static_cast<uint16_t>(n), ticks}});
  return FramesFileWith(cs, places, animations);
}

std::vector<uint8_t> DirectPicturesOf(const std::vector<Canvas>& cs) {
  std::vector<SprImage> frames;
  for (const Canvas& c : cs) {
    // Each canvas is converted with its own colours, so no shared table is needed.
    frames.push_back(MgDirectFrame(static_cast<uint16_t>(c.width()),
                                   static_cast<uint16_t>(c.height()), c.Rgb555()));
  }
  return MgDirectSpr(frames);
}

// ---- Sounds ----

std::vector<int16_t> Notes(const std::vector<double>& hz, uint32_t rate, uint32_t each,
                           int16_t amplitude) {
  std::vector<int16_t> out;
  for (double f : hz) {
    // One-channel tone of `each` samples.
    std::vector<int16_t> tone = Tone(1, rate, each, f, amplitude);
    // A short fade at both ends, so the notes do not click.
    for (uint32_t i = 0; i < each && i < 200; ++i) {
      tone[i] = static_cast<int16_t>(tone[i] * static_cast<int>(i) / 200);
      tone[each - 1 - i] = static_cast<int16_t>(tone[each - 1 - i] * static_cast<int>(i) / 200);
    }
    out.insert(out.end(), tone.begin(), tone.end());
  }
  return out;
}

std::vector<uint8_t> SampleVoice(int n, int frames) {
  const uint32_t rate = 22050;
  std::vector<double> hz;
  // Each note lasts rate/10 samples, or 6 sixtieths of a second, so frames/6 notes last about
  // `frames` sixtieths. Fewer than 6 frames gives no notes. With n 0 and 30 frames the notes are
  // 220, 340, 260, 380, 300 Hz.
  for (int k = 0; k < frames / 6; ++k) hz.push_back(220.0 + 40.0 * ((k * (n + 3)) % 5));
  return PcmWav(1, rate, 16, Notes(hz, rate, rate / 10, 6000)).Bytes();
}

std::vector<uint8_t> SampleTune(const std::vector<double>& hz, uint32_t note_samples) {
  const uint32_t rate = 22050;
  const std::vector<int16_t> samples = Notes(hz, rate, note_samples, 9000);
  // Tries MS ADPCM first and falls back to 16-bit PCM when EncodedWav gives nothing.
  std::optional<WavFile> music = EncodedWav(platform::kWaveFormatMsAdpcm, 1, rate, samples, 512);
  if (!music) music = PcmWav(1, rate, 16, samples);
  music->loop_point = 0;
  music->loop_in_size = false;
  return music->Bytes();
}

// ---- Files ----

void Out::Write(const std::string& rel, const std::vector<uint8_t>& bytes) {
  // Does nothing once an earlier step has failed.
  if (!ok_) return;
  const fs::path path = root_ / rel;
  std::error_code ec;
  // The directory error is ignored: a missing directory makes the open fail, which the stream
  // check below reports.
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The check after close catches open, write and flush failures alike.
  if (!out) Fail("cannot write " + path.string());
}

void Out::Fail(const std::string& why) {
  // Only the first message is stored, since ok_ is true only until the first failure. A null
  // error_ just skips storing it.
  if (ok_ && error_ != nullptr) *error_ = why;
  ok_ = false;
}

void Out::SetTime(const std::string& rel, int64_t seconds) {
  if (!ok_) return;
  std::error_code ec;
  // Seconds since the epoch are converted to system_clock, then to the file clock through
  // from_sys.
  const auto since = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(seconds));
  fs::last_write_time(root_ / rel, fs::file_time_type::clock::from_sys(since), ec);
  if (ec) Fail("cannot set the time of " + rel);
}

}  // namespace testsupport::sample
