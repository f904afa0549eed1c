/*
 * The minigame layer's drawing: 16-bit surface blits between surface slots (plain, keyed,
 * mirrored, scaled, quad-mapped, shadowed and blended), and the per-frame scene walk that draws
 * each layer's tile map and objects and the two freeze pictures. Each blit clips against the
 * shared screen clip and its destination surface, and locks every distinct surface it touches only
 * for the copy. A blit returns 0 when a slot has no surface, a surface is lost or a lock fails,
 * and 1 otherwise, including when clipping leaves nothing to draw. mg_draw walks the layers onto
 * the current target, which DrawLayers switches per layer and per object and mg_draw restores
 * afterwards. The freeze, shake, switch and tile-map calls only set state in the minigame context,
 * and later draws read it.
 */
#include "minigames/framework/minigame_draw.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/core/debug_trace.h"
#include "engine/gfx/pixels/blend_blit.h"
#include "engine/gfx/pixels/quad_raster.h"
#include "minigames/framework/minigame_framework.h"
#include "minigames/framework/minigame_object.h"
#include "minigames/framework/minigame_picture.h"
#include "minigames/framework/minigame_surface.h"
#include "minigames/minigame_context.h"
#include "platform/surface.h"

using platform::Surface;
using platform::SurfaceLock;

namespace {

// All 16 bits set; mg_draw fills whole frames with it while white_flash counts down.
constexpr uint16_t kWhite = 65535;
// The image-flag bit that Keyed tests, making DrawImage and DrawDepth skip pixels that hold the
// colour key.
constexpr uint32_t kImageKeyed = 2;
// The image-flag bit that makes DrawObject treat the object as carrying kObjHalfAlpha, drawing it
// as a blend at level 128.
constexpr uint32_t kImageHalf = 4;
// The largest count DrawTime shows: 359999 / 3600 is 99 minutes, 3599 / 60 is 59 seconds and 59 *
// 100 / 60 is 98 hundredths, so the minutes never need more than two digits.
constexpr int32_t kMaxTime = 359999;

// Right and bottom are exclusive. When the rectangles do not overlap, the result is left inverted
// (right <= left or bottom <= top) and is not normalised; Empty detects it.
Rect Intersect(Rect a, const Rect &b) {
  a.left = std::max(a.left, b.left);
  a.top = std::max(a.top, b.top);
  a.right = std::min(a.right, b.right);
  a.bottom = std::min(a.bottom, b.bottom);
  return a;
}

// Covers both zero-sized rectangles and the inverted result of a non-overlapping Intersect.
bool Empty(const Rect &r) { return r.right <= r.left || r.bottom <= r.top; }

// A rectangle from a position and a size, computed in 64 bits and kept inside
// int32.
Rect SizedRect(int64_t x, int64_t y, int64_t w, int64_t h) {
  // The sum x + w is formed in 64 bits before clamping to ±2^30. So x = 2^31 - 1 with w = 10 gives
  // a right edge of 2^30, not a wrapped negative value.
  auto c = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -(1 << 30), 1 << 30));
  };
  // A negative size counts as zero: (10, 10, -5, 4) gives {10, 10, 10, 14}, which Empty treats as
  // empty.
  return Rect{c(x), c(y), c(x + std::max<int64_t>(w, 0)), c(y + std::max<int64_t>(h, 0))};
}

// Null when mg_slot knows no such slot or the slot holds no surface; every blit returns 0 on null.
Surface *SlotSurface(int32_t slot) {
  MgSurfaceSlot *s = mg_slot(slot);
  return s != nullptr ? s->surface : nullptr;
}

Rect Bounds(const Surface *s) { return Rect{0, 0, s->width(), s->height()}; }

// The destination area of a blit: the drawing clip and the destination surface.
Rect DestClip(const Surface *d) { return Intersect(Minigame().screen.clip, Bounds(d)); }

// Division rounded towards minus infinity, unlike C++ truncation: FloorDiv(-7, 2) is -4, where -7
// / 2 is -3. The tile map relies on it so negative scroll positions step evenly across tile edges.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}
// For a positive divisor the result lies in [0, b): FloorMod(-7, 2) = -7 - (-4 * 2) = 1.
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Scoped lock of a surface. It accepts a null surface; ok() reports whether Lock succeeded, and
// the destructor unlocks only then, so every early return after construction releases the lock.
// Copying is deleted so that one lock is never released twice.
class Locked {
 public:
  explicit Locked(Surface *surface) : surface_(surface) {
    ok_ = surface_ != nullptr && surface_->Lock(lock_);
  }
  ~Locked() {
    if (ok_) surface_->Unlock();
  }
  Locked(const Locked &) = delete;
  Locked &operator=(const Locked &) = delete;
  bool ok() const { return ok_; }
  const SurfaceLock &lock() const { return lock_; }
  // The pitch is in bytes, so the byte offset is computed before the cast to 16-bit pixels. y is
  // not checked against the height; callers pass clipped rows.
  uint16_t *Row(int32_t y) const {
    return reinterpret_cast<uint16_t *>(lock_.bits + static_cast<ptrdiff_t>(y) * lock_.pitch);
  }

 private:
  Surface *surface_;
  SurfaceLock lock_;
  bool ok_ = false;
};

// One row of a one-to-one copy that leaves out the source pixels holding the colour key. Its
// own function, so that the fuzz build leaves its per-pixel comparisons untraced.
void KeyedRowCopy(uint16_t *out, const uint16_t *in, int32_t n, uint16_t key) {
  for (int32_t i = 0; i < n; ++i) {
    // Only non-key pixels are written. With key 0x1234 and input {0x1234, 7}, out[0] keeps its old
    // value and out[1] becomes 7.
    if (in[i] != key) out[i] = in[i];
  }
}

// A row of a scaled or mirrored copy: destination columns [x0, x1) of a rectangle at `left`,
// `dw` wide, from a source rectangle at `s_left`, `sw` wide. Only source columns [col_lo,
// col_hi) can be read; a destination pixel whose source column lies outside them, or (keyed)
// holds the colour key, keeps its pixel.
struct ScaledRow {
  int32_t x0, x1;
  int64_t left, dw, s_left, sw;
  bool mirror_x;
  // For a separate source surface this range is the whole surface width. For a copy onto itself it
  // is the columns of the saved rectangle.
  int64_t col_lo, col_hi;
  bool keyed;
  uint16_t key;
};

// `in` is source column col_lo of the row. Its own function, as KeyedRowCopy.
void ScaledRowCopy(const ScaledRow &r, uint16_t *out, const uint16_t *in) {
  for (int32_t x = r.x0; x < r.x1; ++x) {
    // Nearest sample by scaling and truncating: dw = 4, sw = 2 sends destination offsets 0, 1, 2,
    // 3 to source offsets 0, 0, 1, 1. After clipping, x >= left, so the offset is never negative
    // and truncation equals flooring.
    int64_t sx = (x - r.left) * r.sw / r.dw;
    // When mirrored, destination offset 0 reads the last source column, s_left + sw - 1.
    sx = r.mirror_x ? r.s_left + r.sw - 1 - sx : r.s_left + sx;
    if (sx < r.col_lo || sx >= r.col_hi) continue;
    // `in` starts at col_lo, so the source column is rebased before indexing.
    const uint16_t p = in[sx - r.col_lo];
    if (r.keyed && p == r.key) continue;
    out[x] = p;
  }
}

// The rows of a stretch copy: destination rows [top, bottom) of a rectangle at `d_top`, `dh`
// high, from a source rectangle at `s_top`, `sh` high (mirrored when asked); only source rows
// [row_lo, row_hi) can be read, `src` holding row row_lo's column row.col_lo. A plain copy (one
// to one, not mirrored) copies each row from source column `plain_sx`, the others go pixel by
// pixel (ScaledRowCopy). Its own function, as KeyedRowCopy: a large copy's rows are many.
struct StretchRows {
  uint8_t *dst;
  int32_t dst_pitch;  // bytes
  int32_t top, bottom;
  int64_t d_top, dh, s_top, sh;
  bool mirror_y;
  int64_t row_lo, row_hi;
  const uint16_t *src;
  int64_t src_pitch;  // in pixels
  bool plain;
  int64_t plain_sx;
  ScaledRow row;
};

void CopyStretchRows(const StretchRows &r) {
  const ScaledRow &row = r.row;
  // A plain copy reads every row from the same column.
  if (r.plain && (r.plain_sx < row.col_lo || r.plain_sx >= row.col_hi)) return;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const int64_t j = y - r.d_top;
    // Rows use the same nearest-sample mapping as columns: dh = 3, sh = 6 sends destination rows
    // 0, 1, 2 to source rows 0, 2, 4.
    int64_t sy = j * r.sh / r.dh;
    sy = r.mirror_y ? r.s_top + r.sh - 1 - sy : r.s_top + sy;
    // A destination row whose source row cannot be read keeps its pixels.
    if (sy < r.row_lo || sy >= r.row_hi) continue;
    // Source column col_lo of row sy.
    const uint16_t *in_row = r.src + (sy - r.row_lo) * r.src_pitch;
    uint16_t *out = reinterpret_cast<uint16_t *>(r.dst + static_cast<ptrdiff_t>(y) * r.dst_pitch);
    if (!r.plain) {
      ScaledRowCopy(row, out, in_row);
      continue;
    }
    // In a plain copy, columns advance one for one, so the row is n consecutive source pixels
    // starting at plain_sx.
    const uint16_t *in = in_row + (r.plain_sx - row.col_lo);
    const int32_t n = row.x1 - row.x0;
    if (!row.keyed) {
      // n pixels of 2 bytes each.
      std::memcpy(out + row.x0, in, static_cast<size_t>(n) * 2);
    } else {
      KeyedRowCopy(out + row.x0, in, n, row.key);
    }
  }
}

// The copy behind draw, keyed, mirrored, scaled and copy rectangle: destination
// rectangle d from source rectangle s (both right and bottom exclusive).
int StretchBlit(int32_t dst, const Rect &d, int32_t src, const Rect &s, bool keyed, int mirror) {
  Surface *ds = SlotSurface(dst);
  Surface *ss = SlotSurface(src);
  if (ds == nullptr || ss == nullptr) return 0;
  // Computed in 64 bits because a SizedRect can span up to 2^31, which does not fit int32.
  const int64_t dw = int64_t{d.right} - d.left, dh = int64_t{d.bottom} - d.top;
  const int64_t sw = int64_t{s.right} - s.left, sh = int64_t{s.bottom} - s.top;
  // An empty rectangle on either side draws nothing but still reports success, as does a rectangle
  // that clipping removes below.
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return 1;
  Rect c = Intersect(d, DestClip(ds));
  // Only an unmirrored one-to-one copy takes the row memcpy path. Any size change or mirror bit
  // goes pixel by pixel.
  const bool plain = dw == sw && dh == sh && mirror == 0;
  if (plain) {
    // One to one: the source surface clips the destination directly.
    c = Intersect(c, Rect{d.left - s.left, d.top - s.top, d.left - s.left + ss->width(),
                          d.top - s.top + ss->height()});
  }
  if (Empty(c)) return 1;
  // Lost surfaces are checked after the clip, so a fully clipped blit onto a lost surface still
  // returns 1.
  if (ds->IsLost() || ss->IsLost()) return 0;
  // The destination is locked first. For a copy onto itself this single lock also serves as the
  // source.
  Locked dl(ds);
  if (!dl.ok()) return 0;
  const uint16_t key = mg_color_key();
  // A copy of a surface onto itself reads a copy of the source rectangle.
  std::vector<uint16_t> own;
  const uint16_t *src_bits = nullptr;
  int64_t src_pitch = 0;  // in pixels
  int64_t src_x0 = 0, src_y0 = 0;
  const int32_t sw_px = ss->width(), sh_px = ss->height();
  std::optional<Locked> sl;
  // When source and destination are one surface, the source rectangle (clipped to the surface) is
  // saved before any write. Overlapping rectangles therefore read the old pixels, and only one
  // lock is taken.
  if (ss == ds) {
    const Rect sr = Intersect(s, Bounds(ss));
    if (Empty(sr)) return 1;
    own.resize(static_cast<size_t>(sr.right - sr.left) * static_cast<size_t>(sr.bottom - sr.top));
    for (int32_t y = sr.top; y < sr.bottom; ++y) {
      std::memcpy(&own[static_cast<size_t>(y - sr.top) * static_cast<size_t>(sr.right - sr.left)],
                  dl.Row(y) + sr.left, static_cast<size_t>(sr.right - sr.left) * 2);
    }
    src_bits = own.data();
    src_pitch = sr.right - sr.left;
    src_x0 = sr.left;
    src_y0 = sr.top;
  } else {
    // A separate source takes its own lock, which is released when sl leaves scope after the copy.
    sl.emplace(ss);
    if (!sl->ok()) return 0;
    src_bits = sl->Row(0);
    // The lock pitch is in bytes; halving it gives pixels.
    src_pitch = sl->lock().pitch / 2;
  }
  // The source pixels that can be read: the whole surface (src_x0 and src_y0 are 0), or the copy
  // held of a copy onto itself.
  const int64_t col_hi = ss == ds ? src_x0 + src_pitch : sw_px;
  // The saved rectangle's height is its pixel count over its width. For a 30 x 20 rectangle, 600 /
  // 30 gives row_hi = src_y0 + 20.
  const int64_t row_hi =
      ss == ds ? src_y0 + static_cast<int64_t>(own.size()) / src_pitch : int64_t{sh_px};
  // plain_sx is the source column under the clip's left edge. With s.left = 5, d.left = 100 and
  // c.left = 110 it is 15. Copies that are not plain ignore it.
  CopyStretchRows({.dst = dl.lock().bits,
                   .dst_pitch = dl.lock().pitch,
                   .top = c.top,
                   .bottom = c.bottom,
                   .d_top = d.top,
                   .dh = dh,
                   .s_top = s.top,
                   .sh = sh,
                   .mirror_y = (mirror & mg::kMirrorY) != 0,
                   .row_lo = src_y0,
                   .row_hi = row_hi,
                   .src = src_bits,
                   .src_pitch = src_pitch,
                   .plain = plain,
                   .plain_sx = s.left + (c.left - d.left),
                   .row = ScaledRow{c.left, c.right, d.left, dw, s.left, sw,
                                    (mirror & mg::kMirrorX) != 0, src_x0, col_hi, keyed, key}});
  return 1;
}

// Uses the slot's recorded width and height as the source rectangle and stretches it to w x h at
// (x, y) on the current target.
int WholeSlot(int32_t x, int32_t y, int32_t w, int32_t h, int32_t slot, bool keyed, int mirror) {
  const MgSurfaceSlot *s = mg_slot(slot);
  if (s == nullptr || s->surface == nullptr) return 0;
  return StretchBlit(mg_get_target(), SizedRect(x, y, w, h), slot, Rect{0, 0, s->width, s->height},
                     keyed, mirror);
}

// Gives 0 when there is no slot or no surface, so DrawNumber and DrawTime take no room for a
// missing digit picture.
int SlotWidth(int32_t slot) {
  const MgSurfaceSlot *s = mg_slot(slot);
  return s != nullptr && s->surface != nullptr ? s->width : 0;
}
int SlotHeight(int32_t slot) {
  const MgSurfaceSlot *s = mg_slot(slot);
  return s != nullptr && s->surface != nullptr ? s->height : 0;
}

// An od image slot's flags (0 outside 0-511).
uint32_t ImageFlags(int32_t slot) {
  // Slots outside the image range are rejected before indexing the images array.
  if (slot < 0 || slot >= mg::kImageSlotCount) return 0;
  return Minigame().images[static_cast<size_t>(slot)].flags;
}
bool Keyed(int32_t slot) { return (ImageFlags(slot) & kImageKeyed) != 0; }

// An image slot 0-511 drawn at (x, y) with its key rule and mirror bits.
void DrawImage(int32_t slot, int64_t x, int64_t y, int mirror) {
  // Out-of-range slots, including the -1 that DigitSlot returns, draw nothing.
  if (slot < 0 || slot >= mg::kImageSlotCount) return;
  // Positions are clamped to ±2^30 before narrowing to int32, so distant 64-bit positions do not
  // wrap onto the screen.
  WholeSlot(static_cast<int32_t>(std::clamp<int64_t>(x, -(1 << 30), 1 << 30)),
            static_cast<int32_t>(std::clamp<int64_t>(y, -(1 << 30), 1 << 30)), SlotWidth(slot),
            SlotHeight(slot), slot, Keyed(slot), mirror);
}

}  // namespace

// ---- Blits ----

int mg_blit(int32_t x, int32_t y, int32_t slot) {
  // The whole slot at its natural size on the current target: unkeyed and unmirrored.
  return WholeSlot(x, y, SlotWidth(slot), SlotHeight(slot), slot, false, 0);
}

// As mg_blit, but pixels that hold the colour key are left out.
int mg_blit_key(int32_t x, int32_t y, int32_t slot) {
  return WholeSlot(x, y, SlotWidth(slot), SlotHeight(slot), slot, true, 0);
}

// The mirror argument is masked to the two mirror bits; any other bits have no effect.
int mg_blit_mirror(int32_t x, int32_t y, int32_t slot, int mirror, bool keyed) {
  return WholeSlot(x, y, SlotWidth(slot), SlotHeight(slot), slot, keyed,
                   mirror & (mg::kMirrorX | mg::kMirrorY));
}

// Stretches the whole slot to width x height. A negative size becomes empty in SizedRect, draws
// nothing and returns 1.
int mg_blit_scaled(int32_t x, int32_t y, int32_t width, int32_t height, int32_t slot, bool keyed) {
  return WholeSlot(x, y, width, height, slot, keyed, 0);
}

int mg_copy_rect(int32_t dst, int32_t x, int32_t y, int32_t src, int32_t sx, int32_t sy,
                 int32_t width, int32_t height, bool keyed) {
  // Source and destination rectangles have the same size and no mirror, so this always takes the
  // plain path. A copy within one slot works on a saved copy of the source.
  return StretchBlit(dst, SizedRect(x, y, width, height), src, SizedRect(sx, sy, width, height),
                     keyed, 0);
}

// Maps the slot's whole picture onto the quad. Corners 0 to 3 receive the source's top-left,
// top-right, bottom-right and bottom-left corners.
int mg_quad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
            int32_t y3, int32_t slot) {
  Surface *ds = SlotSurface(mg_get_target());
  Surface *ss = SlotSurface(slot);
  if (ds == nullptr || ss == nullptr) return 0;
  const Rect c = DestClip(ds);
  // Drawing a surface onto itself is skipped but reported as done.
  if (Empty(c) || ss == ds) return 1;
  if (ds->IsLost() || ss->IsLost()) return 0;
  Locked dl(ds);
  Locked sl(ss);
  if (!dl.ok() || !sl.ok()) return 0;
  // The rasterizer clips to the picture it is given: hand it the clip's part of
  // the target.
  const int32_t w = ss->width() - 1, h = ss->height() - 1;
  // Vertices are rebased to the clip's origin: with a clip left edge of 16 and x0 = 20, the
  // rasterizer sees 4.
  const Quad quad{
      QuadVertex{x0 - c.left, y0 - c.top, 0, 0}, QuadVertex{x1 - c.left, y1 - c.top, w, 0},
      QuadVertex{x2 - c.left, y2 - c.top, w, h}, QuadVertex{x3 - c.left, y3 - c.top, 0, h}};
  BlitTransform16B(dl.Row(c.top) + c.left, dl.lock().pitch, c.right - c.left, c.bottom - c.top,
                   quad, sl.lock().bits, sl.lock().pitch, ss->width(), ss->height());
  return 1;
}

// Draws onto the named slot, not the current target, within the screen clip.
int mg_fill_pixel(int32_t dst, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint16_t pixel) {
  Surface *d = SlotSurface(dst);
  if (d == nullptr) return 0;
  const Rect r = Intersect(SizedRect(x, y, width, height), DestClip(d));
  if (Empty(r)) return 1;
  if (d->IsLost()) return 0;
  Locked dl(d);
  if (!dl.ok()) return 0;
  for (int32_t row = r.top; row < r.bottom; ++row) {
    std::fill(dl.Row(row) + r.left, dl.Row(row) + r.right, pixel);
  }
  return 1;
}

// Places the source at (x, y) on the current target at its natural size. BlitShadow16 receives the
// source offset r.left - x, r.top - y of the clipped part, together with the layout bits.
int mg_fill_blit(int32_t x, int32_t y, int32_t slot) {
  Surface *d = SlotSurface(mg_get_target());
  Surface *s = SlotSurface(slot);
  if (d == nullptr || s == nullptr) return 0;
  Rect r = Intersect(SizedRect(x, y, s->width(), s->height()), DestClip(d));
  // Filling a surface from itself is skipped but reported as done.
  if (Empty(r) || s == d) return 1;
  if (d->IsLost() || s->IsLost()) return 0;
  Locked dl(d);
  Locked sl(s);
  if (!dl.ok() || !sl.ok()) return 0;
  BlitShadow16(dl.lock().bits, dl.lock().pitch, r.left, r.top, r.right - r.left, r.bottom - r.top,
               sl.lock().bits, sl.lock().pitch, r.left - x, r.top - y, mg_layout_bits());
  return 1;
}

// Writes BlitBright16B's combination of the two sources at `level` into the destination rectangle.
int mg_blend(int32_t dst, int32_t x, int32_t y, int32_t width, int32_t height, int32_t src1,
             int32_t x1, int32_t y1, int32_t src2, int32_t x2, int32_t y2, int32_t level) {
  Surface *d = SlotSurface(dst);
  Surface *a = SlotSurface(src1);
  Surface *b = SlotSurface(src2);
  if (d == nullptr || a == nullptr || b == nullptr) return 0;
  Rect r = Intersect(SizedRect(x, y, width, height), DestClip(d));
  // Each further cut keeps a source window inside its surface. Destination x + k reads source 1 at
  // x1 + k, so only destination columns x - x1 up to x - x1 + width of source 1 qualify.
  r = Intersect(r, SizedRect(int64_t{x} - x1, int64_t{y} - y1, a->width(), a->height()));
  r = Intersect(r, SizedRect(int64_t{x} - x2, int64_t{y} - y2, b->width(), b->height()));
  if (Empty(r)) return 1;
  if (d->IsLost() || a->IsLost() || b->IsLost()) return 0;
  // One lock per distinct surface.
  Locked dl(d);
  // al is made only when a differs from d, and bl only when b differs from both, so no surface is
  // locked twice.
  std::optional<Locked> al, bl;
  if (a != d) al.emplace(a);
  if (b != d && b != a) bl.emplace(b);
  if (!dl.ok() || (al && !al->ok()) || (bl && !bl->ok())) return 0;
  // Each source uses whichever lock already covers its surface.
  const SurfaceLock &ak = a == d ? dl.lock() : al->lock();
  const SurfaceLock &bk = b == d ? dl.lock() : (b == a ? ak : bl->lock());
  BlitBright16B(dl.lock().bits, dl.lock().pitch, r.left, r.top, r.right - r.left, r.bottom - r.top,
                ak.bits, ak.pitch, x1 + (r.left - x), y1 + (r.top - y), bk.bits, bk.pitch,
                x2 + (r.left - x), y2 + (r.top - y), level, mg_layout_bits());
  return 1;
}

// ---- Scene ----

namespace {

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -(1 << 30), 1 << 30));
}

// The drawing walk's state for one frame.
struct DrawWalk {
  MinigameContext &m;
  int32_t surface;  // the frame's surface
  int32_t target;   // where the current layer draws
};

// Indexes the object table without a range check; callers pass indices from the object links.
MgObject &ObjectAt(int32_t o) { return Minigame().objects[static_cast<size_t>(o)]; }

// Slot base + n when it is an image slot, else -1 (nothing drawn, no room
// taken).
int32_t DigitSlot(int32_t base, int32_t n) {
  // The sum is formed in 64 bits so a base near the int32 limit cannot wrap. A sum past the last
  // image slot gives -1, which draws nothing and has width 0.
  const int64_t slot = int64_t{base} + n;
  return slot >= 0 && slot < mg::kImageSlotCount ? static_cast<int32_t>(slot) : -1;
}
int32_t DigitWidth(int32_t slot) { return slot < 0 ? 0 : SlotWidth(slot); }

// Number display: `digits` digits of the value from base + 0-9, the minus sign
// base + 12.
void DrawNumber(const MgObject &obj, int64_t x, int64_t y) {
  // The object's image is the digit 0 picture; digits n use base + n.
  const int32_t base = obj.image;
  const bool zeros = (obj.flags & mg::kObjNumberZeros) != 0;
  const bool left = (obj.flags & mg::kObjNumberLeft) != 0;
  const bool negative = obj.value < 0;
  // Negating in unsigned arithmetic also covers the most negative value, whose magnitude has no
  // signed form.
  const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(int64_t{obj.value})
                                      : static_cast<uint64_t>(obj.value);
  // At most 20 places, enough for any 64-bit magnitude.
  int32_t count = std::clamp<int32_t>(obj.digits, 1, 20);
  const int32_t minus = DigitSlot(base, 12);
  // With zero padding, the minus sign takes the leftmost place: 4 digits of -7 draw the minus sign
  // and then 007.
  if (zeros && negative) {
    DrawImage(minus, x, y, 0);
    if (!left) x += DigitWidth(minus);
    count = std::max<int32_t>(count - 1, 1);
  }
  bool started = false;
  // i walks the places from 10^(count-1) down to the units.
  for (int32_t i = count - 1; i >= 0; --i) {
    uint64_t p = 1;
    // p stops growing once it passes the magnitude, so it never goes beyond ten times the
    // magnitude.
    for (int32_t k = 0; k < i && p <= magnitude; ++k) p *= 10;
    // p > magnitude before reaching 10^i: the digit is a leading zero.
    uint64_t digit = 0;
    // The digit is computed only when 10^i is within the magnitude, or at the units place. For 42
    // with 4 places, i = 3 and i = 2 give 0, then 4 and 2.
    if (p <= magnitude || i == 0) {
      uint64_t q = magnitude;
      for (int32_t k = 0; k < i; ++k) q /= 10;
      digit = q % 10;
    }
    if (!zeros && !started && digit == 0 && i > 0) {
      // When right-aligned, each suppressed leading zero still takes a digit-0 width, so the last
      // digit stays in place. When left-aligned, x does not move and the first digit drawn starts
      // at x.
      if (!left) x += DigitWidth(DigitSlot(base, 0));
      continue;
    }
    const int32_t slot = DigitSlot(base, static_cast<int32_t>(digit));
    // Without zero padding, the minus sign is drawn once, immediately to the left of the first
    // digit drawn.
    if (!zeros && !started && negative) DrawImage(minus, x - DigitWidth(minus), y, 0);
    started = true;
    DrawImage(slot, x, y, 0);
    x += DigitWidth(slot);
  }
}

// Time display: minutes, seconds and hundredths of a count of 60 Hz steps, in
// fields two digit widths wide with the separators base + 13 and base + 14.
void DrawTime(const MgObject &obj, int64_t x, int64_t y) {
  const int32_t base = obj.image;
  const int32_t v = std::clamp<int32_t>(obj.value, 0, kMaxTime);
  // For v = 3725: minutes 3725 / 3600 = 1, seconds 125 / 60 = 2, hundredths 5 * 100 / 60 = 8.
  const int32_t minutes = v / 3600, seconds = v % 3600 / 60, hundredths = v % 60 * 100 / 60;
  const int32_t w = DigitWidth(DigitSlot(base, 0));
  // A field always advances two digit widths, so later fields keep their columns. The tens digit
  // appears only when asked for or when n >= 10, and the units digit only when asked for.
  auto field = [&](int32_t n, bool tens_always, bool units) {
    if (tens_always || n >= 10) DrawImage(DigitSlot(base, n / 10), x, y, 0);
    if (units) DrawImage(DigitSlot(base, n % 10), x + w, y, 0);
    x += 2 * w;
  };
  const int32_t sep1 = DigitSlot(base, 13), sep2 = DigitSlot(base, 14);
  // Zero minutes leave the minutes field and the first separator blank but keep their room.
  // Seconds drop a leading zero; hundredths always show two digits.
  field(minutes, false, minutes != 0);
  if (minutes != 0) DrawImage(sep1, x, y, 0);
  x += DigitWidth(sep1);
  field(seconds, false, true);
  DrawImage(sep2, x, y, 0);
  x += DigitWidth(sep2);
  field(hundredths, true, true);
}

// Keeps the divisor at 1 or more. Layer 256 gives natural size and 128 doubles the picture.
int32_t DepthLayer(int32_t layer) { return std::max<int32_t>(layer, 1); }

// The image scaled by 256 / layer, centred on its natural rectangle at (x, y).
void DrawDepth(int32_t slot, int64_t x, int64_t y, int32_t layer) {
  if (slot < 0 || slot >= mg::kImageSlotCount) return;
  const int64_t w = SlotWidth(slot), h = SlotHeight(slot);
  // For w = 64 at layer 512, dw = 32 and the picture moves (64 - 32) / 2 = 16 right, so it stays
  // centred.
  const int64_t dw = w * 256 / DepthLayer(layer), dh = h * 256 / DepthLayer(layer);
  const Rect d = SizedRect(x + (w - dw) / 2, y + (h - dh) / 2, dw, dh);
  StretchBlit(mg_get_target(), d, slot,
              Rect{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)}, Keyed(slot), 0);
}

// Rotated quad by the first non-zero angle (turn, tilt, spin); all 0: the plain
// image.
void DrawRotated(const MgObject &obj, int32_t slot, int64_t x, int64_t y) {
  // A slot without a surface has width 0 and is skipped.
  if (slot < 0 || slot >= mg::kImageSlotCount || SlotWidth(slot) == 0) return;
  // Half sizes: by default the pivot is the picture's centre.
  const int64_t w = SlotWidth(slot) / 2, h = SlotHeight(slot) / 2;
  // Only the low 8 bits of each angle count, and the first non-zero angle in the order turn, tilt,
  // spin wins. Products with mg_cos and mg_sin are divided by 65536.
  const int32_t turn = obj.turn & 0xFF, tilt = obj.tilt & 0xFF, spin = obj.spin & 0xFF;
  if (turn == 0 && tilt == 0 && spin == 0) {
    DrawImage(slot, x, y, 0);
    return;
  }
  const bool edge = (obj.flags & mg::kObjEdgePivot) != 0;
  // Corner offsets from the pivot (top left, top right, bottom right, bottom
  // left).
  int64_t px = x + w, py = y + h;
  std::array<int64_t, 8> c{};
  // Turn narrows the picture to 2 * half wide and shears its left and right edges vertically by
  // skew, 3/8 of w times the sine. With the edge pivot, the left edge stays at x.
  if (turn != 0) {
    const int64_t cs = mg_cos(turn), sn = mg_sin(turn);
    const int64_t half = w * cs / 65536, skew = 3 * w * sn / 65536 / 8;
    if (edge) {
      px = x;
      c = {0, -h - skew, 2 * half, -h + skew, 2 * half, h - skew, 0, h + skew};
    } else {
      c = {-half, -h - skew, half, -h + skew, half, h - skew, -half, h + skew};
    }
  } else if (tilt != 0) {
    const int64_t cs = mg_cos(tilt), sn = mg_sin(tilt);
    const int64_t half = h * cs / 65536, skew = 3 * h * sn / 65536 / 8;
    if (edge) {
      py = y + 2 * h;
      c = {-w - skew, -2 * half, w + skew, -2 * half, w - skew, 0, -w + skew, 0};
    } else {
      c = {-w - skew, -half, w + skew, -half, w - skew, half, -w + skew, half};
    }
  } else {
    const int64_t cs = mg_cos(spin), sn = mg_sin(spin);
    const int64_t corners[8] = {-w, -h, w, -h, w, h, -w, h};
    for (int i = 0; i < 4; ++i) {
      const int64_t cx = corners[2 * i], cy = corners[2 * i + 1];
      c[static_cast<size_t>(2 * i)] = (cx * cs - cy * sn) / 65536;
      c[static_cast<size_t>(2 * i + 1)] = (cx * sn + cy * cs) / 65536;
    }
  }
  // Depth scaling shrinks or grows the corner offsets about the pivot by 256 / layer.
  if ((obj.flags & mg::kObjDepthScale) != 0) {
    for (int64_t &v : c) v = v * 256 / DepthLayer(obj.layer);
  }
  // Corners are passed in mg_quad's order (top left, top right, bottom right, bottom left) onto
  // the current target.
  mg_quad(Clamp32(px + c[0]), Clamp32(py + c[1]), Clamp32(px + c[2]), Clamp32(py + c[3]),
          Clamp32(px + c[4]), Clamp32(py + c[5]), Clamp32(px + c[6]), Clamp32(py + c[7]), slot);
}

// Mirror bits of the blit from an object's (0x8000, 0x10000) or a frame's
// (0x1000, 0x2000).
int ObjectMirror(uint32_t flags) {
  return ((flags & mg::kObjMirrorX) != 0 ? mg::kMirrorX : 0) |
         ((flags & mg::kObjMirrorY) != 0 ? mg::kMirrorY : 0);
}
int FrameMirror(int32_t bits) {
  return ((bits & mg::kFrameMirrorX) != 0 ? mg::kMirrorX : 0) |
         ((bits & mg::kFrameMirrorY) != 0 ? mg::kMirrorY : 0);
}

// A little-endian 16-bit word of the loaded od buffer; the caller checks that it lies within
// od.size.
uint16_t OdWord(uint32_t at) {
  const MgOdFile &od = Minigame().od;
  return static_cast<uint16_t>(od.buffer[at] | od.buffer[at + 1] << 8);
}

// The plain image, the composite frame's further parts, then the overlay.
void DrawPlain(const MgObject &obj, const MgObject &src, int64_t x, int64_t y) {
  // The object's and the frame's mirror bits are XORed, so a mirrored object showing a mirrored
  // frame draws unmirrored.
  DrawImage(src.image, x + src.frame_x, y + src.frame_y,
            ObjectMirror(obj.flags) ^ FrameMirror(src.frame_mirror));
  const MgOdFile &od = Minigame().od;
  // Part k is 6 bytes at parts + 6k, starting at k = 1: the word of bits, then signed x and y
  // offsets. A parts value of 0 means there are no further parts.
  for (int32_t k = 1; k <= src.extra_parts && src.parts != 0; ++k) {
    const uint64_t at = uint64_t{src.parts} + 6u * static_cast<uint64_t>(k);
    // Stops at the first part that would run past the end of the od data.
    if (at + 6 > od.size) break;
    const uint16_t bits = OdWord(static_cast<uint32_t>(at));
    const int16_t px = static_cast<int16_t>(OdWord(static_cast<uint32_t>(at + 2)));
    const int16_t py = static_cast<int16_t>(OdWord(static_cast<uint32_t>(at + 4)));
    // The low 12 bits choose the image slot, and the same word supplies the mirror bits. Offsets
    // are relative to the object's position, not its frame.
    DrawImage(bits & 0xFFF, x + px, y + py, FrameMirror(bits));
  }
}

// The overlay object is drawn at its own x, y relative to the drawing object. The depth form
// scales it by the drawing object's layer.
void DrawOverlay(const MgObject &obj, int64_t x, int64_t y, bool depth) {
  const int32_t ov = mg_obj_overlay_of(obj);
  if (ov == 0) return;
  const MgObject &o = ObjectAt(ov);
  if (depth) {
    DrawDepth(o.image, x + o.x, y + o.y, obj.layer);
  } else {
    DrawImage(o.image, x + o.x, y + o.y, 0);
  }
}

void DrawObject(int32_t o) {
  MinigameContext &m = Minigame();
  MgObject &obj = ObjectAt(o);
  const MgObject *src = &obj;
  int64_t x = obj.x, y = obj.y;
  // A linked object takes its position from the linked object plus the link offset, and draws that
  // object's image and frame. A link of 0 keeps its own.
  if ((obj.flags & mg::kObjLinked) != 0) {
    if (const int32_t l = mg_obj_linked_of(obj); l != 0) {
      src = &ObjectAt(l);
      x = int64_t{src->x} + obj.link_x;
      y = int64_t{src->y} + obj.link_y;
    }
  }
  int64_t parent_x = 0, parent_y = 0;
  // The parent is that of src, which is the linked object when there is one.
  if (const int32_t p = mg_obj_parent_of(*src); p != 0) {
    parent_x = ObjectAt(p).x;
    parent_y = ObjectAt(p).y;
  }
  x += parent_x;
  // Shake moves objects vertically only.
  y += parent_y + m.draw.shake_offset;
  const Rect saved_clip = m.screen.clip;
  // The object's clip is in its parent's coordinates and can only narrow the current clip.
  // Whichever branch draws, the clip is restored below.
  if ((obj.flags & mg::kObjClip) != 0) {
    const Rect own{Clamp32(obj.clip_left + parent_x), Clamp32(obj.clip_top + parent_y),
                   Clamp32(obj.clip_right + parent_x), Clamp32(obj.clip_bottom + parent_y)};
    m.screen.clip = Intersect(saved_clip, own);
  }
  const int32_t image = src->image;
  uint32_t f = obj.flags;
  if ((ImageFlags(image) & kImageHalf) != 0) f |= mg::kObjHalfAlpha;
  const int64_t fx = x + src->frame_x, fy = y + src->frame_y;
  // The first flag that matches wins, in this order: number, time, rotate, depth, half, linked,
  // scene picture, face, pointer, then plain.
  if ((f & mg::kObjNumber) != 0) {
    DrawNumber(obj, fx, fy);
  } else if ((f & mg::kObjTime) != 0) {
    DrawTime(obj, fx, fy);
  } else if ((f & mg::kObjRotate) != 0) {
    DrawRotated(obj, image, fx, fy);
  } else if ((f & mg::kObjDepthScale) != 0) {
    DrawDepth(image, fx, fy, obj.layer);
    DrawOverlay(obj, x, y, true);
  } else if ((f & mg::kObjHalfAlpha) != 0) {
    if (image >= 0 && image < mg::kImageSlotCount) {
      const int32_t t = mg_get_target();
      // The destination and first source are both the current target at the same place, and the
      // second source is the image from 0, 0, at level 128. The image is mixed into what is
      // already drawn.
      mg_blend(t, Clamp32(fx), Clamp32(fy), SlotWidth(image), SlotHeight(image), t, Clamp32(fx),
               Clamp32(fy), image, 0, 0, 128);
    }
  } else if ((f & mg::kObjLinked) != 0) {
    if (image >= 0 && image < mg::kImageSlotCount) mg_fill_blit(Clamp32(fx), Clamp32(fy), image);
  } else if ((f & mg::kObjScenePicture) != 0) {
    // Scene pictures are drawn at x, y; the frame offsets do not apply.
    mg_draw_nc(mg_get_target(), x, y);
  } else if ((f & mg::kObjSceneFace) != 0) {
    mg_draw_face(mg_get_target(), x, y);
  } else if ((f & mg::kObjPointer) != 0) {
    // The pointer follows the mouse plus the frame offset and ignores the object's position.
    DrawImage(image, int64_t{m.input.mouse_x} + src->frame_x,
              int64_t{m.input.mouse_y} + src->frame_y, 0);
  } else {
    DrawPlain(obj, *src, x, y);
    DrawOverlay(obj, x, y, false);
  }
  m.screen.clip = saved_clip;
  // The recorded size follows the image only while its surface exists; otherwise the previous size
  // is kept.
  if (image >= 0 && image < mg::kImageSlotCount && mg_surf_exists(image) != 0) {
    obj.width = SlotWidth(image);
    obj.height = SlotHeight(image);
  }
}

// One pass of the tile map: the cells of the front (bit 15) or the back.
void DrawMapPass(bool front) {
  const MinigameContext &m = Minigame();
  const MgTileMap &t = m.draw.map;
  if (t.cells == nullptr) return;
  // The left edge of the first column, which lies between -tile_w and -1. For tile_w 16, stride 20
  // and scroll_x 5: (320 + 5) mod 16 = 5, so x0 = -11.
  const int64_t x0 = FloorMod(int64_t{t.stride} * t.tile_w + t.scroll_x, t.tile_w) - t.tile_w;
  const int64_t col0 = t.scroll_x / t.tile_w + int64_t{t.wrap_cols} - 1;
  int64_t y = FloorMod(int64_t{t.start_row} * t.tile_h + t.scroll_y, t.tile_h) - t.tile_h +
              m.draw.shake_offset;
  // Row numbers fall as y grows: the top screen row has the highest number and each row below is
  // one less, wrapped by wrap_rows.
  int64_t row = kScreenHeight / t.tile_h + int64_t{t.wrap_rows} + t.scroll_y / t.tile_h;
  for (; y < kScreenHeight; y += t.tile_h) {
    const int64_t map_row = FloorMod(row, t.wrap_rows);
    --row;
    int64_t col = col0;
    for (int64_t x = x0; x < kScreenWidth; x += t.tile_w, ++col) {
      const int64_t index = FloorMod(col, t.wrap_cols) + map_row * t.stride;
      // Indices outside the cell span are skipped.
      if (index < 0 || static_cast<uint64_t>(index) >= t.cell_count) continue;
      const uint16_t cell = t.cells[index];
      // Bit 15 selects the pass; a low byte of 0 is empty, and a low byte of n draws slot base +
      // n.
      if (((cell & 0x8000) != 0) != front || (cell & 0xFF) == 0) continue;
      DrawImage(DigitSlot(t.base, cell & 0xFF), x, y, 0);
    }
  }
}

// Darkens a captured freeze picture to its level (0: black).
void DarkenFreeze(int32_t slot, int32_t level) {
  // The clip is widened to the full screen so the whole picture darkens, then restored. A level of
  // 256 or more leaves the picture unchanged.
  const Rect saved = Minigame().screen.clip;
  Minigame().screen.clip = Rect{0, 0, kScreenWidth, kScreenHeight};
  if (level <= 0) {
    mg_fill_pixel(slot, 0, 0, kScreenWidth, kScreenHeight, 0);
  } else if (level < 256) {
    mg_bright(slot, 0, 0, kScreenWidth, kScreenHeight, slot, 0, 0, level);
  }
  Minigame().screen.clip = saved;
}

// The target a layer starts with: an object's target surface field switches it
// for itself and the rest of its layer; a field naming no surface draws them
// nowhere.
int32_t ObjectTarget(const MgObject &obj, int32_t current) {
  // 0 keeps the current target. A field naming no surface gives -1, which later objects of the
  // layer inherit until one names a surface.
  if (obj.target_surface == 0) return current;
  if (mg_obj_surface_of(obj) == 0 || mg_surf_exists(obj.target_surface) == 0) return -1;
  return obj.target_surface;
}

void DrawLayers(int32_t surface) {
  MinigameContext &m = Minigame();
  MgFreeze &a = m.freeze_a;
  MgFreeze &b = m.freeze_b;
  // A capturing A takes precedence; B captures from the top only when A does not.
  bool a_capturing = a.state == mg::kFreezeCapture && mg_surf_exists(mg::kSlotFreezeA) != 0;
  bool b_capturing = false;
  int32_t target = surface;
  if (a_capturing) {
    target = mg::kSlotFreezeA;
  } else if (b.state == mg::kFreezeCapture && mg_surf_exists(mg::kSlotFreezeB) != 0) {
    b_capturing = true;
    target = mg::kSlotFreezeB;
  }
  const MgTileMap &map = m.draw.map;
  // Layers are walked from the highest index down, so lower-numbered layers are drawn last, on
  // top.
  for (int32_t layer = mg::kLayerCount - 1; layer >= 0; --layer) {
    // Once a freeze is frozen, its layer and every layer above it are no longer drawn; its picture
    // stands in for them.
    const bool behind_a = a.state == mg::kFreezeFrozen && layer >= a.layer;
    const bool behind_b = b.state == mg::kFreezeFrozen && layer >= b.layer;
    if (!behind_a && !behind_b) {
      mg_set_target(target);
      // The back pass comes before the front pass, and both come before the layer's objects.
      if (map.cells != nullptr && layer == map.back_layer) DrawMapPass(false);
      if (map.cells != nullptr && layer == map.front_layer) DrawMapPass(true);
      int32_t layer_target = target;
      // Follows the layer's link chain until a link of 0 or an out-of-range index. layer_target
      // carries from one object to the next.
      for (int32_t o = m.layer_heads[static_cast<size_t>(layer)]; o > 0 && o < mg::kObjectCount;
           o = ObjectAt(o).link) {
        layer_target = ObjectTarget(ObjectAt(o), layer_target);
        mg_set_target(layer_target);
        DrawObject(o);
      }
    }
    // After A's layer has drawn, the capture ends: it is darkened and marked frozen. The target
    // moves to B's surface when B captures at or below this layer, else back to the frame's
    // surface.
    if (layer == a.layer) {
      if (a_capturing) {
        a_capturing = false;
        DarkenFreeze(mg::kSlotFreezeA, a.level);
        a.state = mg::kFreezeFrozen;
        // B captures from A's layer on: A's picture goes into B's.
        if (b.state == mg::kFreezeCapture && b.layer <= layer &&
            mg_surf_exists(mg::kSlotFreezeB) != 0) {
          b_capturing = true;
          target = mg::kSlotFreezeB;
        } else {
          target = surface;
        }
      }
      // The frozen A picture is drawn at its offset, unless a frozen B already covers this layer.
      if (a.state == mg::kFreezeFrozen && !behind_b) {
        mg_set_target(target);
        mg_blit(a.offset_x, a.offset_y, mg::kSlotFreezeA);
      }
    }
    if (layer == b.layer) {
      if (b_capturing) {
        b_capturing = false;
        DarkenFreeze(mg::kSlotFreezeB, b.level);
        b.state = mg::kFreezeFrozen;
        target = surface;
      }
      // B's picture goes onto the frame's surface once B is frozen.
      if (b.state == mg::kFreezeFrozen) {
        mg_set_target(target);
        mg_blit(b.offset_x, b.offset_y, mg::kSlotFreezeB);
      }
    }
  }
}

int MakeFreeze(MgFreeze &f, int32_t slot, int32_t level, int32_t layer) {
  // A lost surface is freed and remade; an existing one is kept as it is.
  if (mg_surf_lost(slot) != 0) mg_surf_free(slot);
  if (mg_surf_exists(slot) == 0 && mg_surf_create(slot, kScreenWidth, kScreenHeight, 0) == 0) {
    return 0;
  }
  // The level is held to 0 to 256. Setting the state to capture makes the next mg_draw capture the
  // layers down to `layer`.
  f.level = std::clamp<int32_t>(level, 0, 256);
  f.layer = layer;
  f.state = mg::kFreezeCapture;
  return 1;
}

int FreeFreeze(MgFreeze &f, int32_t slot) {
  mg_surf_free(slot);
  f = MgFreeze{};
  return 1;
}

}  // namespace

void mg_draw(int32_t surface) {
  MinigameContext &m = Minigame();
  MgFramework &fw = m.fw;
  // Each call uses up one flash frame, and the white fill replaces the scene.
  if (fw.white_flash > 0) {
    --fw.white_flash;
    mg_fill_pixel(surface, 0, 0, kScreenWidth, kScreenHeight, kWhite);
    return;
  }
  // While cross_fade is below 256 and both snapshots exist, the frame is their blend at that
  // level, negative levels counting as 0. mg_snapshot sets 256, which ends the fade.
  if (fw.cross_fade < 256 && mg_surf_exists(mg::kSlotSnapshotA) != 0 &&
      mg_surf_exists(mg::kSlotSnapshotB) != 0) {
    mg_blend(surface, 0, 0, kScreenWidth, kScreenHeight, mg::kSlotSnapshotA, 0, 0,
             mg::kSlotSnapshotB, 0, 0, std::max(fw.cross_fade, 0));
    return;
  }
  // Saved because DrawLayers moves the target per layer and per object.
  const int32_t saved_target = mg_get_target();
  if (fw.clear_to_black != 0) mg_fill_pixel(surface, 0, 0, kScreenWidth, kScreenHeight, 0);
  DrawLayers(surface);
  mg_set_target(saved_target);
  // Black bands 16 pixels high at the top and bottom, drawn over everything.
  if (fw.letterbox != 0) {
    mg_fill_pixel(surface, 0, 0, kScreenWidth, 16, 0);
    mg_fill_pixel(surface, 0, kScreenHeight - 16, kScreenWidth, 16, 0);
  }
}

int mg_freeze_a(int32_t level, int32_t layer) {
  return MakeFreeze(Minigame().freeze_a, mg::kSlotFreezeA, level, layer);
}
int mg_freeze_a_off() { return FreeFreeze(Minigame().freeze_a, mg::kSlotFreezeA); }

// Resets B's offset; mg_freeze_b_offset has to come after it.
int mg_freeze_b(int32_t level, int32_t layer) {
  MgFreeze &b = Minigame().freeze_b;
  b.offset_x = 0;
  b.offset_y = 0;
  return MakeFreeze(b, mg::kSlotFreezeB, level, layer);
}
int mg_freeze_b_offset(int32_t x, int32_t y) {
  MgFreeze &b = Minigame().freeze_b;
  b.offset_x = x;
  b.offset_y = y;
  return 1;
}
int mg_freeze_b_off() { return FreeFreeze(Minigame().freeze_b, mg::kSlotFreezeB); }

// Both surfaces are freed before either is remade. Each freeze that is not off captures again at
// its level and layer, and B keeps its offset.
void mg_freezes_remake() {
  MinigameContext &m = Minigame();
  // New surfaces: nothing of the old picture stays where the new capture draws
  // nothing.
  if (m.freeze_a.state != mg::kFreezeOff) mg_surf_free(mg::kSlotFreezeA);
  if (m.freeze_b.state != mg::kFreezeOff) mg_surf_free(mg::kSlotFreezeB);
  if (m.freeze_a.state != mg::kFreezeOff) mg_freeze_a(m.freeze_a.level, m.freeze_a.layer);
  if (m.freeze_b.state != mg::kFreezeOff) {
    const int32_t x = m.freeze_b.offset_x, y = m.freeze_b.offset_y;
    mg_freeze_b(m.freeze_b.level, m.freeze_b.layer);
    mg_freeze_b_offset(x, y);
  }
}

int mg_snapshot(int n) {
  if (n != 0 && n != 1) return 0;
  MgFramework &fw = Minigame().fw;
  // Set before drawing, so the mg_draw below draws the scene instead of a blend.
  fw.cross_fade = 256;
  // n = 0 picks snapshot A and n = 1 the slot after it.
  const int32_t slot = mg::kSlotSnapshotA + n;
  if (mg_surf_exists(slot) == 0 && mg_surf_create(slot, kScreenWidth, kScreenHeight, 1) == 0) {
    return 0;
  }
  mg_obj_update();
  mg_draw(slot);
  return 1;
}

int mg_snapshots_free() {
  mg_surf_free(mg::kSlotSnapshotA);
  mg_surf_free(mg::kSlotSnapshotB);
  return 1;
}

int mg_crossfade(int32_t level) {
  Minigame().fw.cross_fade = level;
  return 1;
}

// ---- Switches and shake ----

int mg_shake(int32_t n) {
  // Negative counts become 0.
  Minigame().draw.shake = std::max<int32_t>(n, 0);
  return 1;
}

void mg_shake_step() {
  MgDrawState &d = Minigame().draw;
  d.shake = std::max<int32_t>(d.shake - 1, 0);
  // The offset alternates sign as it shrinks: from shake 5, the steps give 4, -3, 2, -1, then 0.
  d.shake_offset = (d.shake & 1) != 0 ? -d.shake : d.shake;
}

int32_t mg_shake_offset() { return Minigame().draw.shake_offset; }

int mg_clear(int on) {
  Minigame().fw.clear_to_black = on;
  return 1;
}
int mg_letterbox(int on) {
  Minigame().fw.letterbox = on;
  return 1;
}
int mg_flash(int32_t frames) {
  Minigame().fw.white_flash = frames;
  return 1;
}

// ---- Tile map ----

int mg_map_open(std::span<const uint16_t> cells, int32_t base, int32_t tile_w, int32_t tile_h,
                int32_t stride, int32_t start_row, int32_t wrap_cols, int32_t wrap_rows) {
  MgTileMap &t = Minigame().draw.map;
  // The old map is cleared first, so a refused open leaves no map. Only the span's pointer is
  // kept, so the cell buffer has to outlive the open map.
  t = MgTileMap{};
  // Each of these values is later used as a divisor or modulus, so each must be positive.
  if (cells.empty() || tile_w <= 0 || tile_h <= 0 || stride <= 0 || wrap_cols <= 0 ||
      wrap_rows <= 0) {
    DebugPrint("mg_map_open: refused (tile %d x %d, stride %d, wrap %d x %d)\n", tile_w, tile_h,
               stride, wrap_cols, wrap_rows);
    return 0;
  }
  t.cells = cells.data();
  t.cell_count = cells.size();
  t.base = base;
  t.tile_w = tile_w;
  t.tile_h = tile_h;
  t.stride = stride;
  t.start_row = start_row;
  t.wrap_cols = wrap_cols;
  t.wrap_rows = wrap_rows;
  return 1;
}

int mg_map_close() {
  Minigame().draw.map = MgTileMap{};
  return 1;
}

int mg_map_scroll(int32_t x, int32_t y) {
  MgTileMap &t = Minigame().draw.map;
  t.scroll_x = x;
  t.scroll_y = y;
  return 1;
}

int mg_map_layers(int32_t back, int32_t front) {
  MgTileMap &t = Minigame().draw.map;
  t.back_layer = back;
  t.front_layer = front;
  return 1;
}

int mg_map_base(int32_t slot) {
  Minigame().draw.map.base = slot;
  return 1;
}

int mg_map_hit(int32_t x, int32_t y, int32_t width, int32_t height) {
  const MgTileMap &t = Minigame().draw.map;
  if (t.cells == nullptr) return 0;
  // Row positions count upward from start_row's edge as y falls, matching the drawing's decreasing
  // row numbers.
  const int64_t top = int64_t{t.start_row} * t.tile_h - y + t.scroll_y;
  // The probe's bottom and top rows, both wrapped into 0 to wrap_rows - 1.
  const int64_t rows[2] = {FloorMod((top - height) / t.tile_h, t.wrap_rows),
                           FloorMod(top / t.tile_h, t.wrap_rows)};
  // Columns are not wrapped: a probe left of the map or past its stride meets
  // no cell.
  const int64_t cols[2] = {FloorDiv(int64_t{x} - t.scroll_x, t.tile_w),
                           FloorDiv(int64_t{x} - t.scroll_x + width, t.tile_w)};
  for (const int64_t row : rows) {
    for (const int64_t col : cols) {
      // Out-of-range columns are skipped rather than wrapped.
      if (col < 0 || col >= t.stride) continue;
      const int64_t index = col + row * t.stride;
      if (static_cast<uint64_t>(index) >= t.cell_count) continue;
      // Bit 14 set in any of the up to four corner cells counts as a hit.
      if ((t.cells[index] & 0x4000) != 0) return 1;
    }
  }
  return 0;
}
