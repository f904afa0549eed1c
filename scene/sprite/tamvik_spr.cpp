// CTamvikSpr: unit, animation-list and battle-map records, units on screen and the animation
// calls over kind 12.

#include "scene/sprite/tamvik_spr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/app/context.h"
#include "engine/core/debug_trace.h"
#include "engine/gfx/display/ddraw_func.h"
#include "engine/gfx/sprite/sprite.h"
#include "scene/sprite/spr_file.h"
#include "scene/sprite/spx_anime.h"

namespace {

// Narrows a value to signed 16 bits, so sums of stored words wrap the way 16-bit arithmetic does.
// For example, 0xFFFF becomes -1 and 40000 becomes -25536.
int16_t I16(int32_t v) { return static_cast<int16_t>(v); }

// Raises only ASCII a-z. Every other byte, including bytes above 127, stays as it is, so names
// match case-insensitively for Latin letters only.
char Raised(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether a record's name (kept as SprRecordName made it) is the name asked for, compared the
// same way without building the raised copy: a look-up allocates nothing. The lengths first,
// then the characters from the end: the names of one folder share their start, so a search over
// many records stops early for most of them.
// `length` is strlen(name), measured once by the search rather than for every record.
bool SameRecordName(const std::string& stored, const char* name, size_t length) {
  // A null name matches only a record whose name is empty, the same key SprRecordName makes from
  // null.
  if (name == nullptr) return stored.empty();
  if (length != stored.size()) return false;
  // Walks from the last character to the first. The `i-- > 0` test stops after index 0 without the
  // unsigned index wrapping.
  for (size_t i = length; i-- > 0;) {
    if (stored[i] != Raised(name[i])) return false;
  }
  return true;
}

// Walks the singly linked list through `next` and returns the first match. The Build* methods
// prepend, so when two records share a name, the one built last is found.
template <class Record>
Record* FindByName(Record* head, const char* name) {
  // A null name gets length 0, which SameRecordName pairs with its own null check.
  const size_t length = name == nullptr ? 0 : std::strlen(name);
  for (Record* r = head; r != nullptr; r = r->next) {
    if (SameRecordName(r->name, name, length)) return r;
  }
  return nullptr;
}

// Walks the links themselves, so the head and inner records unlink the same way. It returns false,
// with the list untouched, when the record is not in it. The record is not freed here.
template <class Record>
bool Unlink(Record** head, Record* record) {
  for (Record** link = head; *link != nullptr; link = &(*link)->next) {
    if (*link == record) {
      *link = record->next;
      return true;
    }
  }
  return false;
}

// Without an engine context there is nothing to delete, so the vector is only emptied. Each sprite
// is passed by address, so DeleteSprite can reset the slot.
void DeleteSprites(std::vector<SprRec*>& sprites) {
  if (HasCtx()) {
    for (SprRec*& sprite : sprites) {
      if (sprite != nullptr) Ctx().ddraw_spr.DeleteSprite(&sprite);
    }
  }
  sprites.clear();
}

}  // namespace

// Builds the key form records are stored and searched by: null becomes empty and a-z are raised,
// e.g. "bg\a01.spr" becomes "BG\A01.SPR".
std::string SprRecordName(const char* name) {
  std::string out = name != nullptr ? name : "";
  for (char& c : out) c = Raised(c);
  return out;
}

// free_ keeps pool indices as uint8_t, so the pool cannot grow past 256 handles without this
// failing at compile time.
static_assert(kSprUnitHandleCount <= 256, "free_ holds the pool indices as bytes");

CTamvikSpr::CTamvikSpr() {
  // Fills the free stack with 0..N-1. TakeHandle pops from the top, so the first handle taken is
  // index N-1.
  for (int i = 0; i < kSprUnitHandleCount; ++i) free_[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  free_top_ = kSprUnitHandleCount;
  // kind_ exists only with an engine context. PlayAnm, ReleaseAnm, DeleteAnmPlays and
  // GetAnmFrameNo check it for null before use.
  if (HasCtx()) kind_ = std::make_unique<SpxAnimeKind>(Ctx().anime, *this);
}

CTamvikSpr::~CTamvikSpr() {
  // The animations first: they hold drawn units and lists.
  kind_.reset();
  if (!HasCtx()) return;  // nothing was put without an engine
  // Every handle still in use is released, so its sprite-buffer entries are deleted before the
  // records behind them are freed.
  for (int i = 0; i < kSprUnitHandleCount; ++i) {
    if (in_use_[static_cast<size_t>(i)]) {
      SprUnitHandle* handle = handles_[static_cast<size_t>(i)].get();
      // A local copy of the pointer is passed because ReleaseUnit clears the variable it is given.
      ReleaseUnit(&handle);
    }
  }
  // Lists go first: DeleteAllAnm also ends their plays. Units and battle maps follow; each Delete*
  // frees its records whatever their reference counts.
  DeleteAllAnm();
  DeleteAllUnit();
  DeleteAllSlgMap();
}

// ---- Records ----

SprUnit* CTamvikSpr::BuildUnit(const char* name, std::vector<SprRec*> sprites,
                               const std::vector<SprRawBlock>* blocks, uint16_t scale_flag) {
  // Without blocks nothing is built and nothing is listed.
  if (blocks == nullptr) return nullptr;
  // A scale flag of 1 keeps the size; any other value doubles it.
  const int scale = scale_flag == 1 ? 1 : 2;
  auto* unit = new SprUnit;
  unit->name = SprRecordName(name);
  unit->sprites = std::move(sprites);
  // One bake flag per sprite, all clear; BakeAnmAlpha sets them.
  unit->baked.assign(unit->sprites.size(), 0);
  unit->units.resize(blocks->size());
  unit->rects.resize(blocks->size());
  for (size_t j = 0; j < blocks->size(); ++j) {
    const SprRawBlock& block = (*blocks)[j];
    SprUnitComposition& comp = unit->units[j];
    // The count is clamped to the whole 40-byte entries the block really holds. For example, a
    // count of 10 over 300 bytes gives 7 entries.
    const uint32_t count =
        std::min<uint32_t>(block.count, static_cast<uint32_t>(block.bytes.size() / 40));
    comp.count = count;
    comp.words.resize(size_t{count} * kSprUnitEntryWords);
    int16_t l = 0, t = 0, r = 0, b = 0;
    for (uint32_t e = 0; e < count; ++e) {
      const uint8_t* in = block.bytes.data() + size_t{e} * 40;
      uint16_t* w = comp.words.data() + size_t{e} * kSprUnitEntryWords;
      // Each entry's words are read as big-endian pairs, except word 1.
      for (int k = 0; k < kSprUnitEntryWords; ++k) {
        if (k == 1) {
          std::memcpy(&w[1], in + 2, 2);  // left as stored
        } else {
          w[k] = SprBe16(in + 2 * k);
        }
      }
      // Word 14 is overwritten with the scale; PutUnitWork reads it back as each entry's factor.
      w[14] = static_cast<uint16_t>(scale);
      const auto s = static_cast<int16_t>(scale);
      // The composition's bounds grow from 0,0 to cover each entry: word 16/17 is the entry's
      // offset, 6/7 its left/top and 10/11 its inclusive right/bottom, all times the scale. With
      // px 10, w6 -4, w10 20 and scale 2: left stays min(0, 12) = 0, right becomes (10+20+1)*2 =
      // 62.
      const int16_t px = I16(w[16]), py = I16(w[17]);
      l = std::min(l, I16(I16(px + I16(w[6])) * s));
      t = std::min(t, I16(I16(py + I16(w[7])) * s));
      r = std::max(r, I16(I16(px + I16(w[10]) + 1) * s));
      b = std::max(b, I16(I16(py + I16(w[11]) + 1) * s));
    }
    // IsUnitOnScreen and GetUnitRect read this rectangle for composition j.
    unit->rects[j] = {l, t, r, b};
  }
  // Prepended, so FindByName sees the newest record first.
  unit->next = units_;
  units_ = unit;
  return unit;
}

// Each 4-byte frame is a big-endian unit number, then a big-endian wait. The unit is stored
// without a reference of its own being taken here. When the list is freed, ReleaseAnmRec gives
// back one reference of it.
SprAnm* CTamvikSpr::BuildAnm(const char* name, SprUnit* unit,
                             const std::vector<SprRawBlock>* blocks) {
  if (blocks == nullptr) return nullptr;
  auto* anm = new SprAnm;
  anm->name = SprRecordName(name);
  anm->unit = unit;
  anm->animations.resize(blocks->size());
  for (size_t j = 0; j < blocks->size(); ++j) {
    const SprRawBlock& block = (*blocks)[j];
    const uint32_t count =
        std::min<uint32_t>(block.count, static_cast<uint32_t>(block.bytes.size() / 4));
    auto& frames = anm->animations[j];
    frames.resize(count);
    for (uint32_t f = 0; f < count; ++f) {
      frames[f].unit = SprBe16(block.bytes.data() + 4 * size_t{f});
      frames[f].wait = SprBe16(block.bytes.data() + 4 * size_t{f} + 2);
    }
  }
  anm->next = anms_;
  anms_ = anm;
  return anm;
}

// Reads `count` 16-byte entries from `data`. The caller must supply that many bytes; nothing here
// measures them.
SlgMapSpr* CTamvikSpr::BuildSlgMap(const char* name, std::vector<SprRec*> sprites,
                                   uint32_t count, uint16_t scale_flag, const uint8_t* data) {
  if (data == nullptr) return nullptr;
  const int scale = scale_flag == 1 ? 1 : 2;
  auto* map = new SlgMapSpr;
  map->name = SprRecordName(name);
  map->sprites = std::move(sprites);
  map->data.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* in = data + 16 * size_t{i};
    auto& words = map->data[i];
    // Words 0, 2 and 3 are decoded as big-endian. Words 2 and 3 are positions times the scale,
    // kept in 16 bits: 200 at scale 2 becomes 400.
    std::memcpy(words.data(), in, 16);  // words 1 and 4-7 as stored
    words[0] = SprBe16(in);
    words[2] = static_cast<uint16_t>(SprBe16(in + 4) * scale);
    words[3] = static_cast<uint16_t>(SprBe16(in + 6) * scale);
  }
  map->next = slg_maps_;
  slg_maps_ = map;
  return map;
}

// A found record gains a reference. Each successful Find must later be matched by a
// ReleaseUnitRec, ReleaseAnmRec or ReleaseSlgMap.
SprUnit* CTamvikSpr::FindUnit(const char* name) {
  SprUnit* unit = FindByName(units_, name);
  if (unit != nullptr) ++unit->ref;
  return unit;
}

SprAnm* CTamvikSpr::FindAnm(const char* name) {
  SprAnm* anm = FindByName(anms_, name);
  if (anm != nullptr) ++anm->ref;
  return anm;
}

SlgMapSpr* CTamvikSpr::FindSlgMap(const char* name) {
  SlgMapSpr* map = FindByName(slg_maps_, name);
  if (map != nullptr) ++map->ref;
  return map;
}

// Does not unlink: every caller has already taken the record off its list.
void CTamvikSpr::FreeUnit(SprUnit* unit) {
  DeleteSprites(unit->sprites);
  delete unit;
}

void CTamvikSpr::FreeAnm(SprAnm* anm) { delete anm; }

void CTamvikSpr::FreeSlgMap(SlgMapSpr* map) {
  DeleteSprites(map->sprites);
  delete map;
}

// A pointer not on the list, null included, returns 0 without touching any count. Otherwise the
// result is 1, and the record is freed only when its count falls to 0 or below: a count of 2
// becomes 1 and the record stays, a count of 1 frees it.
int CTamvikSpr::ReleaseUnitRec(SprUnit* unit) {
  bool listed = false;
  for (SprUnit* u = units_; u != nullptr; u = u->next) listed = listed || u == unit;
  if (!listed) return 0;
  if (--unit->ref > 0) return 1;
  Unlink(&units_, unit);
  FreeUnit(unit);
  return 1;
}

int CTamvikSpr::ReleaseAnmRec(SprAnm* anm) {
  bool listed = false;
  for (SprAnm* a = anms_; a != nullptr; a = a->next) listed = listed || a == anm;
  if (!listed) return 0;
  if (--anm->ref > 0) return 1;
  // Animations still playing from the list would be left on a freed list.
  DeleteAnmPlays(anm);
  Unlink(&anms_, anm);
  // The list's unit loses one reference and is freed with it if that was the last.
  if (anm->unit != nullptr) ReleaseUnitRec(anm->unit);
  FreeAnm(anm);
  return 1;
}

int CTamvikSpr::ReleaseSlgMap(SlgMapSpr* map) {
  bool listed = false;
  for (SlgMapSpr* m = slg_maps_; m != nullptr; m = m->next) listed = listed || m == map;
  if (!listed) return 0;
  if (--map->ref > 0) return 1;
  Unlink(&slg_maps_, map);
  FreeSlgMap(map);
  return 1;
}

// Frees every unit whatever its reference count; handles or pointers held elsewhere are not
// updated.
void CTamvikSpr::DeleteAllUnit() {
  // Lists still held lose their unit rather than keep a freed one: their frames draw nothing.
  for (SprAnm* anm = anms_; anm != nullptr; anm = anm->next) anm->unit = nullptr;
  while (units_ != nullptr) {
    SprUnit* unit = units_;
    units_ = unit->next;
    FreeUnit(unit);
  }
}

// Each list's plays end before the list is freed. Its unit is not released here; DeleteAllUnit
// frees units separately.
void CTamvikSpr::DeleteAllAnm() {
  while (anms_ != nullptr) {
    SprAnm* anm = anms_;
    DeleteAnmPlays(anm);
    anms_ = anm->next;
    FreeAnm(anm);
  }
}

void CTamvikSpr::DeleteAllSlgMap() {
  while (slg_maps_ != nullptr) {
    SlgMapSpr* map = slg_maps_;
    slg_maps_ = map->next;
    FreeSlgMap(map);
  }
}

// ---- Units on screen ----

SprUnitHandle* CTamvikSpr::TakeHandle() {
  // An exhausted pool returns null. PutUnitWork traces that case.
  if (free_top_ == 0) return nullptr;
  const size_t index = free_[static_cast<size_t>(--free_top_)];
  std::unique_ptr<SprUnitHandle>& handle = handles_[index];
  // Handle objects are made on first use and kept, so a pool slot always returns the same pointer,
  // which HandleIndex relies on.
  if (handle == nullptr) handle = std::make_unique<SprUnitHandle>();
  in_use_[index] = true;
  handle->count = 0;
  return handle.get();
}

// Expects a handle of this pool that is in use; its index goes back on top of the free stack.
void CTamvikSpr::GiveHandle(SprUnitHandle* handle) {
  const int index = HandleIndex(handle);
  handle->count = 0;
  in_use_[static_cast<size_t>(index)] = false;
  free_[static_cast<size_t>(free_top_++)] = static_cast<uint8_t>(index);
}

// A linear search. Null or a pointer from outside the pool gives -1.
int CTamvikSpr::HandleIndex(const SprUnitHandle* handle) const {
  for (size_t i = 0; i < handles_.size(); ++i) {
    if (handle != nullptr && handles_[i].get() == handle) return static_cast<int>(i);
  }
  return -1;
}

// A null unit fails silently; a composition number past the count fails with a trace naming
// `caller`.
const SprUnitComposition* CTamvikSpr::Composition(const SprUnit* unit, uint32_t n,
                                                  const char* caller) const {
  if (unit == nullptr) return nullptr;
  if (n >= unit->UnitNum()) {
    DebugPrint("%s: %s unitNo(%u>=%u) is too large\n", caller, unit->name.c_str(), n,
               unit->UnitNum());
    return nullptr;
  }
  return &unit->units[n];
}

SprUnitHandle* CTamvikSpr::PutUnitWork(SprUnit* unit, uint32_t n, const SpxAnimeBlock& place,
                                       const char* name) {
  const SprUnitComposition* comp = Composition(unit, n, "CTamvikSpr::PutUnitWork");
  if (comp == nullptr) return nullptr;
  SprUnitHandle* handle = TakeHandle();
  if (handle == nullptr) {
    DebugPrint("Unit Buffer is too small!(%d)\n", kSprUnitHandleCount);
    return nullptr;
  }
  // A composition with kSprUnitEntryLimit entries or more is refused whole, and the handle goes
  // back to the pool.
  if (comp->count >= kSprUnitEntryLimit) {
    DebugPrint("Unit Spr Num is too small!(%d)\n", static_cast<int>(kSprUnitEntryLimit));
    GiveHandle(handle);
    return nullptr;
  }
  CDdrawSpr& spr = Ctx().ddraw_spr;
  const bool rotated = place.rotation != 0;
  double cos_a = 1.0, sin_a = 0.0;
  if (rotated) {
    // The rotation word is divided by 256 and used as radians for cos and sin.
    const double a = place.rotation / 256.0;
    cos_a = std::cos(a);
    sin_a = std::sin(a);
  }
  const std::array<int32_t, 4>* corners = place.corners ? &*place.corners : nullptr;
  for (uint32_t e = 0; e < comp->count; ++e) {
    const uint16_t* w = comp->Entry(e);
    // Word 15 picks the entry's sprite out of the unit's sprite table.
    SprRec* sprite = GetUnitSprID(unit, w[15]);
    if (sprite == nullptr) continue;  // past the table or an empty image: nothing to show
    // The offset is word 16/17 times the scale times the 16.16 zoom. For example, w16 10 at scale
    // 2 gives 20 at zoom 0x10000, and 10 at zoom 0x8000.
    const int64_t s = I16(w[14]);
    int64_t ox = int64_t{I16(w[16])} * s * place.zoom_x / 65536;
    int64_t oy = int64_t{I16(w[17])} * s * place.zoom_y / 65536;
    if (corners != nullptr) {
      // With four corners, the offset is further scaled by the 16.16 mean of corners 0 and 2 for
      // x, and 1 and 3 for y.
      ox = ox * (int64_t{(*corners)[0]} + (*corners)[2]) / 2 / 65536;
      oy = oy * (int64_t{(*corners)[1]} + (*corners)[3]) / 2 / 65536;
    }
    if (rotated) {
      // Turns the offset about the placement point. The cast truncates toward zero.
      const double rx = cos_a * static_cast<double>(ox) - sin_a * static_cast<double>(oy);
      const double ry = cos_a * static_cast<double>(oy) + sin_a * static_cast<double>(ox);
      ox = static_cast<int64_t>(rx);
      oy = static_cast<int64_t>(ry);
    }
    int64_t cx, cy;
    // Bit 0x10 of `reverse` mirrors the x offset and takes the sprite's centre from word 8 instead
    // of the negated word 6. Bit 0x20 does the same for y with words 11 and 7.
    if ((place.reverse & 0x10) != 0) {
      ox = -ox;
      cx = I16(w[8]) * s;
    } else {
      cx = -(I16(w[6]) * s);
    }
    if ((place.reverse & 0x20) != 0) {
      oy = -oy;
      cy = I16(w[11]) * s;
    } else {
      cy = -(I16(w[7]) * s);
    }
    // The entry's own mirror bits in word 0 are XORed with the placement's, so a file-mirrored
    // entry placed mirrored shows unmirrored.
    const uint32_t mirror = (w[0] ^ place.reverse) & (CDdrawSpr::kMirrorLeftRight | CDdrawSpr::kMirrorUpDown);
    SprBufferEntry* entry =
        spr.SetBuffer(name, sprite, static_cast<int>(place.x + ox), static_cast<int>(place.y + oy),
                      place.surface, static_cast<int>(place.color_key), place.priority, mirror);
    if (entry == nullptr) continue;  // the sprite buffer is full: this entry is not shown
    spr.SetBufferCenter(entry, static_cast<int>(cx), static_cast<int>(cy));
    spr.SetBufferZoom(entry, place.zoom_x, place.zoom_y);
    int32_t rotation = place.rotation;
    // A nonzero word 18 adds the entry's own turn to the placement's rotation.
    if (w[18] != 0) rotation += static_cast<int32_t>((uint32_t{w[18]} * 804) >> 15);
    spr.SetBufferRotZ(entry, rotation);
    if (corners != nullptr) spr.SetBufferZoom4(entry, corners->data());
    spr.SetBufferAlpha(entry, place.alpha);
    // Only entries the buffer took are recorded, so `count` can end below the composition's count.
    handle->entries[handle->count++] = entry;
  }
  if (name == nullptr) handle->count = 0;  // one-frame entries belong to the draw walk
  return handle;
}

// Gives 0 for a bad composition. The rectangle is scaled by the zoom at the position, which is
// kept in 16 bits. The unit counts as off screen only when wholly left of -128, right of 768,
// above -48 or below 592: x 800 with rect.left 0 gives 0.
int CTamvikSpr::IsUnitOnScreen(SprUnit* unit, uint32_t n, const SpxAnimeBlock& place) const {
  if (Composition(unit, n, "CTamvikSpr::IsUnitOnScreen") == nullptr) return 0;
  const Rect& r = unit->rects[n];
  const int64_t x = I16(place.x), y = I16(place.y);
  if (x + int64_t{r.right} * place.zoom_x / 65536 < -128) return 0;
  if (x + int64_t{r.left} * place.zoom_x / 65536 > 768) return 0;
  if (y + int64_t{r.bottom} * place.zoom_y / 65536 < -48) return 0;
  if (y + int64_t{r.top} * place.zoom_y / 65536 > 592) return 0;
  return 1;
}

// An off-screen unit returns null, the same as a failure, and takes no handle.
SprUnitHandle* CTamvikSpr::PutUnitChecked(SprUnit* unit, uint32_t n, const SpxAnimeBlock& place) {
  if (!IsUnitOnScreen(unit, n, place)) return nullptr;
  return PutUnitWork(unit, n, place, CDdrawSpr::kBuffered);
}

// Zoom, rotation, reverse and the other fields keep SpxAnimeBlock's defaults.
SprUnitHandle* CTamvikSpr::PutUnit(SprUnit* unit, uint32_t n, int x, int y, SurfaceId surface,
                                   int color_key) {
  SpxAnimeBlock place;
  place.x = x;
  place.y = y;
  place.surface = surface;
  place.color_key = static_cast<uint32_t>(color_key);
  return PutUnitChecked(unit, n, place);
}

// Draws for one frame only: the unnamed entries belong to the draw walk and the handle returns at
// once. The result is 1 even when the buffer took no entry.
int CTamvikSpr::DrawUnit(SprUnit* unit, uint32_t n, int x, int y, SurfaceId surface,
                         int color_key, uint32_t reverse, int priority, int32_t zoom_x,
                         int32_t zoom_y) {
  SpxAnimeBlock place;
  place.x = x;
  place.y = y;
  place.surface = surface;
  place.color_key = static_cast<uint32_t>(color_key);
  place.reverse = reverse;
  place.priority = priority;
  place.zoom_x = zoom_x;
  place.zoom_y = zoom_y;
  SprUnitHandle* handle = PutUnitWork(unit, n, place, nullptr);
  if (handle == nullptr) return 0;
  GiveHandle(handle);
  return 1;
}

// The caller's variable is cleared first, so releasing the same variable again returns 0.
int CTamvikSpr::ReleaseUnit(SprUnitHandle** variable) {
  if (variable == nullptr) return 0;
  SprUnitHandle* handle = *variable;
  *variable = nullptr;
  if (handle == nullptr) return 0;
  const int index = HandleIndex(handle);
  // A pointer from outside the pool, or one already given back, deletes nothing.
  if (index < 0 || !in_use_[static_cast<size_t>(index)]) {
    return 0;  // not a live handle of the pool
  }
  CDdrawSpr& spr = Ctx().ddraw_spr;
  for (uint32_t i = 0; i < handle->count; ++i) spr.DeleteBuffer(&handle->entries[i]);
  GiveHandle(handle);
  return 1;
}

// Shifts every recorded entry by dx, dy. An entry whose position cannot be read is skipped.
int CTamvikSpr::MoveUnit(SprUnitHandle* handle, int dx, int dy) {
  if (handle == nullptr) return 0;
  CDdrawSpr& spr = Ctx().ddraw_spr;
  for (uint32_t i = 0; i < handle->count; ++i) {
    int x = 0, y = 0;
    if (spr.GetBufferPos(handle->entries[i], &x, &y)) spr.SetBufferPos(handle->entries[i], x + dx, y + dy);
  }
  return 1;
}

int CTamvikSpr::SetUnitPriority(SprUnitHandle* handle, int priority) {
  if (handle == nullptr) return 0;
  CDdrawSpr& spr = Ctx().ddraw_spr;
  for (uint32_t i = 0; i < handle->count; ++i) spr.SetBufferPriority(handle->entries[i], priority);
  return 1;
}

// An empty sprite table returns null without a trace; a number past the table is traced.
SprRec* CTamvikSpr::GetUnitSprID(const SprUnit* unit, uint32_t n) const {
  if (unit == nullptr || unit->sprites.empty()) return nullptr;
  if (n >= unit->SprNum()) {
    DebugPrint("CTamvikSpr::GetUnitSprID: %s sprNo(%d>=%d) is too large\n", unit->name.c_str(),
               static_cast<int>(n), static_cast<int>(unit->SprNum()));
    return nullptr;
  }
  return unit->sprites[n];
}

// `out` is zeroed first, so a failed call leaves an empty rectangle. The position is kept in 16
// bits and added: rect {-8,-16,24,0} at 100,50 gives {92,34,124,50}.
int CTamvikSpr::GetUnitRect(Rect* out, const SprUnit* unit, uint32_t n, int x, int y) const {
  if (out == nullptr) return 0;
  *out = {};
  if (Composition(unit, n, "CTamvikSpr::GetUnitRect") == nullptr) return 0;
  const Rect& r = unit->rects[n];
  const int32_t dx = I16(x), dy = I16(y);
  *out = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  return 1;
}

// The alpha goes onto the sprites themselves, so every placement of this unit's sprites shows it,
// including other compositions using them.
int CTamvikSpr::SetUnitAlpha(SprUnit* unit, uint32_t n, BlendWord alpha) {
  const SprUnitComposition* comp = Composition(unit, n, "CTamvikSpr::SetUnitAlpha");
  if (comp == nullptr) return 0;
  CDdrawSpr& spr = Ctx().ddraw_spr;
  for (uint32_t e = 0; e < comp->count; ++e) {
    SprRec* sprite = GetUnitSprID(unit, comp->Entry(e)[15]);
    if (sprite != nullptr) spr.SetSpriteAlpha(sprite, alpha);
  }
  return 1;
}

// Lists at most 21 units, starting from list index `first`.
void CTamvikSpr::Enum(int first) const {
  DebugPrint("CtamvikSpr::Enum Unit List\n");
  int index = 0, shown = 0;
  for (const SprUnit* u = units_; u != nullptr && shown < 21; u = u->next, ++index) {
    if (index < first) continue;
    DebugPrint("No%3d Ref:%2d UnitNum:%3d SprNum:%d ", index, u->ref,
               static_cast<int>(u->UnitNum()), static_cast<int>(u->SprNum()));
    DebugPrint("%s\n", u->name.c_str());
    ++shown;
  }
  DebugPrint("CtamvikSpr::Enum Unit List End.\n");
}

// ---- Animations ----

AnimeHandle CTamvikSpr::PlayAnm(SprAnm* anm, uint32_t n, int x, int y, int priority, uint32_t loop,
                              SurfaceId surface, int color_key, uint32_t reverse) {
  // Null without an animation kind, or for a list number past the count (traced).
  if (anm == nullptr || kind_ == nullptr) return nullptr;
  if (n >= anm->AnmDataNum()) {
    DebugPrint(" PlayAnm %s: AnmNo(%d) is too large\n", anm->name.c_str(), static_cast<int>(n));
    return nullptr;
  }
  return kind_->CreateSpx(anm, n, static_cast<uint32_t>(anm->animations[n].size()), x, y, reverse,
                          loop, surface, color_key, priority);
}

// Without an animation kind, the handle is still cleared and the result is 0.
int CTamvikSpr::ReleaseAnm(AnimeHandle* handle) {
  if (kind_ == nullptr) {
    if (handle != nullptr) *handle = nullptr;
    return 0;
  }
  return kind_->DeleteSpxRef(handle);
}

int CTamvikSpr::DeleteAnmPlays(SprAnm* anm) {
  if (anm == nullptr || kind_ == nullptr) return 0;
  return kind_->DeleteBySpx(anm);
}

// The unit drawn for the previous frame is released before the new frame is drawn. A negative
// frame leaves nothing drawn.
int CTamvikSpr::PutAnmFrame(SpxAnimeBlock& block) {
  if (block.drawn != nullptr) ReleaseUnit(&block.drawn);
  if (block.frame < 0) return 0;
  const SprAnmFrame* frame =
      GetAnmFrame(block.anm, block.animation, static_cast<uint32_t>(block.frame));
  if (frame == nullptr) return 0;
  // A unit number past the unit count draws nothing (PutUnitChecked traces it).
  block.drawn = PutUnitChecked(block.anm->unit, frame->unit, block);
  return block.drawn != nullptr ? 1 : 0;
}

uint32_t CTamvikSpr::GetAnmFrameNum(const SprAnm* anm, uint32_t n) const {
  if (anm == nullptr || n >= anm->AnmDataNum()) return 0;
  return static_cast<uint32_t>(anm->animations[n].size());
}

const SprAnmFrame* CTamvikSpr::GetAnmFrame(const SprAnm* anm, uint32_t n, uint32_t m) const {
  if (anm == nullptr || n >= anm->AnmDataNum() || m >= anm->animations[n].size()) return nullptr;
  return &anm->animations[n][m];
}

uint16_t CTamvikSpr::GetAnmFrameWait(const SprAnm* anm, uint32_t n, uint32_t m) const {
  const SprAnmFrame* frame = GetAnmFrame(anm, n, m);
  return frame != nullptr ? frame->wait : 0;
}

uint16_t CTamvikSpr::GetAnmFrameUnitNo(const SprAnm* anm, uint32_t n, uint32_t m) const {
  const SprAnmFrame* frame = GetAnmFrame(anm, n, m);
  return frame != nullptr ? frame->unit : 0;
}

SprRec* CTamvikSpr::GetAnmUnitSprID(const SprAnm* anm, uint32_t n) const {
  return anm != nullptr ? GetUnitSprID(anm->unit, n) : nullptr;
}

uint32_t CTamvikSpr::GetAnmFrameSprites(const SprAnm* anm, uint32_t n, uint32_t m,
                                        std::vector<SprRec*>* out) const {
  if (out != nullptr) out->clear();
  const SprAnmFrame* frame = GetAnmFrame(anm, n, m);
  if (frame == nullptr) return 0;
  const SprUnitComposition* comp = Composition(anm->unit, frame->unit, "GetAnmFrameSprites");
  if (comp == nullptr) return 0;
  if (out != nullptr) {
    for (uint32_t e = 0; e < comp->count; ++e) out->push_back(GetUnitSprID(anm->unit, comp->Entry(e)[15]));
  }
  return comp->count;
}

// A positive frame counter is reported one lower (3 gives 2), while 0 and negative values pass as
// they are. An unknown handle gives 0.
int32_t CTamvikSpr::GetAnmFrameNo(AnimeHandle handle) const {
  const SpxAnimeBlock* block = kind_ != nullptr ? kind_->Block(handle) : nullptr;
  if (block == nullptr) return 0;
  return block->frame > 0 ? block->frame - 1 : block->frame;
}

// Every frame's unit gets the alpha; a unit shown by several frames is set once per frame.
int CTamvikSpr::SetAnmAlpha(SprAnm* anm, uint32_t n, BlendWord alpha) {
  if (anm == nullptr || n >= anm->AnmDataNum()) return 0;
  for (const SprAnmFrame& frame : anm->animations[n]) SetUnitAlpha(anm->unit, frame.unit, alpha);
  return 1;
}

// A list without a unit has nothing to bake and still returns 1.
int CTamvikSpr::BakeAnmAlpha(SprAnm* anm, uint32_t n, int32_t alpha) {
  if (anm == nullptr || n >= anm->AnmDataNum()) return 0;
  SprUnit* unit = anm->unit;
  if (unit == nullptr) return 1;
  CDdrawSpr& spr = Ctx().ddraw_spr;
  // Each picture once while it stays loaded, though several frames show it or a second bake
  // finds the set still loaded (another holder kept it): baking twice would scale it twice.
  if (unit->baked.size() != unit->sprites.size()) unit->baked.assign(unit->sprites.size(), 0);
  // Each picture is blended onto itself from a copy: the engine's working surface holds it (no
  // allocation in the middle of an attack); a picture too large for it gets a sprite copy, one
  // serving every sprite of its size (CopySprite fills a copy of the same size in place).
  SprRec work;
  // The one shared sprite copy, made only when needed and replaced when CopySprite returns
  // another.
  SprRec* copy = nullptr;
  for (const SprAnmFrame& frame : anm->animations[n]) {
    const SprUnitComposition* comp = Composition(unit, frame.unit, "CTamvikSpr::BakeAnmAlpha");
    if (comp == nullptr) continue;
    for (uint32_t e = 0; e < comp->count; ++e) {
      const uint16_t k = comp->Entry(e)[15];
      SprRec* sprite = GetUnitSprID(unit, k);
      // The flag is set before copying, so a sprite whose surface or copy fails is not tried
      // again.
      if (sprite == nullptr || unit->baked[k] != 0) continue;
      unit->baked[k] = 1;
      platform::Surface* own = spr.GetSpriteSurface(sprite);
      if (own == nullptr) continue;
      SprRec* from = &work;
      // The working surface is used first. Only when it cannot hold the sprite is a sprite copy
      // filled or made.
      if (!spr.CopySpriteToWork(sprite, work)) {
        SprRec* made = spr.CopySprite(sprite, copy);
        if (made == nullptr) continue;
        if (made != copy) {
          spr.DeleteSprite(&copy);
          copy = made;
        }
        from = copy;
      }
      // The copy carries the blend and is drawn opaque and unzoomed onto the sprite's own surface
      // at its origin, so the sprite's pixels become the blended ones.
      spr.SetSpriteAlpha(from, static_cast<BlendWord>(alpha + 0x20000));
      spr.PutSpriteEx(from, -from->rect.left, -from->rect.top, own, 1, 0, nullptr,
                      CDdrawSpr::kZoomOne, CDdrawSpr::kZoomOne, 0, nullptr, 0, 0,
                      CDdrawSpr::kOpaque);
    }
  }
  // The shared copy, if one was made, is released once after every sprite.
  spr.DeleteSprite(&copy);
  return 1;
}

void CTamvikSpr::EnumAnime(int first) const {
  DebugPrint("CtamvikSpr::Enum Anime List\n");
  int index = 0, shown = 0;
  for (const SprAnm* a = anms_; a != nullptr && shown < 21; a = a->next, ++index) {
    if (index < first) continue;
    DebugPrint("No%3d Ref:%2d AnmDataNum:%3d %s\n", index, a->ref,
               static_cast<int>(a->AnmDataNum()), a->name.c_str());
    ++shown;
  }
  DebugPrint("CtamvikSpr::Enum Anime List End.\n");
}

// ---- Battle-map records ----

SprRec* CTamvikSpr::GetSlgMapSprID(const SlgMapSpr* map, uint32_t n) const {
  // Null map gives null; a number past the sprite table is traced and gives null.
  if (map == nullptr) return nullptr;
  if (n >= map->sprites.size()) {
    DebugPrint("CTamvikSpr::GetSlgMapSprID: sprNo(%d>=%d) is too large\n", static_cast<int>(n),
               static_cast<int>(map->sprites.size()));
    return nullptr;
  }
  return map->sprites[n];
}

uint32_t CTamvikSpr::GetSlgMapDataNum(const SlgMapSpr* map) const {
  return map != nullptr ? static_cast<uint32_t>(map->data.size()) : 0;
}

// Returns word 0. An out-of-range number is traced and also gives 0, the same as a stored 0.
int32_t CTamvikSpr::GetSlgMapData(const SlgMapSpr* map, uint32_t n) const {
  if (map == nullptr) return 0;
  if (n >= map->data.size()) {
    DebugPrint("CTamvikSpr::GetSlgMapData: dataNo(%d>=%d) is too large\n", static_cast<int>(n),
               static_cast<int>(map->data.size()));
    return 0;
  }
  return map->data[n][0];
}

// Returns 1 or 0 and gives words 2 and 3 as signed positions: 0xFFF6 becomes -10.
int32_t CTamvikSpr::GetSlgMapData(const SlgMapSpr* map, uint32_t n, int32_t* word2,
                                  int32_t* word3) const {
  if (map == nullptr) return 0;
  if (n >= map->data.size()) {
    DebugPrint("CTamvikSpr::GetSlgMapData: dataNo(%d>=%d) is too large\n", static_cast<int>(n),
               static_cast<int>(map->data.size()));
    return 0;
  }
  // Positions: signed 16-bit.
  if (word2 != nullptr) *word2 = static_cast<int16_t>(map->data[n][2]);
  if (word3 != nullptr) *word3 = static_cast<int16_t>(map->data[n][3]);
  return 1;
}
