// The sample's battle (testsupport/sample_art.h): the battle builder's dressed form on a 1280 x 960
// stage with two hills, laid with the sample's own pictures over the builder's plain blocks: the
// map's diamond cells with their heights; the hero, map 1's three heroines where its guided
// demonstration finds them, two ASHIGARU and a HINAWA, each unit's sets drawn as figures of its
// kind and side (testsupport/sample_units.cpp); the command window's icons with their words, the
// status window and the information panel with their labels, digits, gauges, names and faces,
// the cursors, the two-choice windows and the battle's messages; and every sound the battle asks
// for on the sample's road.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>

#include "battle/slg_geometry.h"
#include "battle/slg_sys_spr.h"
#include "battle/slg_tables.h"
#include "testsupport/battle_install.h"
#include "testsupport/event_anm_writer.h"
#include "testsupport/lzss_writer.h"
#include "testsupport/sample_art.h"
#include "testsupport/script_writer.h"
#include "testsupport/slg_map_writer.h"
#include "testsupport/slg_table_writer.h"
#include "testsupport/spr_writer.h"
#include "testsupport/system_sprites.h"
#include "testsupport/temp_tree.h"
#include "testsupport/unit_anm_writer.h"
#include "testsupport/wav_writer.h"

namespace testsupport::sample {

namespace fs = std::filesystem;

namespace {

// ---- Colours ----

constexpr SprRgb kPanel{4, 6, 14};  // window bodies
constexpr SprRgb kPanelEdge{24, 26, 31};
constexpr SprRgb kGold{31, 24, 8};
constexpr SprRgb kGrey{14, 14, 15};
constexpr SprRgb kSideColour[2] = {{6, 12, 28}, {26, 6, 6}};  // the player's blue, the enemy's red

// The battle's texts (the font holds their characters).
const char* const kCommandWords[] = {"移動", "攻擊", "必殺", "合體", "指令", "治療",
                                     "防禦", "蓄氣", "情報", "其他", "全圖", "部隊",
                                     "結束", "回合", "掩護", "返回"};
const char* const kStatusWords[] = {
    "體力",   "氣力", "攻擊", "防禦",     "移動",           "基本", "追加", "信賴",     "合計",
    "必殺技", "狀態", "選項", "重新開始", "要重新開始嗎？", "是",   "否",   "繼續嗎？", "全圖"};
// The units' names and their specials' names by character: the hero, the three heroines, the
// soldiers (two ASHIGARU and the HINAWA).
struct CharacterName {
  int character;
  const char* name;
  const char* special;
};
const CharacterName kCharacters[] = {
    {0, "卡德倫", "疾風斬"}, {1, "坦薇", "花舞扇"},   {2, "達芳", "炎岩陣"}, {3, "露妮", "冰華柱"},
    {9, "維巴斯", "衝擊波"}, {10, "赤鬼將", "流星火"}, {20, "足輕", "長槍突"},
    {21, "足輕", "長槍突"},  {22, "鐵砲兵", "連射"}};
// The name of the combination attack of the hero and heroine 3, on its pictures.
const char* const kCombinationName = "雪月華";
const char* SpecialOf(int character) {
  for (const CharacterName& c : kCharacters) {
    if (c.character == character) return c.special;
  }
  return "";
}
const char* const kMessages[2] = {"全軍前進！", "暫且撤退！"};

// Map 1's lines: the opening, the offer of the demonstration and its lessons, the heroine's talk,
// the generic lines of the first three heroines, the soldiers gone, the boss down, the victory.
// A choice's answers are split by "$$".
struct BattleLine {
  uint16_t id;
  const char* text;
};
const BattleLine kMap1Lines[] = {
    {182, "城鎮的北門已經被攻破了！"},
    {183, "敵軍的足輕正從街道兩側湧來。"},
    {184, "居民們還來不及逃走……"},
    {185, "我們一定要守住這座城鎮！"},
    {186, "我們守住城鎮了！"},
    {187, "這一仗，是我們的勝利！"},
    {3000, "城鎮遭到敵軍突襲，居民四處逃散。"},
    {3001, "士兵來了！大家快逃！"},
    {3002, "往廣場那邊跑，別回頭！"},
    {3003, "第二隊人馬也從東邊過來了！"},
    {3004, "可惡，數量比想像中還多。"},
    {3005, "全軍，進攻！"},
    {3006, "把這座城鎮拿下！"},
    {3007, "一個都別放過！"},
    {3008, "……來了嗎。大家，準備迎戰！"},
    {3009, "足輕們撤退了！"},
    {3010, "城鎮的街道總算安靜下來了。"},
    {3012, "敵方的首領倒下了！"},
    {10007, "卡德倫，要先熟悉一下作戰的方法嗎？"},
    {10008, "第一次上戰場，還是先看看比較好。"},
    {20000, "由我來示範移動和攻擊的方法。"},
    {10009, "要看示範嗎？"},
    {20005, "好，請示範一次$$……好吧，就看看吧$$不用了，直接開戰"},
    {20015, "什麼嘛，那種不情願的樣子……"},
    {20016, "算了，好好看著吧。"},
    {20010, "是嗎，那就全靠你了。"},
    {10010, "首先，點選要行動的隊員。"},
    {10014, "移動之後，再選擇攻擊或其他指令。"},
    {10015, "不需要行動的時候，就選擇結束。"},
    {10016, "原來如此，我明白了。"},
    {10018, "每位隊員都行動過後，就輪到下一位。"},
    {20017, "注意敵人的位置，別讓自己被包圍。"},
    {20020, "接下來換下一位。"},
    {20025, "攻擊時，選擇相鄰的敵人就可以了。"},
    {20035, "受傷的隊員要及早退到後方。"},
    {20030, "然後，就輪到敵人行動了。"},
    {10021, "敵人開始移動了！"},
    {10022, "他們朝我們這邊過來了。"},
    {20040, "別慌，敵人行動完就又輪到我們。"},
    {20045, "知道了，下次換我來。"},
    {20050, "大家小心！"},
    {10039, "示範就到這裡。"},
    {10040, "記住：選隊員、移動、下指令。"},
    {20055, "地形的高低會影響攻擊的效果。"},
    {20060, "信賴越高，合體攻擊就越強。"},
    {20065, "氣力足夠時，就可以使用必殺技。"},
    {20070, "打倒敵方的首領，戰鬥就會結束。"},
    {20075, "要是卡德倫倒下，我們就輸了。"},
    {20080, "所以千萬別勉強自己。"},
    {20085, "有不明白的地方，隨時可以問我。"},
    {10060, "那麼，開始吧！"},
    {10100, "打開全圖，就能看清整個戰場的情勢。"},
    {10200, "剩下的只有敵方首領了，用全圖找出他的位置吧。"},
    {30000, "……結束了嗎？"},
    {30001, "嗯，剩下的士兵也都逃走了。"},
    {30002, "大家都平安無事，太好了。"},
    {60000, "卡德倫，我有話想問你。"},
    {60010, "什麼事？"},
    {60020, "你覺得……我在戰鬥中幫得上忙嗎？"},
    {60030, "老實說，還差得遠$$當然，多虧有你$$現在不是說這個的時候"},
    {60040, "……是嗎。"},
    {60050, "我會更加努力的。"},
    {60060, "真的嗎？太好了！"},
    {60070, "那我會繼續加油的！"},
    {60080, "說得也是，先打贏這一仗吧。"},
    {60090, "大家，專心作戰！"},
    {60100, "……不回答嗎。"},
    {60110, "算了，當我沒問。"},
    {2019, "這裡交給我吧。"},
    {2020, "我會保護大家的。"},
    {2021, "一起加油吧！"},
    {2022, "卡德倫，背後就交給我了。"},
    {2023, "我來掩護你！"},
    {2024, "能和你並肩作戰，我很高興。"},
    {2025, "有你在，我就安心了。"},
    {2027, "我……還能戰鬥……"},
    {2028, "不要勉強，快退下！"},
    {2029, "對不起……我先退下了……"},
    {2041, "這裡交給我吧。"},
    {2042, "我會保護大家的。"},
    {2043, "一起加油吧！"},
    {2044, "卡德倫，背後就交給我了。"},
    {2045, "我來掩護你！"},
    {2046, "能和你並肩作戰，我很高興。"},
    {2047, "有你在，我就安心了。"},
    {2049, "我……還能戰鬥……"},
    {2050, "不要勉強，快退下！"},
    {2051, "對不起……我先退下了……"},
    {2063, "這裡交給我吧。"},
    {2064, "我會保護大家的。"},
    {2065, "一起加油吧！"},
    {2066, "卡德倫，背後就交給我了。"},
    {2067, "我來掩護你！"},
    {2068, "能和你並肩作戰，我很高興。"},
    {2069, "有你在，我就安心了。"},
    {2071, "我……還能戰鬥……"},
    {2072, "不要勉強，快退下！"},
    {2073, "對不起……我先退下了……"},
    {2093, "有你在，我就安心了。"},
    {2094, "能和你並肩作戰，我很高興。"},
    {2114, "我來掩護你！"},
    {2115, "有你在，我就安心了。"},
    {2116, "能和你並肩作戰，我很高興。"},
    {2138, "有你在，我就安心了。"},
    {2139, "能和你並肩作戰，我很高興。"},
    {3338, "打倒一個了！"},
    {3339, "這點程度難不倒我！"},
    {3340, "下一個是誰？"},
    {3341, "還差得遠呢！"},
};

// Map 5's lines on the second battle (its event faces in brackets): the opponent's arrival (239),
// heroine 3's lines at each of her actions (103, 101; the hero 15), her last word on the boss
// (103), the taunts (239, 105), the boss's power-up (277), the victory (102); its shared lines
// are map 1's generic ones.
const BattleLine kMap5Lines[] = {
    {50000, "哼，就憑你們也想阻止我？"},
    {50001, "卡德倫，站到我身旁，一起使出合體技！"},
    {50010, "我會努力跟上你的。"},
    {50011, "露妮，交給你了！"},
    {50012, "冰雪會守護我們。"},
    {50013, "再一下就好！"},
    {50014, "還不能放棄！"},
    {50015, "我相信你！"},
    {50002, "還不死心嗎？"},
    {50003, "我做到了……！"},
    {35000, "你們的氣勢還不錯嘛。"},
    {35001, "我們不會輸的！"},
    {35002, "那就讓我看看吧！"},
    {60020, "可惡……讓你們見識我真正的力量！"},
    {439, "赤鬼將倒下了！"},
    {440, "第二場戰鬥，是我們的勝利！"},
    {3342, "還差一點！"},
};
// The event faces of map 5's lines beyond map 1's: heroine 3's (101-105), the opponent's (239)
// and the boss's (277).
constexpr int kMap5HeroineFaces[] = {101, 102, 103, 104, 105};
constexpr int kOpponentFace = 239;
constexpr int kBossFace = 277;

// ---- The stage and its map ----

constexpr int kMap = 0;
constexpr int kMapWidth = 1280;
constexpr int kMapHeight = 960;
constexpr int kColumns = 14;  // cells across the map picture
constexpr int kRows = 41;     // rows of cells down it

// The units beyond the builder's two: map 1's three heroines where its guided demonstration
// finds them (its clicks on heroine 1's way to the soldier she strikes, on heroine 3's and
// heroine 2's ways), a second ASHIGARU and a HINAWA that come up from the lower right.
struct StageUnit {
  int side;
  int character;
  int kind;
  int x;
  int y;
};
constexpr StageUnit kHeroines[] = {{0, 1, 1, 816, 304}, {0, 2, 2, 1056, 320}, {0, 3, 3, 1008, 424}};
constexpr StageUnit kSoldiers[] = {{1, 21, 14, 1152, 424}, {1, 22, 15, 1152, 520}};
// The hero beside heroine 1, one cell from the first ASHIGARU, which stands where the
// demonstration's heroine 1 strikes.
constexpr int kHeroX = 816, kHeroY = 352;
constexpr int kFirstSoldierX = 864, kFirstSoldierY = 328;

// The faces of the units' status and of the messages (the event faces of map 1's lines, by
// character): the hero's, heroine 1's, 2's and 3's; the townspeople's and the soldiers' lines
// (faces 260-284) show a person of the town.
struct FaceRow {
  int character;
  std::array<uint8_t, 4> faces;
};
constexpr FaceRow kFaceRows[] = {
    {1, {30, 29, 31, 36}}, {2, {75, 74, 76, 81}}, {3, {111, 110, 112, 117}}};

// The kinds on the stage, by side and a character of theirs (whose special's name their pictures
// carry), and the UnitAnm slots the sample draws for each.
struct SampleKind {
  int kind;
  int side;
  int character;
};
constexpr SampleKind kSampleKinds[] = {{0, 0, 0},   {1, 0, 1},   {2, 0, 2},  {3, 0, 3},
                                       {14, 1, 20}, {15, 1, 22}, {23, 1, 10}, {28, 1, 9}};
// The combination attack's sets: those of the heroine who joins the hero on the second battle's
// map (character 3, kind 3).
constexpr int kCombinationKind = 3;
constexpr int kCombinationSlots[] = {kAnmGattaiBody, kAnmGattaiEffect, kAnmGattaiExtEffect,
                                     kAnmGattaiBg};
constexpr int kSampleSlots[] = {kAnmBaseBody,    kAnmBaseEffect,  kAnmAttackBody,
                                kAnmAttackEffect, kAnmSpecialBody, kAnmSpecialEffect,
                                kAnmSpecialEffect2, kAnmSpecialBg, kAnmZoomBody,
                                kAnmDeadEffect,  kAnmAbilityEffect};

// The face table holds internal numbers (here 40 + 10 (character - 1) + expression), which the
// conversion table turns back into the faces.
void LayFaces(StageWriter& stage) {
  for (const FaceRow& row : kFaceRows) {
    for (size_t e = 0; e < 6; ++e) {
      const size_t k = std::min<size_t>(e, 3);
      const auto internal = static_cast<uint8_t>(40 + 10 * (row.character - 1) + static_cast<int>(k));
      stage.face[static_cast<size_t>(6 * row.character) + e] = internal;
      stage.face_conv[row.faces[k]] = static_cast<uint8_t>(internal + 1);
    }
  }
}

// A 1280 x 960 stage: the builder's first two units (the hero and the first ASHIGARU) placed,
// the hills' cells raised to height 1.
void LayGround(StageWriter& stage, SlgPoint hero, SlgPoint soldier,
               std::initializer_list<std::pair<int, int>> hills) {
  stage.header.width = kMapWidth;
  stage.header.height = kMapHeight;
  stage.units[0].x = static_cast<int16_t>(hero.x);
  stage.units[0].y = static_cast<int16_t>(hero.y);
  stage.units[1].x = static_cast<int16_t>(soldier.x);
  stage.units[1].y = static_cast<int16_t>(soldier.y);
  for (const auto& [column, row] : hills) {
    stage.grid1[static_cast<size_t>(row * 22 + column)] = CellWord(1);
  }
}

// A 1280 x 960 stage with two hills of height 1, away from the units and their road; the hero,
// the first ASHIGARU, the heroines and two more soldiers, their faces.
void LaySampleStage(BattleInstall& install) {
  StageWriter& stage = install.stage;
  LayGround(stage, {kHeroX, kHeroY}, {kFirstSoldierX, kFirstSoldierY},
            {{5, 2}, {5, 3}, {5, 4}, {6, 3}, {5, 5}, {0, 15}, {0, 16}, {1, 16}, {0, 17}});
  for (const StageUnit& u : kHeroines) install.AddUnit(u.side, u.character, u.kind, 0, u.x, u.y);
  for (const StageUnit& u : kSoldiers) {
    const int n = install.AddUnit(u.side, u.character, u.kind, 1, u.x, u.y);
    stage.units[static_cast<size_t>(n)].facing = stage.units[1].facing;
  }
  LayFaces(stage);
}

// ---- The second battle: battle map 4 with map 5's event script ----

// On battle map 4 the heroine of character 3 joins the hero in a combination attack once her
// trust is 25 or more (the scene before the battle sets it); map 5's script walks the opponent
// (group 2, character 9) onto the field and opens its gate (event flag 101) once heroine 3 has
// first acted, and the battle is won when the boss (group 2, kind 23) falls.
constexpr int kSecondMap = 4;
// The hero with heroine 3 diagonally next to him (up and right), heroines 1 and 2 on his left;
// two ASHIGARU a few cells up the field, the boss of kind 23 beyond them; the opponent, kind 28
// (VEVAZ, whose gauge is full from the start), at the lower right, from where the opening walks
// it to (748, 808), within its special's reach of the party.
constexpr int kSecondHeroX = 480, kSecondHeroY = 616;
constexpr int kSecondFirstSoldierX = 720, kSecondFirstSoldierY = 544;
struct StageMember {
  int side;
  int character;
  int kind;
  int category;
  int x;
  int y;
};
constexpr StageMember kSecondMembers[] = {
    {0, 1, 1, 0, 432, 592},  {0, 2, 2, 0, 432, 640},    {0, 3, 3, 0, 528, 592},
    {1, 21, 14, 1, 768, 520}, {2, 10, 23, 1, 864, 424}, {2, 9, 28, 1, 1056, 856}};

// A decoration of map 5's set-up: its fixed sprites (kinds 92, 94 and 95; only the first stands
// on this smaller map): a stone lantern and two pines.
constexpr int kSecondDecorations[] = {92, 94, 95};

// A 1280 x 960 stage of battle map 4 with two small hills at its edges.
void LaySecondStage(BattleInstall& install) {
  StageWriter& stage = install.stage;
  stage.map = kSecondMap;
  LayGround(stage, {kSecondHeroX, kSecondHeroY}, {kSecondFirstSoldierX, kSecondFirstSoldierY},
            {{1, 4}, {1, 5}, {2, 5}, {1, 6}, {12, 30}, {12, 31}, {11, 31}});
  for (const StageMember& u : kSecondMembers) {
    const int n = install.AddUnit(u.side, u.character, u.kind, u.category, u.x, u.y);
    if (u.side != 0) stage.units[static_cast<size_t>(n)].facing = stage.units[1].facing;
  }
  LayFaces(stage);
}

int HeightOf(const StageWriter& stage, int column, int row) {
  return static_cast<int>(stage.grid1[static_cast<size_t>(row * 22 + column)] & 31);
}

// The map as one picture of the stage's size: diamond cells 96 x 48 in staggered rows (the centre
// of cell (c, r) at (96 c + 48 (r odd), 24 r - 6)), alternate rows in two tones of grass, raised
// cells lifted 48 pixels a level with their sides in earth.
Canvas MapPicture(const StageWriter& stage) {
  Canvas c(kMapWidth, kMapHeight, {{0, 0, 0}});
  const uint8_t grass[2] = {c.Colour({9, 18, 7}), c.Colour({11, 21, 8})};
  const uint8_t hill[2] = {c.Colour({15, 21, 9}), c.Colour({17, 24, 10})};
  const uint8_t line = c.Colour({5, 11, 4});
  const uint8_t side_left = c.Colour({16, 11, 6});
  const uint8_t side_right = c.Colour({11, 7, 4});
  const uint8_t edge = c.Colour({6, 4, 2});
  c.Fill(grass[0]);
  for (int row = 0; row <= kRows + 1; ++row) {
    for (int column = -1; column <= kColumns; ++column) {
      const int cx = 96 * column + 48 * (row & 1);
      const int cy = 24 * row - 6;
      const bool inside = column >= 0 && column < 22 && row < 88;
      const int h = inside ? HeightOf(stage, column, row) : 0;
      const int top = cy - 48 * h;
      if (h > 0) {
        c.Polygon({{cx - 48, top}, {cx, top + 24}, {cx, cy + 24}, {cx - 48, cy}}, side_left);
        c.Polygon({{cx, top + 24}, {cx + 48, top}, {cx + 48, cy}, {cx, cy + 24}}, side_right);
        c.Line(cx, top + 24, cx, cy + 24, 1, edge);
      }
      c.Diamond(cx, top, 48, 24, h > 0 ? hill[row & 1] : grass[row & 1]);
      c.Diamond(cx, top, 48, 24, h > 0 ? edge : line, 1);
    }
  }
  return c;
}

// The map picture cut into the ground plane's bank: 64 x 64 tiles of 16-bit pixels, each with
// its battle-map record.
std::vector<uint8_t> MapBank(const Canvas& picture) {
  std::vector<SprImage> images;
  std::vector<std::array<uint16_t, 8>> rows;
  const std::vector<uint16_t> pixels = picture.Rgb555();
  const int tile_size = BattleInstall::kTile;
  const auto width = static_cast<size_t>(picture.width());
  for (int ty = 0; ty < picture.height() / tile_size; ++ty) {
    for (int tx = 0; tx < picture.width() / tile_size; ++tx) {
      std::vector<uint16_t> tile;
      for (int y = 0; y < tile_size; ++y) {
        for (int x = 0; x < tile_size; ++x) {
          tile.push_back(pixels[static_cast<size_t>(ty * tile_size + y) * width +
                                static_cast<size_t>(tx * tile_size + x)]);
        }
      }
      images.emplace_back(64, 64, kSprDepth16, 0, EncodeBmx(tile));
      rows.push_back(
          {0, 0, static_cast<uint16_t>(tx * 64), static_cast<uint16_t>(ty * 64), 0, 0, 0, 0});
    }
  }
  SprFileWriter w;
  w.Add(2, ImagePart(images, 1, 1));  // decoder word 1: 16-bit BMX pictures
  w.Add(13, SlgMapPart(rows, 1));
  return w.Build();
}

// ---- Map 1's event objects ----

// The opening's people of the town (kinds 81-86: the crowd that watches and flees when the
// soldiers strike) and the soldiers of its second wave (kinds 101-104), each at a pixel of the
// map away from the hills and from the road between the hero and the ASHIGARU.
struct EventObject {
  int kind;
  int x;
  int y;
};
constexpr EventObject kCrowd[] = {{81, 96, 144},  {82, 288, 144}, {83, 432, 168},
                                  {84, 144, 312}, {85, 336, 312}, {86, 192, 336}};
constexpr EventObject kSecondWave[] = {
    {101, 576, 192}, {102, 528, 216}, {103, 528, 264}, {104, 576, 288}};
// The crowd's second sprite (the EventAnm the map reads for it): a soft shadow at its feet.
constexpr int kCrowdShadowKind = 109;

constexpr int kPersonW = 32;
constexpr int kPersonH = 46;

// One file of an event object: pattern 0 from the front, standing and raising an arm in turn
// (the crowd watching, the soldiers shouting), pattern 1 walking away from behind; each picture
// hangs from the object's anchor by its feet.
std::vector<uint8_t> EventObjectFile(const std::vector<Canvas>& front,
                                     const std::vector<Canvas>& away) {
  std::vector<Canvas> pictures(front);
  pictures.insert(pictures.end(), away.begin(), away.end());
  const OneTable shared = OnOneTable(pictures);
  std::vector<std::vector<SprUnitEntry>> units;
  for (size_t i = 0; i < shared.images.size(); ++i) {
    const int w = pictures[i].width();
    const int h = pictures[i].height();
    units.push_back({BoxEntry(static_cast<uint16_t>(i), -w / 2, -h, w, h)});
  }
  std::vector<std::vector<SprFrameSpec>> animations(2);
  for (size_t i = 0; i < front.size(); ++i) animations[0].push_back({static_cast<uint16_t>(i), 20});
  for (size_t i = 0; i < away.size(); ++i) {
    animations[1].push_back({static_cast<uint16_t>(front.size() + i), 8});
  }
  return AnimationFile(shared.colours, shared.images, units, animations);
}

// A person of the town: hair and clothes vary with the kind.
std::vector<uint8_t> TownsfolkFile(int kind) {
  const SprRgb hair[3] = {{4, 3, 2}, {18, 10, 4}, {22, 22, 22}};
  const SprRgb clothes[4] = {{22, 18, 10}, {10, 20, 12}, {24, 12, 16}, {12, 14, 22}};
  const Look look{hair[kind % 3], {31, 24, 19}, clothes[kind % 4]};
  const auto person = [&look](bool back, bool raised, bool stride) {
    Canvas c(kPersonW, kPersonH, {{0, 0, 0}});
    DrawPerson(c, 2, 0, kPersonW - 4, kPersonH, look, back, raised);
    if (stride) {  // the legs apart
      c.Rect(2, 36, 9, kPersonH, 0);
      c.Rect(23, 36, kPersonW, kPersonH, 0);
    }
    return c;
  };
  return EventObjectFile({person(false, false, false), person(false, true, false)},
                         {person(true, false, false), person(true, false, true)});
}

// A soldier of the second wave: the ASHIGARU's own figure, its spear down and raised in turn.
std::vector<uint8_t> SoldierFile() {
  return EventObjectFile({UnitPicture(14, 1, UnitPose::kStand, false),
                          UnitPicture(14, 1, UnitPose::kRaised, false)},
                         {UnitPicture(14, 1, UnitPose::kStand, true),
                          UnitPicture(14, 1, UnitPose::kStride, true)});
}

std::vector<uint8_t> CrowdShadowFile() {
  Canvas c(32, 12, {{0, 0, 0}});
  c.Ellipse(16, 6, 14, 5, c.Colour({2, 3, 2}));
  return EventObjectFile({c}, {c});
}

// A decoration of the second battle's map, standing by its foot: a stone lantern (kind 92) or a
// pine (94, 95).
std::vector<uint8_t> DecorationFile(int kind) {
  if (kind == 92) {
    Canvas c(32, 56, {{0, 0, 0}});
    const uint8_t stone = c.Colour({18, 18, 17});
    const uint8_t dark = c.Colour({11, 11, 11});
    c.Rect(6, 48, 26, 56, dark);
    c.Rect(12, 26, 20, 48, stone);
    c.Rect(6, 16, 26, 26, stone);
    c.Rect(11, 18, 21, 24, c.Colour({31, 26, 10}));
    c.Polygon({{2, 16}, {16, 4}, {30, 16}}, dark);
    return EventObjectFile({c}, {c});
  }
  Canvas c(48, 72, {{0, 0, 0}});
  const uint8_t needles = c.Colour({4, 14, 6});
  const uint8_t light = c.Colour({7, 19, 8});
  c.Rect(21, 56, 27, 72, c.Colour({12, 7, 3}));
  for (int k = 0; k < 3; ++k) {
    const int top = 4 + 16 * k;
    c.Polygon({{24, top}, {44 - 4 * (2 - k), top + 24}, {4 + 4 * (2 - k), top + 24}},
              k % 2 == 0 ? needles : light);
  }
  return EventObjectFile({c}, {c});
}

// ---- System sprites ----

// The same with the system sprites' animations: 0 cycling through the `cycle` first frames (all
// when 0), then one one-frame animation per frame.
std::vector<uint8_t> FramesFile(const std::vector<Canvas>& frames, int cycle = 0,
                                const std::vector<std::pair<int, int>>& offsets = {}) {
  std::vector<std::vector<SprFrameSpec>> animations(1);
  const size_t cycled = cycle > 0 ? static_cast<size_t>(cycle) : frames.size();
  for (size_t i = 0; i < cycled && i < frames.size(); ++i) {
    animations[0].push_back({static_cast<uint16_t>(i), 8});
  }
  for (size_t i = 0; i < frames.size(); ++i) animations.push_back({{static_cast<uint16_t>(i), 8}});
  return FramesFileWith(frames, offsets, animations);
}

// A window body: dark panel, light edge, gold inner line.
Canvas Panel(int w, int h) {
  Canvas c(w, h, {{0, 0, 0}});
  c.Fill(c.Colour(kPanel));
  c.Frame(0, 0, w, h, 3, c.Colour(kPanelEdge));
  c.Frame(5, 5, w - 5, h - 5, 1, c.Colour(kGold));
  return c;
}

// An arrow whose tip is the picture's top-left corner (a pointer), in `colour`.
Canvas Pointer(SprRgb colour, int size) {
  Canvas c(size, size, {{0, 0, 0}});
  const uint8_t ink = c.Colour(kInk);
  const uint8_t fill = c.Colour(colour);
  c.Polygon({{0, 0}, {size - 2, size / 2}, {size / 2 + 1, size / 2 + 1}, {size / 2, size - 2}},
            ink);
  c.Polygon(
      {{2, 2}, {size - 6, size / 2 - 1}, {size / 2 - 1, size / 2 - 1}, {size / 2 - 1, size - 6}},
      fill);
  c.Line(size / 2, size / 2, size - 2, size - 2, 3, ink);
  return c;
}

std::vector<uint8_t> CursorFile() {
  std::vector<Canvas> frames;
  for (int k = 0; k < 4; ++k)
    frames.push_back(Pointer({31, static_cast<uint8_t>(20 + 3 * k), 4}, 28));
  return FramesFile(frames);
}

std::vector<uint8_t> MouseCursorFile() {
  std::vector<Canvas> frames;
  for (int k = 0; k < 4; ++k) frames.push_back(Pointer(kWhite, 20));
  return FramesFile(frames);
}

// The range marks: a translucent-looking diamond over a cell (a ring of the colour with a mesh
// inside), centred on the cell by its unit's offset.
std::vector<uint8_t> GridFile() {
  const SprRgb kinds[6] = {{30, 30, 30}, {24, 8, 28}, {31, 20, 4},
                           {31, 6, 6},   {6, 28, 8},  {6, 16, 31}};
  std::vector<Canvas> frames;
  for (const SprRgb& colour : kinds) {
    Canvas c(88, 44, {{0, 0, 0}});
    const uint8_t v = c.Colour(colour);
    for (int y = 0; y < 44; ++y) {
      for (int x = (y % 2); x < 88; x += 2) {
        if (std::abs(x - 44) * 22 + std::abs(y - 22) * 44 <= 44 * 22) c.Put(x, y, v);
      }
    }
    c.Diamond(44, 22, 43, 21, v, 2);
    frames.push_back(c);
  }
  return FramesFile(frames, 0, std::vector<std::pair<int, int>>(6, {-44, -22}));
}

// The command window: frames 0 and 1 the window (a heroine's five entries, the hero's six), 2-4 the columns'
// backgrounds (one, two, three entries), the main entries (32 x 32: a mark and a word at half
// size) and the upper entries (48 x 32: the word), greyed where the window greys them; the
// cursor is animation 23. A column's box starts 16 pixels left of its entries and holds the count
// the window writes beside heal and cover: a times sign 48 pixels right of the entry, then up to
// two 16-pixel digits from 64, the second 8 further.
std::vector<uint8_t> CommandWindowFile(Glyphs& g) {
  std::vector<Canvas> frames(48, Canvas(4, 4, {{0, 0, 0}}));
  // The hero's window is wider: its sixth entry (cover) stands at x 192-224, after a divider.
  frames[0] = Panel(196, 56);
  frames[1] = Panel(240, 56);
  frames[1].Frame(8, 8, 232, 48, 1, frames[1].Colour({31, 31, 31}));
  frames[1].Rect(183, 8, 185, 48, frames[1].Colour({31, 31, 31}));
  constexpr int kBoxWidth = 16 + 64 + 8 + 16;
  const int heights[3] = {48, 80, 112};
  for (int k = 0; k < 3; ++k) {
    Canvas bg(kBoxWidth, heights[k], {{0, 0, 0}});
    bg.Fill(bg.Colour({6, 8, 18}));
    bg.Frame(0, 0, kBoxWidth, heights[k], 2, bg.Colour(kPanelEdge));
    frames[static_cast<size_t>(2 + k)] = bg;
  }
  const auto main_entry = [&g](const std::string& word, SprRgb mark, bool grey) {
    Canvas c(32, 32, {{0, 0, 0}});
    c.Fill(c.Colour(grey ? SprRgb{6, 6, 7} : SprRgb{10, 12, 24}));
    c.Frame(0, 0, 32, 32, 1, c.Colour(grey ? kGrey : kPanelEdge));
    c.Disc(16, 10, 6, c.Colour(grey ? kGrey : mark));
    c.HalfText(g, (32 - Canvas::HalfTextWidth(word)) / 2, 18, word,
               c.Colour(grey ? kGrey : kWhite));
    return c;
  };
  // An upper entry is its word alone (a dark edge round it), so that the cursor, drawn between
  // the column's background and the entries, shows under the selected one.
  const auto upper_entry = [&g](const std::string& word, bool grey) {
    Canvas c(48, 32, {{0, 0, 0}});
    c.OutlinedText(g, (48 - Canvas::TextWidth(word)) / 2, 4, word, c.Colour(grey ? kGrey : kWhite),
                   c.Colour(kInk));
    return c;
  };
  const SprRgb kMarks[6] = {{6, 20, 31}, {31, 8, 8},   {8, 28, 10},
                            {28, 28, 8}, {20, 20, 22}, {28, 12, 28}};
  frames[5] = main_entry("移動", kMarks[0], false);
  frames[7] = upper_entry("移動", false);
  frames[46] = upper_entry("返回", false);
  frames[8] = main_entry("攻擊", kMarks[1], false);
  frames[9] = main_entry("攻擊", kMarks[1], true);
  frames[10] = upper_entry("攻擊", false);
  frames[12] = upper_entry("必殺", false);
  frames[13] = upper_entry("必殺", true);
  frames[14] = upper_entry("合體", false);
  frames[16] = main_entry("指令", kMarks[2], false);
  frames[17] = main_entry("指令", kMarks[2], true);
  frames[18] = upper_entry("蓄氣", false);
  frames[19] = upper_entry("蓄氣", true);
  frames[20] = upper_entry("防禦", false);
  frames[22] = upper_entry("治療", false);
  frames[23] = upper_entry("治療", true);
  frames[24] = main_entry("情報", kMarks[3], false);
  frames[25] = upper_entry("部隊", false);
  frames[26] = upper_entry("全圖", false);
  frames[27] = upper_entry("其他", false);
  frames[28] = main_entry("結束", kMarks[4], false);
  frames[29] = upper_entry("回合", false);
  frames[30] = main_entry("掩護", kMarks[5], false);
  frames[31] = main_entry("掩護", kMarks[5], true);
  frames[32] = upper_entry("掩護", false);
  // The cursor: a gold bar under the selected entry, bright and dim in turn (frames 40, 41).
  for (int k = 0; k < 2; ++k) {
    Canvas cursor(48, 32, {{0, 0, 0}});
    cursor.Fill(cursor.Colour(k == 0 ? SprRgb{26, 18, 4} : SprRgb{20, 13, 3}));
    cursor.Frame(0, 0, 48, 32, 2, cursor.Colour(kGold));
    frames[static_cast<size_t>(40 + k)] = cursor;
  }
  // Animation n shows frame n, but 23 the cursor.
  std::vector<std::vector<SprFrameSpec>> animations;
  for (uint16_t i = 0; i < 48; ++i) animations.push_back({{i, 8}});
  animations[23] = {{40, 16}, {41, 16}};
  return FramesFileWith(frames, {}, animations);
}

// A digit strip: '0'-'9' in frames 0-9 (and again, in `second`, in frames 12-21), 10 a times
// sign, 11 a slash; each `w` x `h`, light with a dark edge so it reads on any window.
std::vector<uint8_t> DigitFile(Glyphs& g, int w, int h, SprRgb colour, SprRgb second) {
  std::vector<Canvas> frames;
  const auto glyph = [&](const std::string& text, SprRgb c) {
    Canvas f(w, h, {{0, 0, 0}});
    const uint8_t edge = f.Colour(kInk);
    const int x = (w - Canvas::TextWidth(text)) / 2;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) f.ShortText(g, x + dx, 1 + dy, h - 2, text, edge);
    }
    f.ShortText(g, x, 1, h - 2, text, f.Colour(c));
    return f;
  };
  for (int d = 0; d < 10; ++d) frames.push_back(glyph(std::to_string(d), colour));
  frames.push_back(glyph("x", colour));
  frames.push_back(glyph("/", colour));
  for (int d = 0; d < 10; ++d) frames.push_back(glyph(std::to_string(d), second));
  frames.push_back(glyph("-", second));
  frames.push_back(glyph("+", second));
  return FramesFile(frames);
}

// A gauge's bar: a band of the colour with a light line along its top.
Canvas Bar(int w, int h, SprRgb colour) {
  Canvas c(w, h, {{0, 0, 0}});
  c.Fill(c.Colour(colour));
  c.Rect(0, 0, w, std::max(1, h / 4),
         c.Colour({static_cast<uint8_t>(std::min(31, colour.r + 8)),
                   static_cast<uint8_t>(std::min(31, colour.g + 8)),
                   static_cast<uint8_t>(std::min(31, colour.b + 8))}));
  return c;
}

// The information panel (frame 0, 240 x 136), the status window (frame 1, 304 x 400), the
// marker over the acting unit (frame 2, a downward arrow) and a spare (frame 3).
std::vector<uint8_t> InfoWindowFile(Glyphs& g) {
  std::vector<Canvas> frames;
  Canvas panel = Panel(240, 136);
  const uint8_t label = panel.Colour({28, 28, 18});
  panel.Rect(14, 14, 98, 114, panel.Colour({2, 3, 8}));  // the face's box
  panel.HalfText(g, 99, 80, "體", label);
  panel.HalfText(g, 99, 96, "氣", label);
  frames.push_back(panel);
  // The status window: its contents are drawn from 2 x the layout's rows about the window's
  // position, whose own picture stands at (16, 32) from it; the labels sit beside them.
  Canvas status = Panel(304, 400);
  const uint8_t words = status.Colour({28, 28, 18});
  const uint8_t rule = status.Colour({10, 12, 24});
  status.Text(g, 16, 14, "狀態", words);  // the name at (100, 16)
  status.Rect(12, 50, 292, 52, rule);
  status.Text(g, 16, 62, "體力", words);  // gauge and text at (112, 72), (128, 68)
  status.Text(g, 16, 94, "氣力", words);  // at (112, 104), (128, 100)
  status.Rect(12, 132, 292, 134, rule);
  const char* const kColumns[3] = {"攻擊", "防禦", "移動"};
  for (int k = 0; k < 3; ++k) status.Text(g, 96 + 64 * k, 142, kColumns[k], words);
  const char* const kRows[4] = {"基本", "追加", "信賴", "合計"};
  for (int r = 0; r < 4; ++r) status.Text(g, 16, 172 + 32 * r, kRows[r], words);  // rows at 176..
  status.Rect(12, 306, 292, 308, rule);
  status.Text(g, 16, 318, "必殺技", words);  // the name at (96, 320)
  frames.push_back(status);
  Canvas marker(24, 12, {{0, 0, 0}});
  marker.Polygon({{0, 0}, {24, 0}, {12, 12}}, marker.Colour(kInk));
  marker.Polygon({{3, 1}, {21, 1}, {12, 10}}, marker.Colour(kGold));
  frames.push_back(marker);
  frames.push_back(marker);
  return FramesFile(frames);
}

// The damage gauge's parts: 0 and 1 the full kiai bar in two tones (it blinks), 2 the frame
// behind the bars, 3 the marker above it.
std::vector<uint8_t> LargeGaugeFile() {
  std::vector<Canvas> frames{Bar(128, 16, {31, 28, 6}), Bar(128, 16, {31, 18, 4})};
  frames.push_back(Panel(160, 32));
  Canvas marker(32, 12, {{0, 0, 0}});
  marker.Polygon({{0, 0}, {32, 0}, {16, 12}}, marker.Colour(kGold));
  frames.push_back(marker);
  return FramesFile(frames);
}

std::vector<uint8_t> ShadowFile() {
  Canvas c(96, 48, {{0, 0, 0}});
  c.Ellipse(48, 24, 22, 8, c.Colour({1, 2, 1}));
  return FramesFile({c, c, c, c});
}

// An effect on a unit: four pictures of a growing ring of its colour about the unit's middle.
std::vector<uint8_t> EffectFile(SprRgb colour) {
  std::vector<Canvas> frames;
  for (int k = 0; k < 4; ++k) {
    Canvas c(64, 64, {{0, 0, 0}});
    const uint8_t v = c.Colour(colour);
    const int r = 10 + 6 * k;
    for (int a = 0; a < 360; a += 4) {
      const double rad = a * 3.14159265358979 / 180;
      c.Disc(32 + static_cast<int>(r * std::cos(rad)), 32 + static_cast<int>(r * std::sin(rad) / 2),
             2, v);
    }
    frames.push_back(c);
  }
  return FramesFile(frames, 0, std::vector<std::pair<int, int>>(4, {-32, -56}));
}

// A two-choice window: its question and two items; animation n shows the window with item
// (n mod 2) lit.
std::vector<uint8_t> ChoiceFile(
    Glyphs& g, int w, int h, const std::string& question,
    const std::vector<std::pair<std::string, std::array<int, 4>>>& items, int animations) {
  std::vector<Canvas> frames;
  for (int lit = 0; lit < 2; ++lit) {
    Canvas c = Panel(w, h);
    if (!question.empty()) c.Text(g, 16, 16, question, c.Colour(kWhite));
    for (size_t i = 0; i < items.size(); ++i) {
      const auto& [word, box] = items[i];
      const bool on = static_cast<int>(i) == lit;
      c.Rect(box[0], box[1], box[2], box[3], c.Colour(on ? SprRgb{30, 24, 8} : SprRgb{8, 10, 20}));
      c.Text(g, box[0] + (box[2] - box[0] - Canvas::TextWidth(word)) / 2, box[1] + 4, word,
             c.Colour(on ? kInk : kWhite));
    }
    frames.push_back(c);
  }
  std::vector<std::vector<SprFrameSpec>> shown;
  for (int n = 0; n < animations; ++n) shown.push_back({{static_cast<uint16_t>(n % 2), 8}});
  return FramesFileWith(frames, {}, shown);
}

// The whole-map view: 0-11 the units' marks by side (blue, red, green; four pictures each), 12
// the view's backdrop, 13-15 the selected marks.
std::vector<uint8_t> AllMapFile(Glyphs& g) {
  std::vector<Canvas> frames;
  const SprRgb sides[3] = {{6, 14, 31}, {31, 6, 6}, {6, 28, 8}};
  const int order[3] = {0, 2, 1};  // frames 0-3 side 0, 4-7 side 2, 8-11 side 1
  for (int group = 0; group < 3; ++group) {
    for (int k = 0; k < 4; ++k) {
      Canvas c(16, 16, {{0, 0, 0}});
      c.Disc(8, 8, 5 + k % 2, c.Colour(sides[order[group]]));
      frames.push_back(c);
    }
  }
  Canvas backdrop(640, 480, {{0, 0, 0}});
  backdrop.Fill(backdrop.Colour({2, 3, 8}));
  backdrop.Frame(16, 40, 368, 400, 3, backdrop.Colour(kPanelEdge));
  backdrop.Text(g, 24, 8, "全圖", backdrop.Colour(kWhite));
  frames.push_back(backdrop);
  for (int s = 0; s < 3; ++s) {
    Canvas c(16, 16, {{0, 0, 0}});
    c.Disc(8, 8, 7, c.Colour(kWhite));
    c.Disc(8, 8, 5, c.Colour(sides[s]));
    frames.push_back(c);
  }
  return FramesFile(frames);
}

// Names by character (frame = character, 0-63): the units' names, or their specials' names
// (`specials`); the characters the stage does not have numbered.
std::vector<uint8_t> NameFile(Glyphs& g, bool specials, SprRgb colour) {
  std::vector<Canvas> frames;
  for (int character = 0; character < 64; ++character) {
    std::string name = "角色" + std::to_string(character);
    for (const CharacterName& c : kCharacters) {
      if (c.character == character) name = specials ? c.special : c.name;
    }
    Canvas c(120, 28, {{0, 0, 0}});
    c.OutlinedText(g, 2, 2, name, c.Colour(colour), c.Colour(kInk));
    frames.push_back(c);
  }
  return FramesFile(frames);
}

// The battle's faces (kaoslg.spr: face N is image N - 1 with its record; the other images blank):
// the hero's expressions (faces 1-4, and 11, 12 and 15 of map 1's lines), the heroines' (their
// rows of the stage's face table), a person of the town for the lines of the town and its
// soldiers (faces 260-284) and the foot soldier's for the soldiers (510, the face when none is
// set).
std::vector<uint8_t> BattleFaceFile() {
  const Look hero{{20, 12, 4}, {31, 24, 19}, kSideColour[0]};
  const Look heroines[3] = {{{30, 12, 19}, {31, 25, 21}, {30, 23, 26}},
                            {{22, 8, 3}, {30, 23, 18}, {27, 15, 5}},
                            {{25, 27, 31}, {31, 26, 24}, {14, 22, 31}}};
  const Look townsperson{{18, 10, 4}, {31, 24, 19}, {22, 18, 10}};
  const Look soldier{{4, 4, 4}, {29, 22, 17}, kSideColour[1]};
  std::vector<std::pair<int, Look>> faces;
  for (const int face : {1, 2, 3, 4, 11, 12, 15}) faces.emplace_back(face, hero);
  for (const FaceRow& row : kFaceRows) {
    for (const uint8_t face : row.faces) {
      faces.emplace_back(face, heroines[static_cast<size_t>(row.character - 1)]);
    }
  }
  for (int face = 260; face <= 284; ++face) {
    if (face != kBossFace) faces.emplace_back(face, townsperson);  // (map 1 shows none as 277)
  }
  for (const int face : kMap5HeroineFaces) faces.emplace_back(face, heroines[2]);
  faces.emplace_back(kOpponentFace, Look{{26, 26, 28}, {29, 24, 22}, {14, 6, 20}});
  faces.emplace_back(kBossFace, Look{{6, 4, 4}, {28, 21, 16}, {22, 6, 4}});
  faces.emplace_back(510, soldier);
  std::vector<Canvas> images(510, Canvas(1, 1, {{0, 0, 0}}));
  std::vector<SprRecord> records;
  for (const auto& [face, look] : faces) {
    images[static_cast<size_t>(face - 1)] = FacePicture(look);
    records.push_back(SprRecord().U16(0, static_cast<uint16_t>(face - 1)).U16(6, 32));
  }
  const OneTable shared = OnOneTable(images);
  SprFileWriter writer;
  writer.Add(1, ColourPart(shared.colours));
  writer.Add(2, ImagePart(shared.images));
  writer.Add(10, RecordPart(records));
  return writer.Build();
}

void LaySystemSprites(GameTree& tree, Glyphs& g) {
  const auto lay = [&tree](int slot, const std::vector<uint8_t>& bytes) {
    tree.Write(SystemTabWriter::TreeRel(SystemSpriteSet::FileName(slot)), bytes);
  };
  lay(kSysCursor, CursorFile());
  lay(kSysMouseCursor, MouseCursorFile());
  lay(kSysGrid, GridFile());
  lay(kSysCommandWindow, CommandWindowFile(g));
  lay(kSysInfoWindow, InfoWindowFile(g));
  lay(kSysLifeGauge, FramesFile({Bar(128, 8, {6, 26, 8})}));
  lay(kSysKiaiGauge, FramesFile({Bar(128, 8, {31, 22, 4})}));
  lay(kSysMojiBDigit, DigitFile(g, 16, 16, kWhite, {31, 24, 8}));
  lay(kSysDamageDigit, DigitFile(g, 16, 32, {31, 10, 8}, {10, 31, 12}));
  lay(kSysLargeGauge, LargeGaugeFile());
  lay(kSysOkuriCursor,
      FramesFile({Pointer(kGold, 16), Pointer(kGold, 16), Pointer(kGold, 16), Pointer(kGold, 16)}));
  lay(kSysShadow, ShadowFile());
  lay(kSysBougyoEffect, EffectFile({10, 20, 31}));
  lay(kSysKaifukuEffect, EffectFile({10, 31, 12}));
  lay(kSysTameEffect, EffectFile({31, 26, 6}));
  lay(kSysPachiPachiEffect, EffectFile({31, 31, 31}));
  lay(kSysContinue, ChoiceFile(g, 176, 112, "繼續嗎？",
                               {{"是", {16, 64, 80, 96}}, {"否", {96, 64, 160, 96}}}, 2));
  lay(kSysYesNo, ChoiceFile(g, 208, 112, "要重新開始嗎？",
                            {{"是", {16, 64, 96, 96}}, {"否", {112, 64, 192, 96}}}, 4));
  lay(kSysStartMenu, ChoiceFile(g, 128, 112, "",
                                {{"重新開始", {16, 16, 112, 48}}, {"選項", {16, 64, 112, 96}}}, 2));
  lay(kSysAllMap, AllMapFile(g));
  lay(kSysNameUnit, NameFile(g, false, {31, 31, 24}));
  lay(kSysNameCharacter, NameFile(g, false, {24, 28, 31}));
  lay(kSysNameSpecialAttack, NameFile(g, true, {31, 24, 8}));
}

}  // namespace

std::vector<std::string> BattleTexts() {
  std::vector<std::string> texts(std::begin(kCommandWords), std::end(kCommandWords));
  texts.insert(texts.end(), std::begin(kStatusWords), std::end(kStatusWords));
  for (const CharacterName& c : kCharacters) {
    texts.emplace_back(c.name);
    texts.emplace_back(c.special);
  }
  texts.insert(texts.end(), std::begin(kMessages), std::end(kMessages));
  for (const BattleLine& line : kMap1Lines) texts.emplace_back(line.text);
  for (const BattleLine& line : kMap5Lines) texts.emplace_back(line.text);
  texts.emplace_back(kCombinationName);
  texts.emplace_back("第二場戰鬥勝利");
  texts.emplace_back("角色");
  return texts;
}

std::string BattleCharacterName(int character) {
  for (const CharacterName& c : kCharacters) {
    if (c.character == character) return c.name;
  }
  return "";
}

std::vector<std::string> BattlePrintedTexts() {
  std::vector<std::string> texts(std::begin(kMessages), std::end(kMessages));
  for (const BattleLine& line : kMap1Lines) texts.emplace_back(line.text);
  for (const BattleLine& line : kMap5Lines) texts.emplace_back(line.text);
  return texts;
}

// Every folder under "TaMvIk2", which nothing else of the sample uses; laid in a tree with the
// builder, the sample's files over the builder's, then copied file by file. The second battle's
// stage first: the tables both stages share are laid from the first's install, with the second's
// EventAnm rows.
void WriteBattle(Out& out, Glyphs& glyphs) {
  GameTree tree;
  BattleInstall second(BattleInstall::Form::kDressed);
  LaySecondStage(second);
  second.sprite_kinds = {};
  second.Lay(tree);
  BattleInstall install(BattleInstall::Form::kDressed);
  LaySampleStage(install);
  install.sprite_kinds = {};
  for (const SampleKind& k : kSampleKinds) install.AddSpriteKinds({k.kind});
  // Map 1's opening plays on the town's people and the soldiers' second wave.
  for (const EventObject& o : kCrowd) install.AddObject(o.kind, 0, o.x, o.y);
  for (const EventObject& o : kSecondWave) install.AddObject(o.kind, 0, o.x, o.y);
  install.Lay(tree);
  const auto event_rel = [](int kind) {
    return SlgTableWriter::TreeRel("tamvik2\\" + EventAnmWriter::FileName(kind));
  };
  for (const EventObject& o : kCrowd) tree.Write(event_rel(o.kind), TownsfolkFile(o.kind));
  for (const EventObject& o : kSecondWave) tree.Write(event_rel(o.kind), SoldierFile());
  tree.Write(event_rel(kCrowdShadowKind), CrowdShadowFile());
  for (const int kind : kSecondDecorations) tree.Write(event_rel(kind), DecorationFile(kind));
  // The ground planes, the units, the system sprites.
  LayMapFile(tree, kMap, BattleInstall::GroundBankName(), MapBank(MapPicture(install.stage)));
  LayMapFile(tree, kSecondMap, BattleInstall::GroundBankName(),
             MapBank(MapPicture(second.stage)));
  // Every set of the kinds in play drawn over the builder's (which names all but ZOOM_BODY and
  // the combination's sets).
  SlgTableWriter tables = install.Tables();
  second.AddEventAnmRows(tables);
  for (const SampleKind& k : kSampleKinds) {
    const UnitAnmWriter set(k.kind);
    for (const int slot : kSampleSlots) {
      tree.Write(SlgTableWriter::TreeRel("tamvik2\\" + set.FileName(slot)),
                 UnitSlotFile(glyphs, k.kind, k.side, slot, SpecialOf(k.character)));
    }
    tables.UnitAnm(kSlgUnitIdNames[static_cast<size_t>(k.kind)],
                   kSlgAnmSlotNames[static_cast<size_t>(kAnmZoomBody)], set.FileName(kAnmZoomBody));
  }
  const UnitAnmWriter combination(kCombinationKind);
  for (const int slot : kCombinationSlots) {
    tree.Write(SlgTableWriter::TreeRel("tamvik2\\" + combination.FileName(slot)),
               UnitSlotFile(glyphs, kCombinationKind, 0, slot, kCombinationName));
    tables.UnitAnm(kSlgUnitIdNames[static_cast<size_t>(kCombinationKind)],
                   kSlgAnmSlotNames[static_cast<size_t>(slot)], combination.FileName(slot));
  }
  LaySystemSprites(tree, glyphs);
  // The event backgrounds of map 1's script: the town's situation, the soldiers gone, the victory;
  // of map 5's: its victory.
  tree.Write(SlgTableWriter::TreeRel("tamvik2\\BG\\BBG001.SPR"),
             PictureOf(Card(glyphs, {20, 10, 4}, {8, 2, 2}, "BATTLE", "城鎮遇襲", 8)));
  tree.Write(SlgTableWriter::TreeRel("tamvik2\\BG\\BBG201.SPR"),
             PictureOf(Card(glyphs, {6, 10, 20}, {2, 2, 8}, "BATTLE", "士兵退去", 9)));
  tree.Write(SlgTableWriter::TreeRel("tamvik2\\BG\\BBG101.SPR"),
             PictureOf(Card(glyphs, {24, 20, 6}, {10, 6, 2}, "VICTORY", "勝利", 10)));
  tree.Write(SlgTableWriter::TreeRel("tamvik2\\BG\\BBG103.SPR"),
             PictureOf(Card(glyphs, {10, 16, 28}, {2, 4, 12}, "VICTORY", "第二場戰鬥勝利", 11)));
  EventAnmWriter::Row(tables, kMap, kCrowdShadowKind);
  for (const int kind : kSecondDecorations) EventAnmWriter::Row(tables, kSecondMap, kind);
  tables.Se(17, "cancel.wav", "STATIC");
  tables.Lay(tree);
  SlgTableWriter::LayWave(tree, "TAMVIK2\\SE\\cancel.wav");
  // The battles' messages, full width.
  const auto add = [](MessageTableWriter& messages, uint16_t id, const char* text) {
    messages.Add({.id = id, .voice_word = 0, .lip = "", .text = Big5(text)});
  };
  MessageTableWriter messages;
  MessageTableWriter second_messages;
  for (int i = 0; i < 2; ++i) {
    add(messages, BattleInstall::kMessageIds[i], kMessages[i]);
    add(second_messages, BattleInstall::kMessageIds[i], kMessages[i]);
  }
  for (const BattleLine& line : kMap1Lines) {
    add(messages, line.id, line.text);
    if (line.id >= 2000 && line.id < 4000) add(second_messages, line.id, line.text);
  }
  for (const BattleLine& line : kMap5Lines) add(second_messages, line.id, line.text);
  tree.Write(SlgMessageRel(install.stage.map), messages.Bytes());
  tree.Write(SlgMessageRel(second.stage.map), second_messages.Bytes());

  const fs::path from(tree.install());
  std::error_code ec;
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    out.Write(fs::relative(it->path(), from).generic_string(), bytes);
  }
  if (ec) out.Fail("cannot copy the battle: " + ec.message());
  out.Write("TaMvIk2/system/kaoslg.spr", BattleFaceFile());
}

}  // namespace testsupport::sample
