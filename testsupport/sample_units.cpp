// The sample battle's units (testsupport/sample_art.h): each kind on the sample's stage drawn as a
// figure of its own (the hero, the three heroines, the ASHIGARU and the HINAWA), in the poses the
// battle plays (standing, walking, attacking, hit, hit hard, falling), and every UnitAnm set their
// moves and attacks read, each animation a picture of what it shows: the bodies the figure, the
// effects slashes, bursts, rings, petals, flames, rocks, snowflakes and smoke in the kind's colours.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "battle/slg_tables.h"
#include "testsupport/lzss_writer.h"
#include "testsupport/sample_art.h"
#include "testsupport/unit_anm_writer.h"

namespace testsupport::sample {

namespace {

constexpr double kPi = 3.14159265358979;

constexpr int kUnitW = 40;
constexpr int kUnitH = 52;
constexpr SprRgb kUnitSideColour[2] = {{6, 12, 28}, {26, 6, 6}};  // the player's blue, the enemy's red
constexpr SprRgb kMetal{26, 27, 30};
constexpr SprRgb kWood{14, 9, 4};
constexpr SprRgb kDust{20, 18, 14};

// ---- Looks ----

enum class Weapon : uint8_t { kSword, kSpear, kGun, kFan, kStaff, kWand };

// What a unit kind looks like: its person (hair, skin, clothes), a trim colour (the heroines'
// ribbon in their side's colour), whether it wears a skirt, a cape, a straw hat or a helmet, its
// weapon, and the colours of its effects.
struct Figure {
  Look look;
  SprRgb trim;
  Weapon weapon;
  bool skirt = false;
  bool cape = false;
  bool straw_hat = false;
  bool helmet = false;
  bool long_hair = false;
  SprRgb effect;  // the main colour of its effects
  SprRgb glow;    // their light edge
};

Figure FigureOf(int kind, int side) {
  const SprRgb side_colour = kUnitSideColour[side & 1];
  switch (kind) {
    case 0:  // the hero: a swordsman in his side's colour with a red cape
      return {{{20, 12, 4}, {31, 24, 19}, side_colour}, {24, 4, 6}, Weapon::kSword, false, true,
              false, false, false, {31, 27, 6}, {31, 31, 30}};
    case 1:  // heroine 1: pink hair, a white and rose dress, a fan; petals and wind
      return {{{30, 12, 19}, {31, 25, 21}, {30, 23, 26}}, side_colour, Weapon::kFan, true, false,
              false, false, true, {31, 14, 22}, {31, 28, 30}};
    case 2:  // heroine 2: auburn hair, an amber dress, a staff with a fire orb; flames and rocks
      return {{{22, 8, 3}, {30, 23, 18}, {27, 15, 5}}, side_colour, Weapon::kStaff, true, false,
              false, false, true, {31, 12, 2}, {31, 28, 10}};
    case 3:  // heroine 3: silver hair, a pale blue dress, a wand; snow and ice
      return {{{25, 27, 31}, {31, 26, 24}, {14, 22, 31}}, side_colour, Weapon::kWand, true, false,
              false, false, true, {12, 24, 31}, {28, 31, 31}};
    case 23:  // the boss of the second battle: a general in crimson armour under a helmet, a
              // sword and a red cape; fire and falling rocks
      return {{{6, 4, 4}, {28, 21, 16}, {22, 6, 4}}, {31, 24, 6}, Weapon::kSword, false, true,
              false, true, false, {31, 14, 2}, {31, 28, 12}};
    case 28:  // the sorcerer of the second battle: silver hair, a violet robe and cape, a staff;
              // rings and a shock wave of violet light
      return {{{26, 26, 28}, {29, 24, 22}, {14, 6, 20}}, {6, 2, 10}, Weapon::kStaff, true, true,
              false, false, true, {20, 8, 31}, {30, 26, 31}};
    case 15:  // the HINAWA: a gunner under a black helmet, his side's colour, a long gun
      return {{{4, 4, 4}, {29, 22, 17}, {side_colour.r, static_cast<uint8_t>(side_colour.g + 4),
                                         static_cast<uint8_t>(side_colour.b + 2)}},
              {10, 10, 12}, Weapon::kGun, false, false, false, true, false, {31, 22, 6},
              {28, 28, 28}};
    default:  // the ASHIGARU: a foot soldier under a straw hat, his side's colour, a spear
      return {{{4, 4, 4}, {31, 24, 19}, side_colour}, {27, 23, 12}, Weapon::kSpear, false, false,
              true, false, false, {31, 27, 6}, {31, 31, 30}};
  }
}

SprRgb Scaled(SprRgb c, int num, int den) {
  return {static_cast<uint8_t>(std::min(31, c.r * num / den)),
          static_cast<uint8_t>(std::min(31, c.g * num / den)),
          static_cast<uint8_t>(std::min(31, c.b * num / den))};
}

// ---- Poses ----

// How a pose bends the figure: the upper body shifted sideways (`lean`) and down (`crouch`), the
// legs apart, the hands' places (x, y from the figure's top-left), the eyes shut, the weapon
// raised or thrust out, a star of the blow behind it.
struct PoseShape {
  int lean = 0;
  int crouch = 0;
  bool stride = false;
  std::pair<int, int> weapon_hand{6, 29};
  std::pair<int, int> other_hand{34, 29};
  bool eyes_shut = false;
  bool raised = false;
  bool thrust = false;
  bool star = false;
  bool kneel = false;
};

// Each pose's shape, by UnitPose.
constexpr PoseShape kPoseShapes[] = {
    {},                                                             // standing
    {.stride = true},                                               // a stride
    {.weapon_hand = {9, 4}, .raised = true},                        // the weapon raised
    {.lean = -3, .stride = true, .weapon_hand = {2, 22}, .thrust = true},  // the stroke
    {.lean = 3, .crouch = 2, .weapon_hand = {9, 14}, .other_hand = {31, 12},
     .eyes_shut = true},                                            // hit
    {.lean = 6, .crouch = 4, .stride = true, .weapon_hand = {4, 10}, .other_hand = {38, 8},
     .eyes_shut = true, .star = true},                              // hit hard
    {.lean = 2, .crouch = 12, .weapon_hand = {8, 46}, .other_hand = {30, 44}, .eyes_shut = true,
     .kneel = true},                                                // sunk to its knees
};

PoseShape ShapeOf(UnitPose pose) { return kPoseShapes[static_cast<size_t>(pose)]; }

// The weapon in the hand at (x, y): pointing down at rest, up when raised, out to the left when
// thrust.
void DrawWeapon(Canvas& c, const Figure& f, const PoseShape& s, int x, int y) {
  const uint8_t metal = c.Colour(kMetal);
  const uint8_t wood = c.Colour(kWood);
  const uint8_t main = c.Colour(f.effect);
  const uint8_t glow = c.Colour(f.glow);
  switch (f.weapon) {
    case Weapon::kSword:
      if (s.raised) {
        c.Line(x, y + 2, x - 2, y - 20, 3, metal);
      } else if (s.thrust) {
        c.Line(x, y, x - 16, y + 8, 3, metal);
      } else {
        c.Line(x - 2, y, x - 6, y + 18, 3, metal);
      }
      c.Line(x - 3, y + 1, x + 4, y + 1, 2, wood);
      break;
    case Weapon::kSpear:
      if (s.raised) {
        c.Line(x + 3, y + 26, x - 5, y - 6, 2, wood);
        c.Polygon({{x - 5, y - 12}, {x - 2, y - 5}, {x - 8, y - 6}}, metal);
      } else if (s.thrust) {
        c.Line(x + 14, y - 2, x - 12, y + 8, 2, wood);
        c.Polygon({{x - 18, y + 11}, {x - 11, y + 5}, {x - 10, y + 11}}, metal);
      } else {
        c.Line(x - 1, y + 22, x - 1, y - 26, 2, wood);
        c.Polygon({{x - 1, y - 32}, {x + 2, y - 25}, {x - 4, y - 25}}, metal);
      }
      break;
    case Weapon::kGun:
      if (s.raised || s.thrust) {  // aimed: the barrel level at the shoulder
        c.Line(x + 12, y + 2, x - 14, y + 2, 3, c.Colour({6, 6, 7}));
        c.Line(x + 14, y + 3, x + 6, y + 3, 3, wood);
        if (s.thrust) {  // the shot: a flash at the muzzle
          c.Disc(x - 17, y + 2, 4, glow);
          c.Disc(x - 17, y + 2, 2, c.Colour({31, 31, 20}));
        }
      } else {
        c.Line(x - 1, y + 18, x + 2, y - 16, 3, c.Colour({6, 6, 7}));
        c.Line(x - 1, y + 18, x, y + 8, 3, wood);
      }
      break;
    case Weapon::kFan: {
      const int fx = s.thrust ? x - 6 : x;
      const int fy = s.raised ? y - 6 : (s.thrust ? y + 2 : y + 4);
      c.Polygon({{fx, fy + 6}, {fx - 9, fy - 4}, {fx - 4, fy - 8}, {fx + 3, fy - 8}, {fx + 8, fy - 4}},
                main);
      c.Line(fx, fy + 6, fx - 4, fy - 7, 1, glow);
      c.Line(fx, fy + 6, fx + 3, fy - 7, 1, glow);
      break;
    }
    case Weapon::kStaff: {
      const int top_x = s.thrust ? x - 14 : x - 2;
      const int top_y = s.raised ? y - 18 : (s.thrust ? y - 4 : y - 14);
      c.Line(x + (s.thrust ? 6 : 0), y + (s.thrust ? 6 : 18), top_x, top_y, 2, wood);
      c.Disc(top_x, top_y - 2, s.raised || s.thrust ? 4 : 3, main);
      c.Disc(top_x - 1, top_y - 3, 1, glow);
      break;
    }
    case Weapon::kWand: {
      const int tx = s.thrust ? x - 12 : x - 2;
      const int ty = s.raised ? y - 14 : (s.thrust ? y + 2 : y - 8);
      c.Line(x, y + 2, tx, ty, 1, c.Colour({24, 24, 28}));
      c.Polygon({{tx, ty - 5}, {tx + 2, ty - 1}, {tx + 5, ty}, {tx + 2, ty + 2}, {tx, ty + 5},
                 {tx - 2, ty + 2}, {tx - 5, ty}, {tx - 2, ty - 1}},
                main);
      c.Put(tx, ty, glow);
      break;
    }
  }
}

// A face from the front: the person's face, its eyes open or shut.
void DrawHead(Canvas& c, const Figure& f, int cx, int top, bool back, bool eyes_shut) {
  const uint8_t hair = c.Colour(f.look.hair);
  if (f.long_hair) {  // the hair falls to the shoulders behind the head
    c.Polygon({{cx - 8, top + 5}, {cx + 8, top + 5}, {cx + 9, top + 22}, {cx - 9, top + 22}}, hair);
  }
  if (back) {
    c.Ellipse(cx, top + 7, 8, 8, hair);
  } else {
    DrawFace(c, cx - 9, top, 18, 17, f.look, eyes_shut ? 2 : 0, eyes_shut ? 1 : 0);
  }
  if (f.long_hair) {  // a ribbon in the side's colour
    const uint8_t ribbon = c.Colour(f.trim);
    c.Polygon({{cx + 4, top}, {cx + 10, top - 3}, {cx + 10, top + 4}}, ribbon);
    c.Polygon({{cx + 4, top}, {cx - 2, top - 3}, {cx - 2, top + 3}}, ribbon);
  }
  if (f.straw_hat) c.Polygon({{cx - 16, top + 8}, {cx, top - 2}, {cx + 16, top + 8}}, c.Colour(f.trim));
  if (f.helmet) {
    c.Polygon({{cx - 12, top + 6}, {cx - 6, top - 1}, {cx + 6, top - 1}, {cx + 12, top + 6}},
              c.Colour(f.trim));
    c.Rect(cx - 13, top + 6, cx + 13, top + 8, c.Colour({4, 4, 5}));
  }
}

// A standing, walking, striking, hit or kneeling figure: feet on the canvas's bottom row (the
// unit's anchor at its bottom centre), the head at the top.
void DrawFigure(Canvas& c, const Figure& f, const PoseShape& s, bool back) {
  const uint8_t clothes = c.Colour(f.look.clothes);
  const uint8_t dark = c.Colour(Scaled(f.look.clothes, 2, 3));
  const uint8_t skin = c.Colour(f.look.skin);
  const uint8_t ink = c.Colour(kInk);
  const int cx = kUnitW / 2;
  const int h = kUnitH;
  const int top = s.crouch;
  const int ux = cx + s.lean;  // the upper body's centre
  // The cape behind everything.
  if (f.cape) {
    c.Polygon({{ux - 9, top + 15}, {ux + 9, top + 15}, {ux + 13, back ? h - 4 : h - 12},
               {ux - 13, back ? h - 4 : h - 12}},
              c.Colour(f.trim));
  }
  // Legs: apart in a stride, folded when kneeling.
  if (s.kneel) {
    c.Rect(cx - 10, h - 8, cx + 2, h - 2, dark);
    c.Rect(cx + 2, h - 12, cx + 8, h - 2, dark);
    c.Rect(cx - 12, h - 3, cx - 4, h, ink);
  } else if (s.stride) {
    c.Line(cx - 3, h - 18, cx - 9, h - 3, 5, dark);
    c.Line(cx + 3, h - 18, cx + 9, h - 3, 5, dark);
    c.Rect(cx - 13, h - 3, cx - 5, h, ink);
    c.Rect(cx + 5, h - 3, cx + 13, h, ink);
  } else {
    c.Rect(cx - 7, h - 18, cx - 2, h - 3, dark);
    c.Rect(cx + 2, h - 18, cx + 7, h - 3, dark);
    c.Rect(cx - 9, h - 3, cx - 2, h, ink);
    c.Rect(cx + 2, h - 3, cx + 9, h, ink);
  }
  // The body, and the skirt over the legs' top.
  const int shoulders = top + 15;
  const int hips = std::min(h - 16, top + 34);
  c.Polygon({{ux - 8, shoulders}, {ux + 8, shoulders}, {cx + 9, hips}, {cx - 9, hips}}, clothes);
  if (f.skirt) {
    const int hem = s.kneel ? h - 4 : h - 12;
    c.Polygon({{ux - 7, top + 26}, {ux + 7, top + 26}, {cx + 13, hem}, {cx - 13, hem}}, clothes);
    c.Line(cx - 13, hem, cx + 13, hem, 1, c.Colour(f.trim));
  }
  c.Rect(ux - 8, hips - 4, ux + 8, hips - 2, c.Colour(f.skirt ? f.trim : Scaled(f.trim, 1, 1)));
  // The arms to the hands.
  const auto [wx, wy] = s.weapon_hand;
  const auto [ox, oy] = s.other_hand;
  c.Line(ux - 7, shoulders + 2, wx + s.lean / 2, wy + top / 2, 4, clothes);
  c.Line(ux + 7, shoulders + 2, ox + s.lean / 2, oy + top / 2, 4, clothes);
  c.Disc(ox + s.lean / 2, oy + top / 2, 2, skin);
  // The head, then the weapon in front.
  DrawHead(c, f, ux, top, back, s.eyes_shut);
  DrawWeapon(c, f, s, wx + s.lean / 2, wy + top / 2);
  c.Disc(wx + s.lean / 2, wy + top / 2, 2, skin);
  if (s.star) {  // the blow: a small star on the far side
    const uint8_t star = c.Colour({31, 31, 18});
    const int sx = kUnitW - 7;
    const int sy = top + 20;
    c.Polygon({{sx, sy - 7}, {sx + 2, sy - 2}, {sx + 7, sy}, {sx + 2, sy + 2}, {sx, sy + 7},
               {sx - 2, sy + 2}, {sx - 7, sy}, {sx - 2, sy - 2}},
              star);
  }
}

// ---- Unit pictures and the body file ----

// A body file's pictures hang from the unit's anchor by their feet.
SprUnitEntry FeetEntry(size_t image, int w, int h) {
  return BoxEntry(static_cast<uint16_t>(image), static_cast<int16_t>(-w / 2),
                  static_cast<int16_t>(-h), static_cast<int16_t>(w), static_cast<int16_t>(h));
}

// Pictures on one colour table, one unit each hanging by its feet (or centred on the unit's
// middle for `centred` pictures), or the units `unit_images` lists, and the animations over them.
std::vector<uint8_t> FeetFile(const std::vector<Canvas>& pictures,
                              const std::vector<std::vector<SprFrameSpec>>& animations,
                              bool centred = false, bool packed = false,
                              std::vector<size_t> unit_images = {}) {
  OneTable shared = OnOneTable(pictures);
  if (packed) {
    for (SprImage& image : shared.images) {
      image = SprImage(image.width, image.height, kSprDepth8 | kSprPacked, 0,
                       LzssEncode(image.data.data(), image.data.size()));
    }
  }
  if (unit_images.empty()) {
    for (size_t i = 0; i < pictures.size(); ++i) unit_images.push_back(i);
  }
  std::vector<std::vector<SprUnitEntry>> units;
  for (const size_t i : unit_images) {
    const int w = pictures[i].width();
    const int h = pictures[i].height();
    units.push_back({centred ? BoxEntry(static_cast<uint16_t>(i), static_cast<int16_t>(-w / 2),
                                        static_cast<int16_t>(-kUnitH / 2 - h / 2),
                                        static_cast<int16_t>(w), static_cast<int16_t>(h))
                             : FeetEntry(i, w, h)});
  }
  return AnimationFile(shared.colours, shared.images, units, animations);
}

// The base body, each pair from the front (even: the unit turned to the lower right, or the
// lower left when mirrored) and from behind (odd): patterns 0 and 1 walking (16 frames), 2 and 3
// standing, 10 and 11 hit hard (a critical), 12 and 13 hit; the others standing. The hit patterns
// flinch once (their first frame is the pose they hold).
std::vector<uint8_t> BaseBodyFile(int kind, int side) {
  // Each pose from the front, then from behind.
  enum Image : uint16_t { kStandFront = 0, kStrideFront = 2, kHitFront = 4, kHardFront = 6 };
  std::vector<Canvas> pictures;
  for (const UnitPose pose : {UnitPose::kStand, UnitPose::kStride, UnitPose::kHit, UnitPose::kHitHard}) {
    pictures.push_back(UnitPicture(kind, side, pose, false));
    pictures.push_back(UnitPicture(kind, side, pose, true));
  }
  const auto of = [](Image front, bool back) { return static_cast<uint16_t>(front + (back ? 1 : 0)); };
  std::vector<std::vector<SprFrameSpec>> patterns(16);
  for (int f = 0; f < UnitAnmWriter::kWalkFrames; ++f) {
    const bool stride = (f / 4) % 2 == 1;
    patterns[0].push_back({of(stride ? kStrideFront : kStandFront, false), 1});
    patterns[1].push_back({of(stride ? kStrideFront : kStandFront, true), 1});
  }
  for (int p = 2; p < 16; ++p) {
    const bool back = p % 2 == 1;
    if (p == 10 || p == 11) {
      patterns[p] = {{of(kHardFront, back), 10}, {of(kHitFront, back), 8}, {of(kHardFront, back), 10}};
    } else if (p == 12 || p == 13) {
      patterns[p] = {{of(kHitFront, back), 8}, {of(kStandFront, back), 4}, {of(kHitFront, back), 8}};
    } else {
      patterns[p] = {{of(kStandFront, back), UnitAnmWriter::kStandWait}};
    }
  }
  return FeetFile(pictures, patterns);
}

// The body's second layer drawn with it, for every pattern of the body: nothing to add (a fully
// keyed picture).
std::vector<uint8_t> EmptyUnitFile() {
  std::vector<SprImage> images{Canvas(8, 8, {{0, 0, 0}}).Image()};
  std::vector<std::vector<SprUnitEntry>> units{{BoxEntry(0, -4, -8, 8, 8)}};
  std::vector<std::vector<SprFrameSpec>> animations(16, {{0, 8}});
  return AnimationFile({{0, 0, 0}}, images, units, animations);
}

// Whether animation n of an attack's body slot shows the figure from behind: the routines pick
// a row's first column for directions 1 and 2 (toward the viewer) and its second for 0 and 3, so
// the odd animations are from behind, but for the LUNET heroine's, whose attack picks 1 and 3
// (the critical 0 and 2) and whose special's last pose 3 and 4.
bool BackView(int kind, int slot, int n) {
  if (kind == 3 && slot == kAnmAttackBody) return n >= 2;
  if (kind == 3 && slot == kAnmSpecialBody) return n == 4;
  return n % 2 == 1;
}

// An attack's body: the figure ready, the weapon raised, then the stroke held (`frames` frames in
// all; the critical rows 2 and 3 raise it longer); a special's body also turns once before the
// stroke. Animation n from behind or from the front as BackView says.
std::vector<uint8_t> AttackBodyFile(int kind, int side, int slot, int frames, int count) {
  std::vector<Canvas> pictures;
  for (const bool back : {true, false}) {
    pictures.push_back(UnitPicture(kind, side, UnitPose::kStand, back));
    pictures.push_back(UnitPicture(kind, side, UnitPose::kRaised, back));
    pictures.push_back(UnitPicture(kind, side, UnitPose::kStrike, back));
  }
  std::vector<std::vector<SprFrameSpec>> animations;
  for (int n = 0; n < count; ++n) {
    const auto base = static_cast<uint16_t>(BackView(kind, slot, n) ? 0 : 3);
    // (pictures 0-2 from behind, 3-5 from the front)
    const int length = frames + (n == 2 || n == 3 ? frames / 2 : 0);
    std::vector<SprFrameSpec> anim;
    for (int f = 0; f < length; ++f) {
      const int third = f * 3 / length;
      uint16_t image = static_cast<uint16_t>(base + third);
      if (slot == kAnmSpecialBody && third == 1 && f % 4 >= 2) {
        image = static_cast<uint16_t>(3 - base);  // the turn: the other side shown
      }
      anim.push_back({image, 2});
    }
    animations.push_back(std::move(anim));
  }
  return FeetFile(pictures, animations);
}

// ---- Effects ----

constexpr int kBox = 96;  // an effect picture's side

enum class Fx : uint8_t { kSlash, kBigSlash, kBurst, kRing, kSparkle, kPetals, kFlame, kRock,
                          kFlake, kSmoke, kFlash, kPillar, kGhost };

// One effect picture: `fx` at `t` (0-1 of its course), in the figure's colours.
Canvas EffectPicture(const Figure& f, Fx fx, double t, int seed) {
  Canvas c(kBox, kBox, {{0, 0, 0}});
  const uint8_t main = c.Colour(f.effect);
  const uint8_t glow = c.Colour(f.glow);
  const uint8_t white = c.Colour({31, 31, 30});
  const int cx = kBox / 2;
  const int cy = kBox / 2;
  switch (fx) {
    case Fx::kSlash:
    case Fx::kBigSlash: {
      const bool big = fx == Fx::kBigSlash;
      const double r = big ? 42.0 : 34.0;
      const int steps = 24;
      const int shown = std::max(1, static_cast<int>(steps * t));
      const auto at = [&](int i) {
        const double a = -2.4 + 2.6 * i / steps;
        return std::pair<int, int>{static_cast<int>(std::lround(cx + r * std::cos(a))),
                                   static_cast<int>(std::lround(cy + r * std::sin(a) * 0.8 + 8))};
      };
      for (int pass = 0; pass < 2; ++pass) {
        for (int i = std::max(0, shown - 16); i < shown; ++i) {
          const auto [x0, y0] = at(i);
          const auto [x1, y1] = at(i + 1);
          const int width = std::max(2, (big ? 12 : 9) - (shown - i) / 2);
          c.Line(x0, y0, x1, y1, pass == 0 ? width : std::max(1, width / 2), pass == 0 ? main : white);
        }
      }
      break;
    }
    case Fx::kBurst:
    case Fx::kFlash: {
      // Rays out from the middle, open between them (what they strike shows through).
      const int points = fx == Fx::kFlash ? 12 : 8;
      const double outer = (kBox / 2 - 4) * (0.3 + 0.7 * std::sin(kPi * std::min(t, 1.0) * 0.8 + 0.2));
      for (int i = 0; i < points; ++i) {
        const double a = 2 * kPi * i / points + seed * 0.3;
        const int x0 = cx + static_cast<int>(std::lround(outer * 0.35 * std::cos(a)));
        const int y0 = cy + static_cast<int>(std::lround(outer * 0.35 * std::sin(a)));
        const int x1 = cx + static_cast<int>(std::lround(outer * std::cos(a)));
        const int y1 = cy + static_cast<int>(std::lround(outer * std::sin(a)));
        c.Line(x0, y0, x1, y1, 3, fx == Fx::kFlash ? glow : main);
        c.Line(x0, y0, (x0 + x1) / 2, (y0 + y1) / 2, 1, white);
      }
      c.Disc(cx, cy, 3, white);
      break;
    }
    case Fx::kRing: {
      const int r = std::max(4, static_cast<int>((kBox / 2 - 3) * (0.3 + 0.7 * t)));
      c.Diamond(cx, cy, r, r / 2, main, 4);
      c.Diamond(cx, cy, r, r / 2, white, 1);
      break;
    }
    case Fx::kSparkle:
      for (int i = 0; i < 7; ++i) {
        const double a = 2 * kPi * i / 7 + t * 2 + seed;
        const int r = static_cast<int>(10 + 30 * t);
        const int x = cx + static_cast<int>(r * std::cos(a));
        const int y = cy + static_cast<int>(r * std::sin(a) * 0.7);
        c.Line(x - 4, y, x + 4, y, 1, glow);
        c.Line(x, y - 4, x, y + 4, 1, glow);
        c.Put(x, y, white);
      }
      break;
    case Fx::kPetals:
      for (int i = 0; i < 6; ++i) {
        const double a = 2 * kPi * i / 6 + t * 3 + seed;
        const int r = static_cast<int>(8 + 34 * t);
        const int x = cx + static_cast<int>(r * std::cos(a));
        const int y = cy + static_cast<int>(r * std::sin(a) * 0.8) + static_cast<int>(10 * t);
        c.Ellipse(x, y, 4, 2, main);
        c.Put(x - 1, y, white);
      }
      break;
    case Fx::kFlame:
      for (int i = 0; i < 5; ++i) {
        const int x = cx - 24 + 12 * i;
        const int hgt = 18 + ((i * 7 + seed * 5 + static_cast<int>(t * 20)) % 4) * 6;
        c.Polygon({{x - 7, cy + 30}, {x + 7, cy + 30}, {x + 2, cy + 30 - hgt}}, main);
        c.Polygon({{x - 3, cy + 30}, {x + 3, cy + 30}, {x, cy + 36 - hgt}}, glow);
      }
      break;
    case Fx::kRock: {
      const uint8_t stone = c.Colour({15, 12, 9});
      const uint8_t edge = c.Colour({9, 7, 5});
      const int y = cy - 30 + static_cast<int>(60 * t);
      c.Polygon({{cx - 14, y}, {cx - 4, y - 12}, {cx + 12, y - 8}, {cx + 15, y + 6}, {cx, y + 13},
                 {cx - 12, y + 9}},
                stone);
      c.Line(cx - 4, y - 12, cx, y + 13, 1, edge);
      c.Disc(cx + 8, y + 16, 3, main);
      break;
    }
    case Fx::kFlake:
      for (int i = 0; i < 5; ++i) {
        const int x = 12 + (i * 19 + seed * 7) % 72;
        const int y = (static_cast<int>(t * 80) + i * 23) % 90;
        for (int k = 0; k < 3; ++k) {
          const double a = kPi * k / 3;
          const int dx = static_cast<int>(5 * std::cos(a));
          const int dy = static_cast<int>(5 * std::sin(a));
          c.Line(x - dx, y - dy, x + dx, y + dy, 1, k == 0 ? white : glow);
        }
      }
      break;
    case Fx::kSmoke: {
      const uint8_t grey = c.Colour({22, 22, 21});
      const uint8_t light = c.Colour({27, 27, 26});
      for (int i = 0; i < 5; ++i) {
        const int x = cx - 20 + 10 * i + static_cast<int>(6 * std::sin(i + t * 4));
        const int y = cy + 10 - static_cast<int>(24 * t) - (i % 2) * 6;
        c.Disc(x, y, 7 + static_cast<int>(6 * t), i % 2 == 0 ? grey : light);
      }
      break;
    }
    case Fx::kPillar: {
      const int hgt = static_cast<int>(kBox * (0.2 + 0.8 * t));
      c.Rect(cx - 10, kBox - hgt, cx + 10, kBox, main);
      c.Rect(cx - 5, kBox - hgt, cx + 5, kBox, glow);
      c.Polygon({{cx - 14, kBox - hgt}, {cx, kBox - hgt - 14}, {cx + 14, kBox - hgt}}, white);
      break;
    }
    case Fx::kGhost: {  // the figure as a pale after-image
      const Canvas body = UnitPicture(0, 0, UnitPose::kStride, false);
      const uint8_t pale = c.Colour(Scaled(f.glow, 5, 6));
      for (int y = 0; y < body.height(); ++y) {
        for (int x = 0; x < body.width(); ++x) {
          if (body.At(x, y) != 0) c.Put(cx - kUnitW / 2 + x, cy - kUnitH / 2 + y + 8, pale);
        }
      }
      break;
    }
  }
  return c;
}

// The frames an effect plays: its pictures over its course, and the ticks each shows.
struct FxPlay {
  Fx fx;
  int frames = 5;
  uint16_t ticks = 3;
  bool hit = false;  // the blow lands on its middle frame (the targets flinch)
};

// An effect slot's file: animation n plays `plays[n]`, every picture centred on the unit's middle
// (the battle mirrors them with the unit), each effect's pictures drawn once for the animations
// that play it. `flake_units`: units 65-67 are three snowflakes, which heroine 3's snow draws
// directly (the units before them show the first picture).
std::vector<uint8_t> EffectSetFile(const Figure& f, const std::vector<FxPlay>& plays,
                                   bool flake_units = false) {
  std::vector<Canvas> pictures;
  std::map<std::pair<Fx, int>, size_t> drawn;  // an effect's first picture
  std::vector<std::vector<SprFrameSpec>> animations;
  for (const FxPlay& p : plays) {
    const auto [at, added] = drawn.try_emplace({p.fx, p.frames}, pictures.size());
    std::vector<SprFrameSpec> anim;
    for (int k = 0; k < p.frames; ++k) {
      const double t = p.frames > 1 ? static_cast<double>(k) / (p.frames - 1) : 1.0;
      if (added) pictures.push_back(EffectPicture(f, p.fx, t, static_cast<int>(p.fx)));
      if (p.hit && k == p.frames / 2) anim.push_back({0, 0xFFFF});  // the hit moment
      anim.push_back({static_cast<uint16_t>(at->second + static_cast<size_t>(k)), p.ticks});
    }
    animations.push_back(std::move(anim));
  }
  std::vector<size_t> units;
  if (flake_units) {
    for (size_t i = 0; i < pictures.size(); ++i) units.push_back(i);
    const size_t flakes = pictures.size();
    units.resize(65, 0);
    for (int k = 0; k < 3; ++k) {
      pictures.push_back(EffectPicture(f, Fx::kFlake, k / 2.0, k));
      units.push_back(flakes + static_cast<size_t>(k));
    }
  }
  return FeetFile(pictures, animations, true, true, units);
}

// The bosses of the second battle: their routines time their blows themselves (no hit moments
// in their effects) and read more animations of each slot.
bool IsBoss(int kind) { return kind == 23 || kind == 28; }

// The animations a slot of the kind holds: as many as its routines read (the sorcerer's normal
// attack 25 effects and its special 9 bodies; the boss's special 23 effects), at least the
// sample's usual 8 bodies and 16 effects.
int SlotCount(int kind, int slot) {
  switch (slot) {
    case kAnmAttackEffect: return kind == 28 ? 25 : 16;
    case kAnmSpecialBody: return kind == 28 ? 9 : 8;
    case kAnmSpecialEffect: return kind == 23 ? 23 : 16;
    default: return 8;
  }
}

// The plays of a kind's attack effects (ATTACK_EFFECT): pairs of one effect by direction; the
// slashes and the shots land their blow (not the bosses', whose routines time it).
std::vector<FxPlay> AttackEffects(int kind) {
  const Fx strike = kind == 15 ? Fx::kFlash : Fx::kSlash;
  const Fx big = kind == 15 ? Fx::kFlash : Fx::kBigSlash;
  const Fx motif = kind == 1 ? Fx::kPetals : kind == 2 || kind == 23 ? Fx::kFlame
                   : kind == 3 ? Fx::kFlake : kind == 15 ? Fx::kSmoke : Fx::kSparkle;
  const Fx order[8] = {strike, big, Fx::kBurst, Fx::kFlash, motif, Fx::kRing, Fx::kBurst, motif};
  std::vector<FxPlay> plays;
  for (int n = 0; n < SlotCount(kind, kAnmAttackEffect); ++n) {
    const Fx fx = order[(n / 2) % 8];
    plays.push_back({fx, 5, 3, n < 4 && !IsBoss(kind)});
  }
  return plays;
}

// The plays of a kind's special effects (SPECIAL_EFFECT and SPECIAL_EFFECT2): its motif, bursts,
// rings, its rocks or pillar, sparkles; longer than the attack's.
std::vector<FxPlay> SpecialEffects(int kind, int count) {
  const Fx motif = kind == 1 ? Fx::kPetals : kind == 2 || kind == 23 ? Fx::kFlame
                   : kind == 3 ? Fx::kFlake : kind == 15 ? Fx::kSmoke : kind == 28 ? Fx::kRing
                   : Fx::kSlash;
  const Fx heavy = kind == 2 || kind == 23 ? Fx::kRock : kind == 3 ? Fx::kPillar
                   : kind == 28 ? Fx::kFlash : Fx::kBigSlash;
  const Fx order[8] = {motif, Fx::kBurst, motif, Fx::kFlash, Fx::kRing, heavy, Fx::kSparkle, heavy};
  std::vector<FxPlay> plays;
  for (int n = 0; n < count; ++n) plays.push_back({order[n % 8], 6, 3, false});
  if (kind == 0 && count > 2) plays[2] = {Fx::kGhost, 2, 4, false};  // the dash's after-image
  return plays;
}

// A boss's defeat (DEAD_EFFECT): a burst on it, two kinds of sparkles about it, a great flash.
std::vector<uint8_t> BossDefeatFile(int kind, int side) {
  return EffectSetFile(FigureOf(kind, side), {{Fx::kBurst, 8, 3, false},
                                              {Fx::kSparkle, 6, 3, false},
                                              {Fx::kSparkle, 6, 4, false},
                                              {Fx::kFlash, 8, 4, false}});
}

// The falls (DEAD_EFFECT; a fall plays 0 or 2 one depth in front of the body and 1 or 3 one
// behind it): 0 and 2 the figure sinking to its knees and lying down before a cloud of dust (0
// from the front, 2 from behind); 1 and 3 a ring of dust on the ground; each long enough to cover
// the whole fall.
std::vector<uint8_t> FallFile(int kind, int side) {
  const Figure f = FigureOf(kind, side);
  std::vector<Canvas> pictures;
  std::vector<std::vector<SprFrameSpec>> animations(4);
  const auto dust_ring = [&](double t) {
    Canvas c(72, 40, {{0, 0, 0}});
    c.Ellipse(36, 30, 14 + static_cast<int>(20 * t), 5 + static_cast<int>(5 * t),
              c.Colour(Scaled(kDust, 3, 4)));
    return c;
  };
  // A cloud of dust over the standing body (which the battle keeps, blinking, until the fall
  // ends), the figure in front of it sunk to its knees (stage 0), then lying on the ground.
  const auto fall = [&](bool back, int stage) {
    Canvas c(72, 64, {{0, 0, 0}});
    const uint8_t dust = c.Colour(kDust);
    const uint8_t light = c.Colour(Scaled(kDust, 6, 5));
    for (int row = 0; row < 5; ++row) {
      for (int i = 0; i < 6; ++i) {
        const int x = 11 + i * 10 + (row * 5 + stage * 3) % 6;
        const int y = 8 + row * 11 + (i + stage) % 3;
        c.Disc(x, y, 7 + (i + row + stage) % 3, (i + row) % 2 == 0 ? dust : light);
      }
    }
    if (stage == 0) {
      const Canvas kneel = UnitPicture(kind, side, UnitPose::kKneel, back);
      for (int y = 0; y < kneel.height(); ++y) {
        for (int x = 0; x < kneel.width(); ++x) {
          const uint8_t v = kneel.At(x, y);
          if (v != 0) c.Put(16 + x, 12 + y, c.Colour(kneel.colours()[v]));
        }
      }
    } else {
      const uint8_t clothes = c.Colour(f.look.clothes);
      const uint8_t hair = c.Colour(f.look.hair);
      const uint8_t skin = c.Colour(f.look.skin);
      c.Rect(20, 52, 52, 60, clothes);
      c.Rect(52, 54, 64, 59, c.Colour(Scaled(f.look.clothes, 2, 3)));
      c.Rect(28, 50, 32, 62, c.Colour(f.trim));
      c.Ellipse(14, 55, 7, 5, back ? hair : skin);
      if (!back) c.Rect(8, 50, 20, 53, hair);
    }
    return c;
  };
  for (int d = 0; d < 2; ++d) {
    const bool back = d == 1;
    for (int k = 0; k < 4; ++k) {
      animations[static_cast<size_t>(2 * d)].push_back(
          {static_cast<uint16_t>(pictures.size()), static_cast<uint16_t>(k == 0 ? 24 : 36)});
      pictures.push_back(fall(back, k == 0 ? 0 : k));
    }
    for (int k = 0; k < 4; ++k) {
      animations[static_cast<size_t>(2 * d + 1)].push_back({static_cast<uint16_t>(pictures.size()), 30});
      pictures.push_back(dust_ring(k / 3.0));
    }
  }
  OneTable shared = OnOneTable(pictures);
  std::vector<std::vector<SprUnitEntry>> units;
  for (size_t i = 0; i < shared.images.size(); ++i) {
    units.push_back({FeetEntry(i, pictures[i].width(), pictures[i].height())});
  }
  return AnimationFile(shared.colours, shared.images, units, animations);
}

// The body a special's blow knocks back (ZOOM_BODY animation 0): the figure hit hard, shaking.
std::vector<uint8_t> KnockedFile(int kind, int side) {
  const std::vector<Canvas> pictures{UnitPicture(kind, side, UnitPose::kHitHard, false),
                                     UnitPicture(kind, side, UnitPose::kHit, false)};
  return FeetFile(pictures, {{{0, 6}, {1, 4}, {0, 6}, {1, 4}, {0, 12}}});
}

// The hero's ability (the cover move's after-images, ABILITY_EFFECT 0): his figure, pale.
std::vector<uint8_t> AbilityFile(int kind, int side) {
  const Figure f = FigureOf(kind, side);
  return EffectSetFile(f, {{Fx::kGhost, 3, 4, false}, {Fx::kSparkle, 4, 3, false}});
}

// ---- Pictures of the specials (SPECIAL_BG) ----

std::vector<uint8_t> Packed(const std::vector<Canvas>& pictures) {
  const OneTable shared = OnOneTable(pictures);
  std::vector<SprImage> images;
  for (const SprImage& image : shared.images) {
    images.push_back(SprImage(image.width, image.height, kSprDepth8 | kSprPacked, 0,
                              LzssEncode(image.data.data(), image.data.size())));
  }
  return PictureFile(shared.colours, images);
}

// The picture `factor` times larger, each pixel a square.
Canvas Enlarged(const Canvas& small, int factor) {
  Canvas c(small.width() * factor, small.height() * factor, small.colours());
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) c.Put(x, y, small.At(x / factor, y / factor));
  }
  return c;
}

// `picture` drawn over `onto` at (x, y), its colour 0 left out.
void Paste(Canvas& onto, const Canvas& picture, int x, int y) {
  for (int py = 0; py < picture.height(); ++py) {
    for (int px = 0; px < picture.width(); ++px) {
      const uint8_t v = picture.At(px, py);
      if (v != 0) onto.Put(x + px, y + py, onto.Colour(picture.colours()[v]));
    }
  }
}

// A portrait for a cut-in: the face large, long hair about it (a heroine's; the hero's is short),
// in a frame of the figure's colour.
Canvas Portrait(const Figure& f, int w, int h, int variant, bool long_hair = true) {
  Canvas c(w, h, {{0, 0, 0}});
  c.Gradient(0, h, c.Ramp(Scaled(f.effect, 1, 3), Scaled(f.glow, 2, 3), 8), 8);
  const uint8_t hair = c.Colour(f.look.hair);
  if (long_hair) c.Polygon({{w / 4, h / 4}, {w * 3 / 4, h / 4}, {w * 5 / 6, h}, {w / 6, h}}, hair);
  DrawFace(c, w / 4, h / 8 + variant * 4, w / 2, h / 2, f.look, variant == 2 ? 2 : 0, variant % 2);
  c.Polygon({{w / 4, h * 5 / 8}, {w * 3 / 4, h * 5 / 8}, {w * 7 / 8, h}, {w / 8, h}},
            c.Colour(f.look.clothes));
  c.Frame(0, 0, w, h, 4, c.Colour(f.effect));
  return c;
}

// A scene behind a special: a gradient of the kind's colours under its motif.
Canvas Backdrop(const Figure& f, int w, int h, Fx motif, int seed) {
  Canvas c(w, h, {{0, 0, 0}});
  c.Gradient(0, h, c.Ramp(Scaled(f.effect, 1, 4), Scaled(f.effect, 2, 3), 8), 8);
  const uint8_t main = c.Colour(f.glow);
  const uint8_t accent = c.Colour(f.effect);
  for (int i = 0; i < w * h / 3000 + 8; ++i) {
    const int x = (i * 151 + seed * 37) % w;
    const int y = (i * 97 + seed * 53) % h;
    switch (motif) {
      case Fx::kPetals:
        c.Ellipse(x, y, 6, 3, i % 2 == 0 ? main : accent);
        break;
      case Fx::kFlame:
        c.Polygon({{x - 8, y + 10}, {x + 8, y + 10}, {x, y - 12}}, i % 2 == 0 ? accent : main);
        break;
      case Fx::kFlake:
        c.Line(x - 5, y, x + 5, y, 1, main);
        c.Line(x, y - 5, x, y + 5, 1, main);
        break;
      default:
        c.Line(x, y, x + 40, y, 2, main);
        break;
    }
  }
  return c;
}

// The flash, the scrolling band with the special's name (the hero's dash).
std::vector<uint8_t> HeroSpecialPictures(Glyphs& glyphs, const std::string& name) {
  Canvas flash(640, 480, {{0, 0, 0}});
  flash.Fill(flash.Colour({31, 31, 24}));
  const uint8_t bolt = flash.Colour({31, 24, 4});
  flash.Line(360, 0, 280, 200, 14, bolt);
  flash.Line(280, 200, 380, 230, 14, bolt);
  flash.Line(380, 230, 260, 480, 14, bolt);
  Canvas tile(1024, 512, {{0, 0, 0}});
  tile.Gradient(0, 512, tile.Ramp({2, 4, 14}, {10, 14, 28}, 8), 8);
  const uint8_t line = tile.Colour({20, 24, 31});
  for (int i = 0; i < 24; ++i) {
    const int y = 12 + i * 21;
    const int x = (i * 397) % 1024;
    tile.Line(x, y, std::min(1023, x + 160 + (i % 3) * 60), y, 2, line);
  }
  for (int i = 0; i < 2; ++i) {
    tile.OutlinedText(glyphs, 80 + i * 512, 200 + i * 40, name, tile.Colour({31, 24, 8}),
                      tile.Colour(kInk), 3);
  }
  return Packed({flash, tile});
}

// The pictures a heroine's special shows: heroine 1 a band behind her and three cut-ins of her
// face; heroine 2 three scenes of fire a quarter of the screen each (shown tiled and mirrored);
// heroine 3 a snowfield tile and her picture sliding in. The special's name on the first.
std::vector<uint8_t> SpecialPictures(Glyphs& glyphs, int kind, const std::string& name) {
  const Figure f = FigureOf(kind, 0);
  std::vector<Canvas> pictures;
  if (kind == 1) {
    pictures.push_back(Backdrop(f, 448, 192, Fx::kPetals, 1));
    for (int v = 0; v < 3; ++v) pictures.push_back(Portrait(f, 320, 320, v));
  } else if (kind == 2) {
    for (int v = 0; v < 3; ++v) pictures.push_back(Backdrop(f, 320, 240, Fx::kFlame, v + 2));
  } else if (kind == 23) {  // the boss before a sky of fire
    Canvas scene = Backdrop(f, 640, 480, Fx::kFlame, 7);
    Paste(scene, Enlarged(UnitPicture(kind, 1, UnitPose::kRaised, false), 6), 200, 140);
    pictures.push_back(scene);
  } else if (kind == 28) {  // the sorcerer's portrait, his aura, the band of the shock wave
    pictures.push_back(Portrait(f, 640, 480, 1));
    Canvas aura = Backdrop(f, 640, 480, Fx::kRing, 8);
    Paste(aura, Enlarged(UnitPicture(kind, 1, UnitPose::kRaised, false), 6), 200, 140);
    pictures.push_back(aura);
    pictures.push_back(Backdrop(f, 704, 512, Fx::kRing, 9));
  } else {
    pictures.push_back(Backdrop(f, 512, 256, Fx::kFlake, 5));
    pictures.push_back(Portrait(f, 640, 480, 0));
  }
  pictures.front().OutlinedText(glyphs, 16, 16, name, pictures.front().Colour({31, 31, 24}),
                                pictures.front().Colour(kInk), 2);
  return Packed(pictures);
}

// ---- The combination attack (GATTAI sets of the heroine who joins the hero) ----

// GATTAI_EFFECT: 0 the closing flash, 1 the two rings, 2 the sparkles of the still screen.
std::vector<uint8_t> GattaiEffectFile(int kind) {
  return EffectSetFile(FigureOf(kind, 0), {{Fx::kFlash, 8, 4, false},
                                           {Fx::kRing, 6, 3, false},
                                           {Fx::kSparkle, 6, 3, false}});
}

// One picture a frame, hanging from its top-left corner (the routine places each in screen
// pixels from the middle of the screen), or centred for the small ones.
std::vector<uint8_t> PlacedPicturesFile(const std::vector<Canvas>& pictures,
                                        const std::vector<bool>& centred) {
  const OneTable shared = OnOneTable(pictures);
  std::vector<std::vector<SprUnitEntry>> units;
  std::vector<std::vector<SprFrameSpec>> animations;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const int w = pictures[i].width();
    const int h = pictures[i].height();
    units.push_back({centred[i] ? BoxEntry(static_cast<uint16_t>(i), static_cast<int16_t>(-w / 2),
                                           static_cast<int16_t>(-h / 2), static_cast<int16_t>(w),
                                           static_cast<int16_t>(h))
                                : BoxEntry(static_cast<uint16_t>(i), 0, 0, static_cast<int16_t>(w),
                                           static_cast<int16_t>(h))});
    animations.push_back({{static_cast<uint16_t>(i), 30}});
  }
  return AnimationFile(shared.colours, shared.images, units, animations);
}

// A snowflake of radius r.
Canvas Snowflake(int r) {
  Canvas c(2 * r + 3, 2 * r + 3, {{0, 0, 0}});
  const uint8_t white = c.Colour({31, 31, 31});
  const uint8_t blue = c.Colour({24, 28, 31});
  for (int k = 0; k < 3; ++k) {
    const double a = kPi * k / 3;
    const int dx = static_cast<int>(std::lround(r * std::cos(a)));
    const int dy = static_cast<int>(std::lround(r * std::sin(a)));
    c.Line(r + 1 - dx, r + 1 - dy, r + 1 + dx, r + 1 + dy, r > 4 ? 2 : 1, k == 0 ? white : blue);
  }
  c.Disc(r + 1, r + 1, std::max(1, r / 4), white);
  return c;
}

// GATTAI_EXTEFFECT of the LUNET heroine's combination (the snow scene, then the meeting): 0 the
// hero's portrait, 1 his figure, 3 a band of his sword's light drifting over the snow; 2 the
// hero gliding toward her; 4-6 snowflakes, small to large. Pictures 7-12 repeat the flakes for
// the routines that read further.
std::vector<uint8_t> GattaiExtEffectFile(int kind) {
  const Figure hero = FigureOf(0, 0);
  std::vector<Canvas> pictures;
  pictures.push_back(Portrait(hero, 288, 288, 0, false));
  pictures.push_back(Enlarged(UnitPicture(0, 0, UnitPose::kRaised, false), 5));
  // (hung 96 pixels lower in its picture: the routine starts it near the top and drifts it
  // upward, where the scene's upper band would cut off his head)
  const Canvas gliding = Enlarged(UnitPicture(0, 0, UnitPose::kStride, false), 4);
  Canvas lowered(gliding.width(), gliding.height() + 96, {{0, 0, 0}});
  Paste(lowered, gliding, 0, 96);
  pictures.push_back(lowered);
  Canvas band(640, 96, {{0, 0, 0}});
  const uint8_t light = band.Colour(Scaled(hero.glow, 4, 5));
  const uint8_t edge = band.Colour(FigureOf(kind, 0).effect);
  band.Line(0, 70, 640, 26, 6, edge);
  band.Line(0, 68, 640, 24, 2, light);
  pictures.push_back(band);
  for (const int r : {3, 5, 8}) pictures.push_back(Snowflake(r));
  for (int n = 7; n < 13; ++n) pictures.push_back(Snowflake(3 + n % 3 * 2));
  std::vector<bool> centred(pictures.size(), false);
  for (size_t i = 4; i < centred.size(); ++i) centred[i] = true;
  return PlacedPicturesFile(pictures, centred);
}

// GATTAI_BG of the LUNET heroine: 0 the meeting's scene (a snowy night over the field, the
// attack's name on the right, clear of the two figures that drift over its left half), 1 the
// heroine gliding in: a card, since the routine draws it whole and half blended, of her figure
// on pale snow in a frame of her colour.
std::vector<uint8_t> GattaiPictures(Glyphs& glyphs, int kind, const std::string& name) {
  const Figure f = FigureOf(kind, 0);
  Canvas scene = Backdrop(f, 640, 480, Fx::kFlake, 11);
  scene.Ellipse(320, 520, 420, 150, scene.Colour({26, 28, 31}));
  scene.Disc(520, 96, 40, scene.Colour({30, 30, 26}));
  scene.OutlinedText(glyphs, 420, 200, name, scene.Colour({31, 31, 24}), scene.Colour(kInk), 2);
  const Canvas figure = Enlarged(UnitPicture(kind, 0, UnitPose::kRaised, false), 4);
  Canvas card(figure.width() + 16, figure.height() + 16, {{0, 0, 0}});
  card.Gradient(0, card.height(), card.Ramp({28, 30, 31}, {20, 25, 31}, 8), 8);
  Paste(card, figure, 8, 8);
  card.Frame(0, 0, card.width(), card.height(), 3, card.Colour(f.effect));
  return Packed({scene, card});
}

}  // namespace

Canvas UnitPicture(int kind, int side, UnitPose pose, bool back) {
  Canvas drawn(kUnitW, kUnitH, {{0, 0, 0}});
  DrawFigure(drawn, FigureOf(kind, side), ShapeOf(pose), back);
  // Drawn turned to the left; the battle's pictures are turned to the right (the left is their
  // mirror).
  Canvas c(kUnitW, kUnitH, drawn.colours());
  for (int y = 0; y < kUnitH; ++y) {
    for (int x = 0; x < kUnitW; ++x) c.Put(kUnitW - 1 - x, y, drawn.At(x, y));
  }
  return c;
}

std::vector<uint8_t> UnitSlotFile(Glyphs& glyphs, int kind, int side, int slot,
                                  const std::string& special_name) {
  const Figure f = FigureOf(kind, side);
  switch (slot) {
    case kAnmBaseBody:
      return BaseBodyFile(kind, side);
    case kAnmBaseEffect:
      return EmptyUnitFile();
    case kAnmAttackBody:
      return AttackBodyFile(kind, side, slot, 12, SlotCount(kind, slot));
    case kAnmAttackEffect:
      return EffectSetFile(f, AttackEffects(kind));
    case kAnmSpecialBody:
      return AttackBodyFile(kind, side, slot, 36, SlotCount(kind, slot));
    case kAnmSpecialEffect:
      return EffectSetFile(f, SpecialEffects(kind, SlotCount(kind, slot)), kind == 3);
    case kAnmSpecialEffect2:
      return EffectSetFile(f, SpecialEffects(kind, 8));
    case kAnmSpecialBg:
      return kind == 0 ? HeroSpecialPictures(glyphs, special_name)
                       : SpecialPictures(glyphs, kind, special_name);
    case kAnmGattaiBody:
      return AttackBodyFile(kind, side, slot, 24, 2);
    case kAnmGattaiEffect:
      return GattaiEffectFile(kind);
    case kAnmGattaiExtEffect:
      return GattaiExtEffectFile(kind);
    case kAnmGattaiBg:
      return GattaiPictures(glyphs, kind, special_name);
    case kAnmZoomBody:
      return KnockedFile(kind, side);
    case kAnmDeadEffect:
      return IsBoss(kind) ? BossDefeatFile(kind, side) : FallFile(kind, side);
    case kAnmAbilityEffect:
      return AbilityFile(kind, side);
    default:
      return {};
  }
}

}  // namespace testsupport::sample
