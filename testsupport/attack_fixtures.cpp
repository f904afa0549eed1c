/*
 * Builds, for tests, the sprite files and table rows of one unit kind's attack animations. The
 * constructor fills default animation and picture lists per slot, and Slot, Pictures, Omit, Apply
 * and DrawLengths edit those lists in place, returning the object for chaining. Build turns one
 * slot's list into file bytes, Kept keeps those bytes for the process under the text Key makes,
 * and Lay writes every non-empty slot along with the effect and voice waves its animations name.
 * File and Lay read the lists as they stand, so edits must come first.
 */
#include "testsupport/attack_fixtures.h"

#include <map>
#include <mutex>
#include <set>

#include "battle/slg_tables.h"
#include "engine/files/random.h"
#include "testsupport/slg_table_writer.h"
#include "testsupport/temp_tree.h"

namespace testsupport {

namespace {

constexpr SprRgb kBlack{0, 0, 0};
constexpr SprRgb kMarker{31, 31, 31};
constexpr int kSituations[] = {kSlgVoiceAttack, kSlgVoiceCritical, kSlgVoiceSpecial,
                               kSlgVoiceGattai};

bool IsPictureSlot(int slot) { return slot == kAnmSpecialBg || slot == kAnmGattaiBg; }

std::string SeFile(int n) { return "se" + std::to_string(n) + ".wav"; }
std::string VoiceFile(int n) { return "v" + std::to_string(n) + ".wav"; }

}  // namespace

AttackFixtures::AttackFixtures(int kind) : kind_(kind) {
  for (int slot = 0; slot < kSlgAnmSlots; ++slot) {
    // BASE_EFFECT gets no entry at all, so it is neither built nor named in UnitAnm.TAB unless a
    // test adds it with Slot.
    if (slot == kAnmBaseEffect) continue;
    if (IsPictureSlot(slot)) {
      pictures_[slot] = std::vector<AttackPicture>(kPictures);
    } else {
      anims_[slot] = std::vector<AttackAnim>(slot == kAnmBaseBody ? kBaseAnims : kSlotAnims);
    }
  }
}

// A slot that also has pictures still builds as pictures, because Key and Build look in pictures_
// first.
AttackFixtures& AttackFixtures::Slot(int slot, std::vector<AttackAnim> anims) {
  anims_[slot] = std::move(anims);
  return *this;
}

AttackFixtures& AttackFixtures::Slot(int slot, int count, const AttackAnim& anim) {
  return Slot(slot, std::vector<AttackAnim>(static_cast<size_t>(count), anim));
}

AttackFixtures& AttackFixtures::Pictures(int slot, std::vector<AttackPicture> pictures) {
  pictures_[slot] = std::move(pictures);
  return *this;
}

AttackFixtures& AttackFixtures::Omit(int slot) {
  anims_.erase(slot);
  pictures_.erase(slot);
  return *this;
}

AttackFixtures& AttackFixtures::Apply(Variant variant, int type) {
  switch (variant) {
    case Variant::kFull: break;
    case Variant::kTwoFrames: EveryFrames(2); break;
    case Variant::kOneFrame: EveryFrames(1); break;
    case Variant::kNoFrames: EveryFrames(0); break;
    // Omit drops both lists of the slot the attack type maps to, so Lay neither writes it nor
    // names it.
    case Variant::kMissingSlot: Omit(GetAtkEffectUnitAnmfromAtkType(type)); break;
    case Variant::kMissingPicture:
      // Keeps each picture slot's first picture; an empty list gains one default 64 x 64 picture
      // from resize.
      for (auto& [slot, pictures] : pictures_) pictures.resize(1);
      break;
  }
  return *this;
}

void AttackFixtures::EveryFrames(int frames) {
  for (auto& [slot, anims] : anims_) {
    if (slot == kAnmBaseBody) continue;
    for (AttackAnim& a : anims) a.frames = frames;
  }
}

AttackFixtures& AttackFixtures::DrawLengths(uint32_t seed) {
  constexpr int kLongest = 300;
  GameRandom random;
  random.Seed(seed);
  for (auto& [slot, anims] : anims_) {
    if (slot == kAnmBaseBody) continue;
    // Next() % kLongest lies in 0-299, so lengths run 1-300; the map visits slots in ascending
    // order, so the same seed gives each animation the same length.
    for (AttackAnim& a : anims) a.frames = 1 + random.Next() % kLongest;
  }
  return *this;
}

SprRgb AttackFixtures::Colour(int kind, int slot, int n) {
  // Packs kind, slot and n mod 16 into one number, plus 1 so it is never zero, then splits its low
  // 15 bits into three 5-bit channels. Example: kind 0, slot 1, n 0 gives v = 17, so {17, 0, 0}; n
  // 17 gives the same colour as n 1.
  const int v = (kind * kSlgAnmSlots + slot) * 16 + (n % 16) + 1;
  return {static_cast<uint8_t>(v & 31), static_cast<uint8_t>((v >> 5) & 31),
          static_cast<uint8_t>((v >> 10) & 31)};
}

std::string AttackFixtures::FileName(int kind, int slot) {
  return "atk" + std::to_string(kind) + "_" + std::to_string(slot) + ".spr";
}

// A slot's file is the same bytes for the same kind, slot and contents, and rows lay the same sets
// case after case: each one is built once per process and kept (they are small but for the picture
// slots; at most kKeptBytes in all, beyond which they are built each time).
std::string AttackFixtures::Key(int slot) const {
  // The key holds every value Build reads (picture sizes, or frames, ticks, side and events), so
  // two fixtures with equal keys share one set of bytes.
  std::string key = std::to_string(kind_) + ":" + std::to_string(slot);
  if (const auto p = pictures_.find(slot); p != pictures_.end()) {
    key += " pictures";
    for (const AttackPicture& pic : p->second) {
      key += ' ';
      key += std::to_string(pic.width);
      key += 'x';
      key += std::to_string(pic.height);
    }
  } else if (const auto a = anims_.find(slot); a != anims_.end()) {
    key += " anims";
    for (const AttackAnim& anim : a->second) {
      // Appended piece by piece: a chain of temporaries trips g++ 12's overlap check.
      key += ' ';
      key += std::to_string(anim.frames);
      key += ',';
      key += std::to_string(anim.ticks);
      key += ',';
      key += std::to_string(anim.side);
      for (const auto& [at, code] : anim.events) {
        key += ',';
        key += std::to_string(at);
        key += '@';
        key += std::to_string(code);
      }
    }
  }
  return key;
}

const std::vector<uint8_t>& AttackFixtures::Kept(int slot) const {
  static constexpr size_t kKeptBytes = size_t{48} << 20;
  static std::mutex mutex;
  // Allocated and never deleted, so the map is not destroyed at exit and the references Kept hands
  // out stay valid to the end.
  static auto& kept = *new std::map<std::string, std::vector<uint8_t>>;
  static size_t kept_bytes = 0;
  // Holds a file that is not cached (empty, or over the cap); the reference to it stays valid only
  // until the same thread calls Kept again.
  thread_local std::vector<uint8_t> built;
  // A slot with neither list, such as an omitted one, gives an empty file, which Lay skips.
  if (!pictures_.contains(slot) && !anims_.contains(slot)) {
    built.clear();
    return built;
  }
  const std::string key = Key(slot);
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (const auto k = kept.find(key); k != kept.end()) return k->second;
  }
  // Built outside the lock so one build does not hold up other threads; two threads may then build
  // the same key, and emplace keeps the entry stored first.
  built = Build(slot);
  const std::lock_guard<std::mutex> lock(mutex);
  // Past the cap the bytes go back uncached, so the next call with this key builds them again.
  if (kept_bytes + built.size() > kKeptBytes) return built;
  kept_bytes += built.size();
  return kept.emplace(key, built).first->second;
}

// Copies the bytes out, so the result outlives the per-thread buffer Kept may return.
std::vector<uint8_t> AttackFixtures::File(int slot) const { return Kept(slot); }

std::vector<uint8_t> AttackFixtures::Build(int slot) const {
  if (const auto p = pictures_.find(slot); p != pictures_.end()) {
    std::vector<SprRgb> colours{kBlack};
    std::vector<SprImage> images;
    for (size_t i = 0; i < p->second.size(); ++i) {
      const AttackPicture& pic = p->second[i];
      colours.push_back(Colour(kind_, slot, static_cast<int>(i)));
      images.emplace_back(pic.width, pic.height, kSprDepth8, 0,
                          std::vector<uint8_t>(size_t{pic.width} * pic.height,
                                               static_cast<uint8_t>(i + 1)));
    }
    return PictureFile(colours, images);
  }
  const auto a = anims_.find(slot);
  if (a == anims_.end()) return {};
  // Colour 0 black (the key), 1 the marker, 2 + n animation n.
  std::vector<SprRgb> colours{kBlack, kMarker};
  std::vector<SprImage> images;
  std::vector<std::vector<SprUnitEntry>> units;
  std::vector<std::vector<SprFrameSpec>> animations;
  for (size_t n = 0; n < a->second.size(); ++n) {
    const AttackAnim& anim = a->second[n];
    const int side = anim.side;
    colours.push_back(Colour(kind_, slot, static_cast<int>(n)));
    // Row-major: the first kMarkerWidth columns take palette index 1, the marker, and the rest 2 +
    // n.
    std::vector<uint8_t> pixels(static_cast<size_t>(side * side));
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        pixels[static_cast<size_t>(y * side + x)] =
            static_cast<uint8_t>(x < kMarkerWidth ? 1 : 2 + n);
      }
    }
    const auto s = static_cast<uint16_t>(side);
    images.emplace_back(s, s, kSprDepth8, 0, std::move(pixels));
    const auto half = static_cast<int16_t>(side / 2);
    // The box runs from x = -side/2 and y = -side, so the square's bottom centre sits on the
    // drawing position; it draws image n.
    units.push_back({BoxEntry(static_cast<uint16_t>(n), static_cast<int16_t>(-half),
                              static_cast<int16_t>(-side), static_cast<int16_t>(side),
                              static_cast<int16_t>(side))});
    std::vector<SprFrameSpec> frames;
    // f runs up to frames inclusive, so events at `frames` come after the last shown frame.
    // Example: frames 2 with events {(1, -1)} gives frame, event -1, frame; frames 0 leaves only
    // the events at 0.
    for (int f = 0; f <= anim.frames; ++f) {
      for (const auto& [at, code] : anim.events) {
        if (at == f) frames.push_back({static_cast<uint16_t>(n), static_cast<uint16_t>(code)});
      }
      if (f < anim.frames) frames.push_back({static_cast<uint16_t>(n), anim.ticks});
    }
    animations.push_back(std::move(frames));
  }
  return AnimationFile(colours, images, units, animations);
}

void AttackFixtures::Lay(GameTree& tree, SlgTableWriter& tables) const {
  const char* unit_name = kSlgUnitIdNames[static_cast<size_t>(kind_)];
  std::set<int> effects;
  for (int slot = 0; slot < kSlgAnmSlots; ++slot) {
    const std::vector<uint8_t>& bytes = Kept(slot);
    if (bytes.empty()) continue;
    tree.Write(SlgTableWriter::TreeRel("tamvik2\\" + FileName(slot)), bytes);
    tables.UnitAnm(unit_name, kSlgAnmSlotNames[static_cast<size_t>(slot)], FileName(slot));
    if (const auto a = anims_.find(slot); a != anims_.end()) {
      for (const AttackAnim& anim : a->second) {
        for (const auto& [at, code] : anim.events) {
          // Only codes of -10 and below are effects; the set drops duplicates, so each effect gets
          // one table row and one wave, in ascending order.
          if (code <= -10) effects.insert(-code);
        }
      }
    }
  }
  for (const int se : effects) {
    tables.Se(se, SeFile(se));
    SlgTableWriter::LayWave(tree, "TAMVIK2\\SE\\" + SeFile(se), 0.1);
  }
  for (const int situation : kSituations) {
    const int voice = VoiceNumber(kind_, situation);
    tables.VoiceFile(voice, VoiceFile(voice));
    tables.UnitVoices(unit_name, kSlgSituationNames[static_cast<size_t>(situation)], {voice});
    SlgTableWriter::LayWave(tree, "TAMVIK2\\VOICE\\" + VoiceFile(voice), 0.1);
  }
}

}  // namespace testsupport
