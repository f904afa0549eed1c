/*
 * Loads an od file into the shared buffer and turns its tables into the images, animations,
 * scripts and texts the minigame code reads. The file starts with four fixed tables of 32-bit
 * little-endian offsets: 512 images at 0, 512 animations at 2048, 256 scripts at 4096 and 256
 * texts at 5120, with records from 6144. mg_obj_create clears everything, reads the file, and
 * checks every table offset. It then loads each image into the surface slot of the same number,
 * and only after that publishes the other three tables. Until published is 1, every lookup returns
 * nothing.
 */
#include "minigames/framework/minigame_od.h"

#include <cstring>
#include <vector>

#include "engine/core/debug_trace.h"
#include "engine/files/file_io.h"
#include "minigames/framework/minigame_surface.h"
#include "platform/little_endian.h"
#include "platform/surface.h"

using platform::GetLe16;
using platform::GetLe32;

namespace {

constexpr uint32_t kImageTable = 0;
constexpr uint32_t kAnimationTable = 2048;
constexpr uint32_t kScriptTable = 4096;
constexpr uint32_t kTextTable = 5120;
constexpr uint32_t kRecordsStart = 6144;

// Image record flag bits: kFlagSurface is added here to each slot given a surface, so the next
// mg_obj_create knows which slots to free; the other two come from the record.
constexpr uint32_t kFlagSurface = 1;
constexpr uint32_t kFlagSolid = 8;
constexpr uint32_t kFlagOption = 16;

// Logs and returns false, so callers can return Fail directly.
bool Fail(const char* path, const char* why, uint32_t value) {
  DebugPrint("mg_obj_create: %s: %s (%u)\n", path, why, value);
  return false;
}

// Case-insensitive match on the last four characters.
bool EndsWithSpr(const char* path) {
  const size_t n = std::strlen(path);
  if (n < 4) return false;
  const char* e = path + n - 4;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(e[0]) == '.' && lower(e[1]) == 's' && lower(e[2]) == 'p' && lower(e[3]) == 'r';
}

// A solid rectangle: the colour as the screen format gives it, over the whole surface. The fill
// is written when the pixels are first reached: an od file may ask for solids up to the slots'
// pixel budget, and most of them are never drawn whole.
bool MakeSolid(int32_t slot, const uint8_t* record, uint32_t flags, const char* path) {
  // Record layout: a flags word, width at 2, height at 4, then red, green and blue bytes at 6, 8
  // and 10; LoadImages has checked that 12 bytes are there.
  const int32_t width = static_cast<int16_t>(GetLe16(record + 2));
  const int32_t height = static_cast<int16_t>(GetLe16(record + 4));
  const uint32_t r = record[6], g = record[8], b = record[10];
  const int32_t option = (flags & kFlagOption) != 0 ? 1 : 0;
  // Sizes are signed 16-bit, so a negative size is refused here.
  if (width <= 0 || height <= 0) return Fail(path, "solid image of no size, slot", slot);
  if (!mg_surf_create(slot, width, height, option)) return Fail(path, "no surface, slot", slot);
  MgSurfaceSlot* s = mg_slot(slot);
  if (s->surface->IsLost()) return Fail(path, "surface lost, slot", slot);
  s->surface->FillWhenReached(platform::PackColorRef(r | g << 8 | b << 16, s->surface->layout()));
  MgImageSlot& image = Minigame().images[static_cast<size_t>(slot)];
  // The flags are kept with kFlagSurface added, and the size is taken from the surface as made.
  image.flags = flags | kFlagSurface;
  image.width = s->width;
  image.height = s->height;
  return true;
}

void TakeSize(int32_t slot, uint32_t flags) {
  MgImageSlot& image = Minigame().images[static_cast<size_t>(slot)];
  image.flags = flags | kFlagSurface;
  // If the slot has no surface, the size stays at the 0 left by the clear.
  mg_surf_size(slot, &image.width, &image.height);
}

bool LoadSprFrames(int32_t slot, const char* file, uint32_t flags, const char* path) {
  const int32_t option = (flags & kFlagOption) != 0 ? 1 : 0;
  int32_t count = 0;
  // Frame 0 also yields the frame count.
  if (!mg_load_spr(slot, file, 0, option, &count)) return Fail(path, "frame 0 not loaded, slot", slot);
  TakeSize(slot, flags);
  for (int32_t frame = 1; frame < count; ++frame) {
    // Frame k goes to slot + k, so a sprite fills consecutive slots; a later table entry for one
    // of those slots replaces that frame, since each loader frees its slot first.
    const int32_t target = slot + frame;
    if (target >= mg::kImageSlotCount) {
      DebugPrint("mg_obj_create: %s: frames %d-%d of %s dropped (past slot 511)\n", path, frame,
                 count - 1, file);
      break;
    }
    if (!mg_load_spr(target, file, frame, option)) return Fail(path, "frame not loaded, slot", target);
    TakeSize(target, flags);
  }
  return true;
}

bool LoadImages(const char* path) {
  MgOdFile& od = Minigame().od;
  for (int32_t i = 0; i < mg::kImageSlotCount; ++i) {
    // Read straight from the buffer; CheckTable has already bounded every non-zero entry.
    const uint32_t offset = GetLe32(od.buffer.data() + kImageTable + 4 * static_cast<uint32_t>(i));
    if (offset == 0) continue;
    const uint8_t* record = od.buffer.data() + offset;
    const uint32_t flags = GetLe16(record);
    if ((flags & kFlagSolid) != 0) {
      if (offset + 12 > od.size) return Fail(path, "solid record past the data, slot", i);
      if (!MakeSolid(i, record, flags, path)) return false;
      continue;
    }
    const char* file = reinterpret_cast<const char*>(record + 2);
    // Room is what lies after the flags word; a path with no zero byte inside it is refused.
    const uint32_t room = od.size - (offset + 2);
    const size_t length = strnlen(file, room);
    if (length == room) return Fail(path, "unterminated path, slot", i);
    if (length >= kPathMax) return Fail(path, "path too long, slot", i);
    // .spr files go through the sprite loader, and everything else is loaded as a bitmap.
    if (EndsWithSpr(file)) {
      if (!LoadSprFrames(i, file, flags, path)) return false;
    } else {
      if (!mg_load_bmp(i, file, (flags & kFlagOption) != 0 ? 1 : 0)) {
        return Fail(path, "bitmap not loaded, slot", i);
      }
      TakeSize(i, flags);
    }
  }
  return true;
}

// Every non-zero offset of a table lies inside the data (image records need their flags word).
bool CheckTable(const char* path, uint32_t at, uint32_t entries, uint32_t need, const char* what) {
  const MgOdFile& od = Minigame().od;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t offset = GetLe32(od.buffer.data() + at + 4 * i);
    // With 10000 bytes read, an image offset of 9999 fails, because its flags word needs 2 bytes.
    if (offset != 0 && (offset >= od.size || od.size - offset < need)) {
      DebugPrint("mg_obj_create: %s: %s %u at %u, past the %u bytes read\n", path, what, i, offset,
                 od.size);
      return false;
    }
  }
  return true;
}

// Copies a table's offsets into the fixed arrays the lookups use.
void Publish(uint32_t at, uint32_t* out, size_t entries) {
  const MgOdFile& od = Minigame().od;
  for (size_t i = 0; i < entries; ++i) out[i] = GetLe32(od.buffer.data() + at + 4 * i);
}

}  // namespace

int mg_obj_create(const char* path) {
  MinigameContext& m = Minigame();
  // Frees only the slots this loader gave a surface, then clears all image, table and buffer
  // state, so a failed load leaves nothing published.
  for (int32_t i = 0; i < mg::kImageSlotCount; ++i) {
    if ((m.images[static_cast<size_t>(i)].flags & kFlagSurface) != 0) mg_surf_free(i);
  }
  m.images.fill(MgImageSlot{});
  MgOdFile& od = m.od;
  od.published = 0;
  od.animations.fill(0);
  od.scripts.fill(0);
  od.texts.fill(0);
  od.buffer.fill(0);
  od.size = 0;
  // A null path only unloads.
  if (path == nullptr) return 0;
  std::vector<uint8_t> bytes;
  if (mg_read_file(path, kSearchAll, mg::kOdMaxBytes, &bytes) != MgRead::kOk) {
    DebugPrint("mg_obj_create: %s cannot be read\n", path);
    return 0;
  }
  // mg_read_file returns at most kOdMaxBytes bytes.
  if (!bytes.empty()) std::memcpy(od.buffer.data(), bytes.data(), bytes.size());
  od.size = static_cast<uint32_t>(bytes.size());
  od.path = path;
  // Under 6144 bytes, the four tables are not all there.
  if (od.size < kRecordsStart) {
    DebugPrint("mg_obj_create: %s: %u bytes, shorter than its tables\n", path, od.size);
    return 0;
  }
  if (!CheckTable(path, kImageTable, 512, 2, "image") ||
      !CheckTable(path, kAnimationTable, 512, 2, "animation") ||
      !CheckTable(path, kScriptTable, 256, 2, "script") ||
      !CheckTable(path, kTextTable, 256, 1, "text")) {
    return 0;
  }
  // Images load before publishing, so if any fails, the animations, scripts and texts stay
  // unreachable; slots loaded so far keep kFlagSurface and are freed by the next call.
  if (!LoadImages(path)) return 0;
  Publish(kAnimationTable, od.animations.data(), od.animations.size());
  Publish(kScriptTable, od.scripts.data(), od.scripts.size());
  Publish(kTextTable, od.texts.data(), od.texts.size());
  od.published = 1;
  return 1;
}

const MgImageSlot* mg_image(int32_t n) {
  return n >= 0 && n < mg::kImageSlotCount ? &Minigame().images[static_cast<size_t>(n)] : nullptr;
}

namespace {

// A view of the words from offset to the end of the data; an odd last byte is left out.
MgOdWords WordsAt(uint32_t offset) {
  const MgOdFile& od = Minigame().od;
  if (offset == 0 || offset >= od.size) return {};
  return {od.buffer.data() + offset, (od.size - offset) / 2};
}

}  // namespace

MgOdWords mg_od_animation(int32_t n) {
  const MgOdFile& od = Minigame().od;
  if (od.published == 0 || n < 0 || n >= 512) return {};
  return WordsAt(od.animations[static_cast<size_t>(n)]);
}

MgOdWords mg_od_script(int32_t n) {
  const MgOdFile& od = Minigame().od;
  if (od.published == 0 || n < 0 || n >= 256) return {};
  return WordsAt(od.scripts[static_cast<size_t>(n)]);
}

const char* mg_text(int32_t n) {
  const MgOdFile& od = Minigame().od;
  if (od.published == 0 || n < 0 || n >= 256) return "";
  const uint32_t offset = od.texts[static_cast<size_t>(n)];
  // A missing text gives an empty string, not null, so callers always get a string.
  if (offset == 0 || offset >= od.size) return "";
  return reinterpret_cast<const char*>(od.buffer.data() + offset);
}
