/*
 * Owns the minigame screen and its numbered surface slots, and loads sprite and bitmap files into
 * them. mg_screen_open saves the display layer state, picks the layer to present through, and puts
 * that layer's surface in slot kSlotScreen without owning it. mg_screen_close empties the owned
 * slots, restores the saved state and shows the cursor again. Every other slot holds a user
 * surface from mg_surf_create; its area is added to slot_pixels and taken off again by EmptySlot,
 * so the total stays within kMgSlotPixelBudget. mg_load_spr and mg_load_bmp free the slot before
 * they start, so a failed load leaves it empty.
 */
#include "minigames/framework/minigame_surface.h"

#include <algorithm>
#include <cstring>

#include "engine/app/app_state.h"
#include "engine/app/context.h"
#include "engine/core/debug_trace.h"
#include "engine/files/file_io.h"
#include "engine/files/lzss.h"
#include "engine/gfx/display/ddraw_func.h"
#include "engine/gfx/pixels/blend_blit.h"
#include "engine/gfx/pixels/bmp_reader.h"
#include "engine/gfx/pixels/surface_pixels.h"
#include "game/macro_vars.h"
#include "minigames/framework/minigame_input.h"
#include "minigames/framework/minigame_picture.h"
#include "platform/surface.h"

using platform::PixelLayout;
using platform::Surface;
using platform::SurfaceLock;

namespace {

constexpr Rect kScreenRect{0, 0, kScreenWidth, kScreenHeight};
// The largest bitmap file read, 2 MiB.
constexpr uint32_t kBmpMaxBytes = 2u << 20;
// The largest sprite file the loader reads whole.
constexpr uint32_t kSprMaxBytes = 32u << 20;
// The most palette colours a sprite file can supply to a frame.
constexpr int kPaletteEntries = 2048;

MgScreen& Screen() { return Minigame().screen; }

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < mg::kSlotCount; }

// The slot's surface, null when the slot is empty or out of range.
Surface* SlotSurface(int32_t slot) {
  MgSurfaceSlot* s = mg_slot(slot);
  return s != nullptr ? s->surface : nullptr;
}

// Frees the slot's surface, if it made one, and empties the slot.
void EmptySlot(MinigameContext& m, MgSurfaceSlot& s) {
  // Only owned slots have a handle of 0 or more; the screen slot's -1 keeps its surface from being
  // deleted and its pixels from being subtracted.
  if (s.handle >= 0) {
    if (HasCtx()) Ctx().ddraw.DeleteUserSurface(s.handle);
    m.slot_pixels -= int64_t{s.width} * s.height;
  }
  s = MgSurfaceSlot{};
}

// The result can be empty (right at or left of left); callers test it with Empty.
Rect Intersect(Rect a, const Rect& b) {
  a.left = std::max(a.left, b.left);
  a.top = std::max(a.top, b.top);
  a.right = std::min(a.right, b.right);
  a.bottom = std::min(a.bottom, b.bottom);
  return a;
}

bool Empty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Locks a surface for the lifetime of the object.
class Locked {
 public:
  // A null surface or a failed lock leaves ok() false, and the destructor then does nothing.
  explicit Locked(Surface* surface) : surface_(surface) {
    ok_ = surface_ != nullptr && surface_->Lock(lock_);
  }
  ~Locked() {
    if (ok_) surface_->Unlock();
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  bool ok() const { return ok_; }
  const SurfaceLock& lock() const { return lock_; }
  // Pitch is in bytes, so the row is found before the cast to 16-bit pixels.
  uint16_t* Row(int y) const { return reinterpret_cast<uint16_t*>(lock_.bits + y * lock_.pitch); }

 private:
  Surface* surface_;
  SurfaceLock lock_;
  bool ok_ = false;
};

// Sprite files are big-endian, unlike the od file.
uint16_t GetBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t GetBe32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A part of a sprite file: its place in the file, checked to lie inside it.
struct SprPartRange {
  uint32_t offset = 0;
  uint32_t size = 0;
};

// Entry k of the directory is 16 bytes at 16 + 16k, an offset and then a size; they are summed in
// 64 bits so the range check cannot wrap.
bool ReadDirEntry(const std::vector<uint8_t>& file, int index, SprPartRange* out) {
  const size_t at = 16 + 16 * static_cast<size_t>(index);
  if (file.size() < at + 16) return false;
  out->offset = GetBe32(file.data() + at);
  out->size = GetBe32(file.data() + at + 4);
  return uint64_t{out->offset} + out->size <= file.size();
}

}  // namespace

// ---- Screen ----

int mg_screen_open() {
  // Closing first makes a second open start clean.
  mg_screen_close();
  AppHideCursor();
  MinigameContext& m = Minigame();
  m.slots.fill(MgSurfaceSlot{});
  m.slot_pixels = 0;
  MgScreen& s = m.screen;
  s.open = 1;
  CDdrawFunc& dd = Ctx().ddraw;
  // The saved layer state, clear flag and flip mode are restored by mg_screen_close.
  dd.SaveLayerState(&s.saved_layers);
  s.saved_clear_flag = dd.GetClearFlag();
  s.saved_flip_mode = dd.GetFlipMode();
  dd.SetFlipDirect();
  dd.SetClearFlag(0);
  // With VRAM-to-VRAM use, every layer is hidden, drawing presents through the back layer and new
  // surfaces default to memory 0; otherwise only the root layer shows and surfaces default to
  // memory 1.
  if (dd.GetVramToVramDirectUse() != 0) {
    for (SurfaceId id = SURFACE_ROOT; id <= SURFACE_TEXT; ++id) dd.SetVisible(id, 0);
    s.present_layer = SURFACE_BACK;
    s.memory = 0;
  } else {
    dd.SetVisible(SURFACE_ROOT, 1);
    for (SurfaceId id = SURFACE_BG; id <= SURFACE_TEXT; ++id) dd.SetVisible(id, 0);
    s.present_layer = SURFACE_ROOT;
    s.memory = 1;
  }
  MgSurfaceSlot& screen = m.slots[mg::kSlotScreen];
  screen.surface = dd.GetSurface(s.present_layer);
  // Handle -1 marks the slot as not owned.
  screen.handle = -1;
  screen.width = screen.surface != nullptr ? screen.surface->width() : 0;
  screen.height = screen.surface != nullptr ? screen.surface->height() : 0;
  screen.clip = kScreenRect;
  s.target = mg::kSlotScreen;
  // The colour key also decides the pixel layout; see mg_layout.
  s.color_key = static_cast<uint16_t>(dd.GetColorKey());
  s.clip = kScreenRect;
  // Cleared, marked for update and cleared again, so drawing starts on black.
  mg_fill(mg::kSlotScreen, 0, 0, kScreenWidth, kScreenHeight, 0);
  mg_present();
  mg_fill(mg::kSlotScreen, 0, 0, kScreenWidth, kScreenHeight, 0);
  // The font is reset once per open, because close clears font_made.
  if (s.font_made == 0) {
    s.font = MgFont{};
    s.font_made = 1;
  }
  return 1;
}

void mg_screen_close() {
  MinigameContext& m = Minigame();
  MgScreen& s = m.screen;
  if (s.open != 0) {
    // The clip is reset first so the clearing fills cover the whole screen.
    s.clip = kScreenRect;
    mg_fill(mg::kSlotScreen, 0, 0, kScreenWidth, kScreenHeight, 0);
    mg_present();
    mg_fill(mg::kSlotScreen, 0, 0, kScreenWidth, kScreenHeight, 0);
  }
  // Frees every owned slot numbered below kSlotScreen; the screen slot itself is only forgotten
  // below, since its surface belongs to the display.
  for (int32_t i = 0; i < mg::kSlotScreen; ++i) EmptySlot(m, m.slots[static_cast<size_t>(i)]);
  mg_nc_release();
  mg_face_release();
  if (s.open != 0) {
    CDdrawFunc& dd = Ctx().ddraw;
    dd.SetClearFlag(s.saved_clear_flag);
    dd.RestoreLayerState(&s.saved_layers);
    dd.SetFlipMode(s.saved_flip_mode);
    m.slots[mg::kSlotScreen] = MgSurfaceSlot{};
    s.open = 0;
    AppShowCursor();
  }
  s.font_made = 0;
  mg_key_mode(0);
}

void mg_present() {
  const MgScreen& s = Screen();
  // Only marks the present layer for update; nothing is drawn here.
  if (s.open != 0) Ctx().ddraw.SetUpdate(s.present_layer, 1);
}

void mg_set_clip(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // This clip applies to fills and bright blits on every target slot, not only the screen.
  Screen().clip = Rect{left, top, right, bottom};
}

void mg_set_target(int32_t slot) { Screen().target = slot; }
int32_t mg_get_target() { return Screen().target; }
uint16_t mg_color_key() { return Screen().color_key; }
const MgFont* mg_font() { return Screen().font_made != 0 ? &Screen().font : nullptr; }

PixelLayout mg_layout() {
  // A colour key of 0x07FF selects 565, and any other value 555.
  return Ctx().ddraw.GetColorKey() == 0x07FF ? PixelLayout::kRgb565 : PixelLayout::kRgb555;
}

int mg_layout_bits() { return mg_layout() == PixelLayout::kRgb565 ? 16 : 15; }

// ---- Slots ----

MgSurfaceSlot* mg_slot(int32_t slot) {
  return ValidSlot(slot) ? &Minigame().slots[static_cast<size_t>(slot)] : nullptr;
}

int mg_surf_create(int32_t slot, int32_t width, int32_t height, int32_t option) {
  // The screen slot is never replaced.
  if (!ValidSlot(slot) || slot == mg::kSlotScreen) return 0;
  // The old surface goes first, so even a refused request leaves the slot empty.
  mg_surf_free(slot);
  if (width <= 0 || height <= 0 || width > Surface::kMaxSide || height > Surface::kMaxSide) {
    DebugPrint("mg_surf_create: slot %d, size %d x %d refused\n", slot, width, height);
    return 0;
  }
  const int64_t held = Minigame().slot_pixels;
  // A 640 x 480 request adds 307200 pixels to what is held and is refused if that passes
  // kMgSlotPixelBudget.
  if (held + int64_t{width} * height > kMgSlotPixelBudget) {
    DebugPrint("mg_surf_create: slot %d, %d x %d: past the slots' pixel budget (%lld held)\n",
               slot, width, height, static_cast<long long>(held));
    return 0;
  }
  CDdrawFunc& dd = Ctx().ddraw;
  // Option bit 0 forces memory 1; otherwise the choice made by mg_screen_open applies.
  const int memory = (option & 1) != 0 ? 1 : Screen().memory;
  const UserSurface handle = dd.CreateUserSurfaceEx(width, height, memory);
  Surface* surface = dd.GetUserSurface(handle);
  if (surface == nullptr) {
    DebugPrint("mg_surf_create: slot %d, %d x %d: no surface\n", slot, width, height);
    return 0;
  }
  dd.SetColorKey(surface);
  MgSurfaceSlot& s = *mg_slot(slot);
  s.surface = surface;
  s.handle = handle;
  s.width = surface->width();
  s.height = surface->height();
  s.clip = Rect{0, 0, s.width, s.height};
  // The surface's actual size is counted, the same size EmptySlot later subtracts.
  Minigame().slot_pixels += int64_t{s.width} * s.height;
  return 1;
}

void mg_surf_free(int32_t slot) {
  if (!ValidSlot(slot) || slot == mg::kSlotScreen) return;
  EmptySlot(Minigame(), *mg_slot(slot));
}

int mg_surf_lost(int32_t slot) {
  // The screen slot is never reported lost.
  if (slot == mg::kSlotScreen) return 0;
  const Surface* surface = SlotSurface(slot);
  return surface != nullptr && surface->IsLost() ? 1 : 0;
}

int mg_surf_exists(int32_t slot) { return SlotSurface(slot) != nullptr ? 1 : 0; }

int mg_surf_size(int32_t slot, int32_t* width, int32_t* height) {
  const MgSurfaceSlot* s = mg_slot(slot);
  if (s == nullptr || s->surface == nullptr) return 0;
  if (width != nullptr) *width = s->width;
  if (height != nullptr) *height = s->height;
  return 1;
}

int mg_pixel_set(int32_t slot, int32_t x, int32_t y, ColorRef rgb) {
  Surface* surface = SlotSurface(slot);
  if (surface == nullptr) return 0;
  // Checked against the surface bounds, not the slot clip.
  if (x < 0 || y < 0 || x >= surface->width() || y >= surface->height()) return 0;
  Locked locked(surface);
  if (!locked.ok()) return 0;
  locked.Row(y)[x] = platform::PackColorRef(rgb, surface->layout());
  return 1;
}

uint32_t mg_pixel_get(int32_t slot, int32_t x, int32_t y) {
  const MgSurfaceSlot* s = mg_slot(slot);
  if (s == nullptr || s->surface == nullptr) return 0;
  // Outside the slot clip, or when the lock fails, the colour key is returned, which callers such
  // as mg_obj_hit_pixel read as empty.
  const Rect bounds = Intersect(s->clip, Rect{0, 0, s->surface->width(), s->surface->height()});
  if (x < bounds.left || y < bounds.top || x >= bounds.right || y >= bounds.bottom) {
    return mg_color_key();
  }
  Locked locked(s->surface);
  if (!locked.ok()) return mg_color_key();
  // The raw 16-bit pixel, in the surface's own layout.
  return locked.Row(y)[x];
}

// ---- Blits ----

int mg_bright(int32_t dst, int32_t x, int32_t y, int32_t width, int32_t height, int32_t src,
              int32_t sx, int32_t sy, int32_t level) {
  Surface* d = SlotSurface(dst);
  Surface* s = SlotSurface(src);
  if (d == nullptr || s == nullptr) return 0;
  // Clip the destination rectangle, moving the source with it, then against the source.
  Rect r = Intersect(Rect{x, y, x + width, y + height}, Screen().clip);
  r = Intersect(r, Rect{0, 0, d->width(), d->height()});
  // With x -10, width 50, sx 0 and the screen clip starting at 0, the left edge moves to 0 and the
  // source read starts at sx + 10.
  r = Intersect(r, Rect{x - sx, y - sy, x - sx + s->width(), y - sy + s->height()});
  // An empty result still counts as success.
  if (Empty(r)) return 1;
  Locked dl(d);
  if (!dl.ok()) return 0;
  // Source and destination share one lock when they are the same surface.
  if (s == d) {
    BlitBright16(dl.lock().bits, dl.lock().pitch, r.left, r.top, r.right - r.left,
                 r.bottom - r.top, dl.lock().bits, dl.lock().pitch, sx + (r.left - x),
                 sy + (r.top - y), level, mg_layout_bits());
    return 1;
  }
  Locked sl(s);
  if (!sl.ok()) return 0;
  BlitBright16(dl.lock().bits, dl.lock().pitch, r.left, r.top, r.right - r.left, r.bottom - r.top,
               sl.lock().bits, sl.lock().pitch, sx + (r.left - x), sy + (r.top - y), level,
               d->layout() == PixelLayout::kRgb565 ? 16 : 15);
  return 1;
}

int mg_fill(int32_t dst, int32_t x, int32_t y, int32_t width, int32_t height, ColorRef colour) {
  Surface* d = SlotSurface(dst);
  if (d == nullptr) return 0;
  Rect r = Intersect(Rect{x, y, x + width, y + height}, Screen().clip);
  r = Intersect(r, Rect{0, 0, d->width(), d->height()});
  // An empty rectangle succeeds before the lost check; a lost surface with something to fill
  // fails.
  if (Empty(r)) return 1;
  if (d->IsLost()) return 0;
  FillPixels(*d, r, platform::PackColorRef(colour, d->layout()));
  return 1;
}

// ---- Loaders ----

MgRead mg_read_file(const char* path, uint32_t places, uint32_t limit, std::vector<uint8_t>* out,
                    bool* larger) {
  out->clear();
  if (larger != nullptr) *larger = false;
  if (path == nullptr) return MgRead::kMissing;
  FileIO& io = Ctx().file_io;
  const FileHandle h = io.Open(path, FileMode::kRead, places, 0);
  // A failed open is reported as an error if the file exists, and as missing otherwise.
  if (h == kInvalidFile) return io.Exist(path, places) != 0 ? MgRead::kError : MgRead::kMissing;
  const uint32_t size = io.GetSize(h);
  if (larger != nullptr) *larger = size > limit;
  // Reads at most limit bytes and still reports kOk for a longer file; only larger tells the
  // caller the data was cut.
  out->resize(std::min(size, limit));
  bool failed = false;
  const size_t have = io.ReadFully(h, out->data(), out->size(), &failed);
  io.Close(h);
  // Shrinks to what was actually read.
  out->resize(have);
  return failed ? MgRead::kError : MgRead::kOk;
}

namespace {

// The frame's pixels into a new surface in the slot; false when the data does not hold them.
bool BuildPalettedFrame(int32_t slot, int32_t option, const std::vector<uint8_t>& file,
                        const SprPartRange& palette, uint32_t width, uint32_t height, bool eight_bit,
                        uint32_t base, const uint8_t* data, uint32_t data_size) {
  // Four-bit rows round up: width 5 needs 3 bytes, high nibble first.
  const uint64_t row_bytes = eight_bit ? width : (uint64_t{width} + 1) / 2;
  if (row_bytes * height > data_size) {
    DebugPrint("mg_load_spr: %u x %u frame needs %llu bytes, has %u\n", width, height,
               static_cast<unsigned long long>(row_bytes * height), data_size);
    return false;
  }
  // The surface is twice the frame size each way, and each source pixel becomes a 2 x 2 block.
  if (!mg_surf_create(slot, static_cast<int32_t>(width * 2), static_cast<int32_t>(height * 2),
                      option)) {
    return false;
  }
  Surface* surface = SlotSurface(slot);
  const PixelLayout layout = surface->layout();
  // Index 0 is the transparent colour, which packs to the colour key.
  const uint16_t key = platform::PackColorRef(kColorKeyColorRef, layout);
  // Colours follow a 16-byte palette header at 2 bytes each, so a 48-byte palette holds 16.
  const uint32_t colours_held =
      palette.size > 16 ? std::min<uint32_t>((palette.size - 16) / 2, kPaletteEntries) : 0;
  bool traced = false;
  auto colour = [&](uint32_t index) -> uint16_t {
    if (index == 0) return key;
    // base shifts every index except 0 into the palette.
    const uint32_t n = base + index;
    if (n >= colours_held) {
      if (!traced) {
        DebugPrint("mg_load_spr: colour %u missing (the table holds %u); black\n", n,
                   colours_held);
        traced = true;
      }
      return platform::PackColorRef(0, layout);
    }
    const uint16_t c = GetBe16(file.data() + palette.offset + 16 + 2 * n);
    // Five bits per channel, times 8, so 31 becomes 248.
    const uint32_t r = (c & 31u) * 8, g = (c >> 5 & 31u) * 8, b = (c >> 10 & 31u) * 8;
    return platform::PackColorRef(r | g << 8 | b << 16, layout);
  };
  Locked locked(surface);
  if (!locked.ok()) return false;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = data + y * row_bytes;
    uint16_t* out0 = locked.Row(static_cast<int>(2 * y));
    uint16_t* out1 = locked.Row(static_cast<int>(2 * y + 1));
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t index = eight_bit ? row[x] : (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15u);
      const uint16_t p = colour(index);
      out0[2 * x] = out0[2 * x + 1] = out1[2 * x] = out1[2 * x + 1] = p;
    }
  }
  return true;
}

bool BuildDirectFrame(int32_t slot, int32_t option, uint32_t width, uint32_t height,
                      const uint8_t* data, uint32_t data_size) {
  const uint64_t bytes = uint64_t{width} * height * 2;
  // Each two-byte reference gives at most 18 bytes and every eight items share a flag byte, so
  // a stream cannot unpack to more than 9 times its size: refuse before allocating.
  if (bytes > uint64_t{data_size} * 9) {
    DebugPrint("mg_load_spr: packed %u x %u frame cannot come from %u bytes\n", width, height,
               data_size);
    return false;
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
  if (LzssDecode(data, data_size, pixels.data(), static_cast<uint32_t>(bytes)) == 0) {
    DebugPrint("mg_load_spr: packed %u x %u frame does not unpack from %u bytes\n", width, height,
               data_size);
    return false;
  }
  if (!mg_surf_create(slot, static_cast<int32_t>(width), static_cast<int32_t>(height), option)) {
    return false;
  }
  Surface* surface = SlotSurface(slot);
  const bool rgb565 = surface->layout() == PixelLayout::kRgb565;
  Locked locked(surface);
  if (!locked.ok()) return false;
  for (uint32_t y = 0; y < height; ++y) {
    uint16_t* out = locked.Row(static_cast<int>(y));
    const uint8_t* in = pixels.data() + static_cast<size_t>(y) * width * 2;
    for (uint32_t x = 0; x < width; ++x) {
      // Unpacked pixels are little-endian 555 words.
      const uint16_t p = static_cast<uint16_t>(in[2 * x] | in[2 * x + 1] << 8);
      if (rgb565) {
        const uint32_t g = p >> 5 & 31u;
        // To 565: red moves up one bit, and green's 5 bits widen to 6 as g * 2 + g / 16, so 31
        // becomes 63 and 16 becomes 33; blue stays.
        out[x] = static_cast<uint16_t>((p & 0x7C00u) << 1 | (g * 2 + g / 16) << 5 | (p & 31u));
      } else {
        // For 555, the top bit is dropped.
        out[x] = static_cast<uint16_t>(p & 0x7FFF);
      }
    }
  }
  return true;
}

}  // namespace

int mg_load_spr(int32_t slot, const char* path, int32_t frame, int32_t option,
                int32_t* frame_count) {
  if (!ValidSlot(slot) || slot == mg::kSlotScreen) return 0;
  // Freed first, so every failure below leaves the slot empty.
  mg_surf_free(slot);
  std::vector<uint8_t> file;
  bool larger = false;
  if (mg_read_file(path, kSearchAll, kSprMaxBytes, &file, &larger) != MgRead::kOk) {
    DebugPrint("mg_load_spr: %s cannot be read\n", path != nullptr ? path : "(null)");
    return 0;
  }
  // A file cut at kSprMaxBytes is refused rather than half-read.
  if (larger) {
    DebugPrint("mg_load_spr: %s is larger than %u bytes\n", path, kSprMaxBytes);
    return 0;
  }
  SprPartRange palette, frames;
  // Directory entry 0 is the palette part and entry 1 the frames part.
  if (!ReadDirEntry(file, 0, &palette) || !ReadDirEntry(file, 1, &frames) || frames.size < 16) {
    DebugPrint("mg_load_spr: %s: directory entries past the file\n", path);
    return 0;
  }
  const uint8_t* table = file.data() + frames.offset;
  // Frames part: count at 0 and the direct flag at 4, then one 16-byte record per frame after a
  // 16-byte header, so 3 frames need 64 bytes.
  const uint32_t count = GetBe16(table);
  // One flag covers every frame: direct frames hold packed pixels, the rest are paletted.
  const bool direct = GetBe16(table + 4) != 0;
  const uint64_t records_end = (uint64_t{count} + 1) * 16;
  if (records_end > frames.size) {
    DebugPrint("mg_load_spr: %s: %u frame records past the table\n", path, count);
    return 0;
  }
  // Set before the frame check, so asking for frame 0 of a file with no frames still reports a
  // count of 0.
  if (frame_count != nullptr) *frame_count = static_cast<int32_t>(count);
  if (frame < 0 || static_cast<uint32_t>(frame) >= count) return 0;
  const uint8_t* record = table + 16 + 16 * static_cast<size_t>(frame);
  const uint32_t width = GetBe16(record);
  const uint32_t height = GetBe16(record + 2);
  const bool eight_bit = GetBe16(record + 4) != 0;
  const uint32_t base = GetBe16(record + 6);
  // Frame data offsets count from the end of the record table.
  const uint32_t data_offset = GetBe32(record + 8);
  const uint32_t data_size = GetBe32(record + 12);
  if (records_end + data_offset + data_size > frames.size) {
    DebugPrint("mg_load_spr: %s frame %d: data past its part\n", path, frame);
    return 0;
  }
  // Paletted frames double in size, so their side limit is half the surface's largest side.
  const uint32_t scale = direct ? 1 : 2;
  if (width == 0 || height == 0 || width * scale > Surface::kMaxSide ||
      height * scale > Surface::kMaxSide) {
    DebugPrint("mg_load_spr: %s frame %d: size %u x %u refused\n", path, frame, width, height);
    return 0;
  }
  const uint8_t* data = table + records_end + data_offset;
  const bool ok = direct ? BuildDirectFrame(slot, option, width, height, data, data_size)
                         : BuildPalettedFrame(slot, option, file, palette, width, height,
                                              eight_bit, base, data, data_size);
  // A half-built frame's surface is freed.
  if (!ok) {
    mg_surf_free(slot);
    return 0;
  }
  return 1;
}

namespace {

// Draws the bitmap's rows into the surface with its top-left corner at (x, y), clipped.
bool DrawBmp(Surface* surface, const std::vector<uint8_t>& file, const BmpInfo& info, int32_t x,
             int32_t y) {
  Locked locked(surface);
  if (!locked.ok()) return false;
  std::vector<uint32_t> colours(static_cast<size_t>(info.width));
  for (int32_t i = 0; i < info.height; ++i) {
    // Bottom-up bitmaps store the last row first.
    const int32_t row = info.top_down ? i : info.height - 1 - i;
    const int32_t ty = y + row;
    // Rows and columns off the surface are skipped, and skipped rows are never decoded.
    if (ty < 0 || ty >= surface->height()) continue;
    DecodeBmpRow(info, file.data() + info.pixel_offset + static_cast<size_t>(i) * info.stride,
                 colours.data());
    uint16_t* out = locked.Row(ty);
    for (int32_t c = 0; c < info.width; ++c) {
      const int32_t tx = x + c;
      if (tx < 0 || tx >= surface->width()) continue;
      out[tx] = platform::PackColorRef(colours[static_cast<size_t>(c)], surface->layout());
    }
  }
  return true;
}

bool ReadBmp(const char* path, std::vector<uint8_t>* file, BmpInfo* info) {
  bool larger = false;
  if (mg_read_file(path, kSearchAll, kBmpMaxBytes, file, &larger) != MgRead::kOk) {
    DebugPrint("mg_load_bmp: %s cannot be read\n", path != nullptr ? path : "(null)");
    return false;
  }
  if (larger) {
    DebugPrint("mg_load_bmp: %s is larger than 2 MB\n", path);
    return false;
  }
  return ParseBmpHeader(file->data(), file->size(), file->size(), info);
}

}  // namespace

int mg_load_bmp(int32_t slot, const char* path, int32_t option) {
  if (!ValidSlot(slot) || slot == mg::kSlotScreen) return 0;
  mg_surf_free(slot);
  std::vector<uint8_t> file;
  BmpInfo info;
  if (!ReadBmp(path, &file, &info)) return 0;
  // The surface takes the bitmap's size, and the bitmap is drawn at its origin.
  if (!mg_surf_create(slot, info.width, info.height, option)) return 0;
  if (!DrawBmp(SlotSurface(slot), file, info, 0, 0)) {
    mg_surf_free(slot);
    return 0;
  }
  return 1;
}

int mg_load_bmp_at(int32_t slot, int32_t x, int32_t y, const char* path) {
  Surface* surface = SlotSurface(slot);
  // Draws into an existing surface without freeing or resizing it; the parts that fall outside are
  // clipped.
  if (surface == nullptr) return 0;
  std::vector<uint8_t> file;
  BmpInfo info;
  if (!ReadBmp(path, &file, &info)) return 0;
  return DrawBmp(surface, file, info, x, y) ? 1 : 0;
}

// ---- Files and script variables ----

int mg_file_read(const char* path, void* buffer, uint32_t size) {
  FileIO& io = Ctx().file_io;
  const FileHandle h = io.Open(path, FileMode::kRead, kSearchAll, 0);
  if (h == kInvalidFile) return 0;
  io.Read(h, buffer, size);
  io.Close(h);
  return 1;
}

int mg_file_write(const char* path, const void* data, uint32_t size) {
  return Ctx().file_io.SaveFile(path, data, size);
}

uint16_t mg_macro_a(int i) { return GetMacroA(i); }
uint16_t mg_macro_p(int i) { return GetMacroP(i); }
