/*
 * Tests loading the three font files: the CHT.DAT code table, the ENG12.DAT single-byte glyphs and
 * the CHT24.DAT double-byte glyphs. Each test writes files into a temporary directory, and Loaded
 * points the engine's working directory there and calls LoadFont. The tests then check the return
 * value, the failure text and its trace, and the code-table accessors. They also check what
 * drawing does, by comparing Draw's output with a picture Expect paints cell by cell through
 * PaintExpected. Loading stops at the first file that fails, in the order CHT.DAT, ENG12.DAT,
 * CHT24.DAT.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/text/text_big5.h"
#include "engine/gfx/text/text_draw.h"
#include "tests/engine/gfx/text_test_support.h"
#include "testsupport/glyph_font_fixture.h"
#include "testsupport/temp_tree.h"
#include "testsupport/test_engine.h"
#include "testsupport/trace_capture.h"

namespace {

using texttest::Bytes;
using texttest::Level12;
using texttest::Level24;
using texttest::PaintExpected;
using texttest::Picture;
using texttest::SamePicture;
using testsupport::TempTree;
using testsupport::GlyphFontFiles;

// Both the destination and the expected picture start filled with this value, which differs from
// the background's 0, so any cell left unpainted keeps it and shows up when the two pictures are
// compared.
constexpr uint16_t kSentinel = 0x5A5A;

// An engine whose working directory is `dir`, with fonts loaded from it (result in `loaded`).
struct Loaded {
  explicit Loaded(const TempTree& dir) {
    // Must come before LoadFont, which finds the font files by bare name in the working directory.
    engine.host.files.SetWorkingDirectory(dir.root());
    loaded = text().LoadFont();
    // Draw and Expect both go through this text object, so the pixels drawn and the pixels
    // expected use the same mode.
    text().SetPixelMode(CDdrawText::kModeRgb565);
  }
  CDdrawText& text() { return engine.ctx().ddraw_text; }

  // Draws a string with a background at (0, 0) and returns the destination.
  Picture Draw(const std::string& s) {
    Picture dst(120, 24, kSentinel);
    Picture bg(120, 24, 0);
    std::vector<char> bytes = Bytes(s);
    text().DrawTextToDesc(bytes.data(), static_cast<int>(bytes.size()), 0, 0, 0, 0, dst.desc(),
                          &bg.desc(), 0xFFFFFF);
    return dst;
  }
  // The destination Draw leaves when only the given cells are drawn.
  using Cells = std::vector<std::pair<int, int>>;  // (glyph or byte, x)
  // Paints onto a fresh sentinel picture with the same background, origin and colour as Draw, so a
  // cell left out of the list stands for a glyph that the draw should skip.
  Picture Expect(const Cells& cells24, const Cells& cells12) {
    Picture want(120, 24, kSentinel);
    Picture bg(120, 24, 0);
    for (auto [glyph, x] : cells24) {
      PaintExpected(text(), want, 24, x, 0, &bg, x, 0, 0xFFFFFF, Level24(glyph));
    }
    for (auto [ch, x] : cells12) {
      PaintExpected(text(), want, 12, x, 0, &bg, x, 0, 0xFFFFFF, Level12(ch));
    }
    return want;
  }

  testsupport::TestEngine engine;
  int loaded = 0;
};

TEST(TextFontLoad, FixtureCodesAreTheBig5OfTheirCharacters) {
  for (const auto& g : testsupport::kFixtureGlyphs) {
    // The code is split high byte first: 0xA4E5 becomes the two bytes A4 then E5.
    std::string want{static_cast<char>(g.code >> 8), static_cast<char>(g.code & 0xFF)};
    EXPECT_EQ(Big5FromUtf8(g.utf8), want) << g.utf8;
  }
}

TEST(TextFontLoad, LoadsAllThreeFilesWithNamesInAnyCase) {
  // The lowercase pass writes the names in mixed case, so the load must find the files whatever
  // case their names use.
  for (const bool lower : {false, true}) {
    TempTree dir;
    GlyphFontFiles font = testsupport::MakeGlyphFont();
    if (lower) {
      dir.Write("cht.dat", font.cht);
      dir.Write("Cht24.Dat", font.cht24);
      dir.Write("eng12.dat", font.eng12);
    } else {
      testsupport::WriteGlyphFont(dir, font);
    }
    Loaded l(dir);
    EXPECT_EQ(l.loaded, 1);
    EXPECT_EQ(l.text().code_count(), 5u);
    EXPECT_EQ(l.text().codes()[4], 0xAABA);
    // FindCode gives the index into codes(), which is also the glyph number, or -1 for a code not
    // in the table.
    EXPECT_EQ(l.text().FindCode(0xA4E5), 2);
    EXPECT_EQ(l.text().FindCode(testsupport::kFixtureMissingCode), -1);
    EXPECT_TRUE(l.text().glyph24_loaded());
    EXPECT_TRUE(l.text().glyph12_loaded());
    // A double-byte glyph takes 24 pixels and an ASCII glyph 12: "文" (glyph 2) sits at 0, 'A' at
    // 24 and 'z' at 36.
    EXPECT_TRUE(SamePicture(l.Draw(*Big5FromUtf8("文") + "Az"),
                            l.Expect({{2, 0}}, {{'A', 24}, {'z', 36}})));
  }
}

// A file that cannot be opened ends the loading: it and the fonts after it (order CHT.DAT,
// ENG12.DAT, CHT24.DAT) stay unloaded.
TEST(TextFontLoad, MissingFileStopsTheLoading) {
  struct Case {
    const char* missing;
    uint32_t codes;
    bool ascii_drawn;
    bool double_byte_drawn;
  };
  // Without CHT.DAT nothing loads. Without ENG12.DAT the codes stay but neither glyph set loads,
  // because CHT24.DAT comes after it. Without CHT24.DAT only the ASCII glyphs are drawn.
  const Case cases[] = {
      {"CHT.DAT", 0, false, false},
      {"ENG12.DAT", 5, false, false},
      {"CHT24.DAT", 5, true, false},
  };
  for (const Case& c : cases) {
    TempTree dir;
    GlyphFontFiles font = testsupport::MakeGlyphFont();
    // Writes every file except the one the case leaves out.
    if (std::string(c.missing) != "CHT.DAT") dir.Write("CHT.DAT", font.cht);
    if (std::string(c.missing) != "ENG12.DAT") dir.Write("ENG12.DAT", font.eng12);
    if (std::string(c.missing) != "CHT24.DAT") dir.Write("CHT24.DAT", font.cht24);
    testsupport::TraceCapture trace;
    Loaded l(dir);
    EXPECT_EQ(l.loaded, 0) << c.missing;
    EXPECT_TRUE(trace.Contains(c.missing)) << c.missing;
    EXPECT_EQ(l.text().code_count(), c.codes) << c.missing;
    // "中" at 0, "A" at 24: the pen advances the same whatever is loaded.
    Picture want = l.Expect(c.double_byte_drawn ? Loaded::Cells{{1, 0}} : Loaded::Cells{},
                            c.ascii_drawn ? Loaded::Cells{{'A', 24}} : Loaded::Cells{});
    EXPECT_TRUE(SamePicture(l.Draw(*Big5FromUtf8("中") + "A"), want)) << c.missing;
  }
}

// The oversize font numbers its codes from 0x8140 upward, so the last code kept is 0x8140 + 2999.
TEST(TextFontLoad, MoreThan3000CodesKeepTheFirst3000) {
  TempTree dir;
  testsupport::WriteGlyphFont(dir, testsupport::MakeOversizeGlyphFont(3001));
  testsupport::TraceCapture trace;
  Loaded l(dir);
  EXPECT_EQ(l.loaded, 1);
  EXPECT_TRUE(trace.Contains("first 3000"));
  ASSERT_EQ(l.text().code_count(), 3000u);
  EXPECT_EQ(l.text().codes()[2999], 0x8140 + 2999);
  EXPECT_EQ(l.text().FindCode(0x8140 + 2999), 2999);
  EXPECT_EQ(l.text().FindCode(0x8140 + 3000), -1);
  const uint16_t last = 0x8140 + 2999;
  const uint16_t dropped = 0x8140 + 3000;
  std::string s{static_cast<char>(last >> 8), static_cast<char>(last & 0xFF),
                static_cast<char>(dropped >> 8), static_cast<char>(dropped & 0xFF), 'A'};
  // The dropped code draws nothing, but the pen still moves on by 24: the last kept code sits at
  // 0, the dropped one spans 24 to 47, and 'A' lands at 48.
  EXPECT_TRUE(SamePicture(l.Draw(s), l.Expect({{2999, 0}}, {{'A', 48}})));
}

// Glyph files shorter than the code table or than 96 glyphs are refused (ENG12.DAT, loaded
// first, names the cause), and the draws after the refusal change nothing.
TEST(TextFontLoad, TruncatedGlyphFilesAreRefusedAndDrawNothing) {
  TempTree dir;
  GlyphFontFiles font = testsupport::MakeGlyphFont();
  // 2 × 288 + 100 = 676 bytes.
  font.cht24.resize(2 * 288 + 100);     // glyphs 0 and 1 whole, glyph 2 cut
  // 33 glyphs of 144 bytes plus 50 bytes gives 4802, the size in the expected message.
  font.eng12.resize(('A' - 32) * 144 + 50);  // up to '@' whole, 'A' cut
  testsupport::WriteGlyphFont(dir, font);
  testsupport::TraceCapture trace;
  Loaded l(dir);
  EXPECT_EQ(l.loaded, 0);
  EXPECT_EQ(l.text().load_failure(),
            "ENG12.DAT is 4802 bytes long, not the 96 glyphs of 13824 bytes");
  EXPECT_TRUE(trace.Contains(l.text().load_failure()));
  EXPECT_FALSE(l.text().glyph12_loaded());
  EXPECT_FALSE(l.text().glyph24_loaded());
  std::string s = *Big5FromUtf8("中文") + "@Az" + *Big5FromUtf8("字");
  Picture dst(160, 24, kSentinel);
  Picture bg(160, 24, 0);
  std::vector<char> bytes = Bytes(s);
  // Drawing with or without a background must leave every pixel at the sentinel once the glyphs
  // are refused.
  for (const bool with_bg : {true, false}) {
    std::fill(dst.px.begin(), dst.px.end(), kSentinel);
    l.text().DrawTextToDesc(bytes.data(), static_cast<int>(bytes.size()), 0, 0, 0, 0, dst.desc(),
                            with_bg ? &bg.desc() : nullptr, 0xFFFFFF);
    EXPECT_TRUE(SamePicture(dst, Picture(160, 24, kSentinel)))
        << (with_bg ? "background" : "no background");
  }
  Picture pic(160, 24, kSentinel);
  // The string-drawing path is checked too, with the same picture passed as both descriptors.
  l.text().DrawStringToDesc(bytes.data(), static_cast<int>(bytes.size()), 0, 0, pic.desc(),
                            pic.desc(), 0xFFFFFF);
  EXPECT_TRUE(SamePicture(pic, Picture(160, 24, kSentinel)));
}

// Each font file zeroed, filled with 4096 bytes of noise, cut to half or short by one byte: the
// load fails and names the file and what is wrong with it; the fonts before it stay loaded, it
// and those after it do not.
TEST(TextFontLoad, DamagedFontsAreRefusedAndSayWhy) {
  enum class Damage { kZeroed, kRandom, kHalf, kShort };
  struct Case {
    const char* file;
    Damage damage;
    const char* failure;  // the whole cause, or its start where the noise decides the rest
  };
  // The damage is applied to an 8-code font: CHT.DAT is 16 bytes, CHT24.DAT is 8 × 288 = 2304
  // bytes and ENG12.DAT is 96 × 144 = 13824 bytes. Halving CHT.DAT leaves 4 valid codes, so the
  // refusal falls on CHT24.DAT, whose 2304 bytes no longer match the 1152 bytes that 4 codes need.
  // A zeroed code table fails at code 2 because it equals code 1.
  const Case cases[] = {
      {"CHT.DAT", Damage::kZeroed, "CHT.DAT is not in ascending order (code 2 of 8)"},
      {"CHT.DAT", Damage::kRandom, "CHT.DAT is not in ascending order (code "},
      {"CHT.DAT", Damage::kHalf,
       "CHT24.DAT is 2304 bytes long, but the 4 codes of CHT.DAT need 1152 (288 bytes a glyph)"},
      {"CHT.DAT", Damage::kShort, "CHT.DAT is 15 bytes long, not a whole number of 2-byte codes"},
      {"ENG12.DAT", Damage::kZeroed, "ENG12.DAT holds only blank glyphs"},
      {"ENG12.DAT", Damage::kRandom,
       "ENG12.DAT is 4096 bytes long, not the 96 glyphs of 13824 bytes"},
      {"ENG12.DAT", Damage::kHalf,
       "ENG12.DAT is 6912 bytes long, not the 96 glyphs of 13824 bytes"},
      {"ENG12.DAT", Damage::kShort,
       "ENG12.DAT is 13823 bytes long, not the 96 glyphs of 13824 bytes"},
      {"CHT24.DAT", Damage::kZeroed, "CHT24.DAT holds only blank glyphs"},
      {"CHT24.DAT", Damage::kRandom,
       "CHT24.DAT is 4096 bytes long, but the 8 codes of CHT.DAT need 2304 (288 bytes a glyph)"},
      {"CHT24.DAT", Damage::kHalf,
       "CHT24.DAT is 1152 bytes long, but the 8 codes of CHT.DAT need 2304 (288 bytes a glyph)"},
      {"CHT24.DAT", Damage::kShort,
       "CHT24.DAT is 2303 bytes long, but the 8 codes of CHT.DAT need 2304 (288 bytes a glyph)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " damage " + std::to_string(static_cast<int>(c.damage)));
    GlyphFontFiles font = testsupport::MakeOversizeGlyphFont(8);
    const std::string file = c.file;
    // A reference, so the damage below changes the font that gets written.
    std::vector<uint8_t>& bytes = file == "CHT.DAT" ? font.cht
                                  : file == "ENG12.DAT" ? font.eng12
                                                        : font.cht24;
    switch (c.damage) {
      case Damage::kZeroed: std::fill(bytes.begin(), bytes.end(), 0); break;
      case Damage::kRandom: {
        bytes.resize(4096);
        // A fixed seed makes the noise, and with it the failure message, the same on every run.
        uint32_t state = 12345;
        for (uint8_t& b : bytes) {
          state = state * 1103515245u + 12345u;
          b = static_cast<uint8_t>(state >> 16);
        }
        break;
      }
      case Damage::kHalf: bytes.resize(bytes.size() / 2); break;
      case Damage::kShort: bytes.pop_back(); break;
    }
    TempTree dir;
    testsupport::WriteGlyphFont(dir, font);
    testsupport::TraceCapture trace;
    Loaded l(dir);
    EXPECT_EQ(l.loaded, 0);
    // rfind with position 0 only matches at the start, so this checks that the failure begins with
    // the expected text.
    EXPECT_EQ(l.text().load_failure().rfind(c.failure, 0), 0u) << l.text().load_failure();
    EXPECT_TRUE(trace.Contains(c.failure));
    // The file the cause names (a half code table shows against its glyphs).
    const std::string refused = std::string(c.failure).substr(0, std::string(c.failure).find(' '));
    // A refused CHT.DAT keeps no codes. The halved CHT.DAT keeps its 4 codes, even though the
    // refusal names CHT24.DAT. Every other case keeps all 8.
    EXPECT_EQ(l.text().code_count(), refused == "CHT.DAT" ? 0u : file == "CHT.DAT" ? 4u : 8u);
    // ENG12.DAT loads before CHT24.DAT, so its glyphs stay loaded only when the refusal falls on
    // CHT24.DAT.
    EXPECT_EQ(l.text().glyph12_loaded(), refused == "CHT24.DAT");
    EXPECT_FALSE(l.text().glyph24_loaded());
  }
}

// A font file without a single glyph fails the load as a missing one does, with the file and the
// cause; so does one that holds glyphs but not the whole font (an odd CHT.DAT, a single glyph).
TEST(TextFontLoad, FilesWithoutAGlyphFailTheLoadAndSayWhich) {
  struct Case {
    const char* name;
    std::vector<uint8_t> cht;
    size_t eng12_bytes;
    size_t cht24_bytes;
    int loaded;
    const char* failure;
  };
  const GlyphFontFiles font = testsupport::MakeGlyphFont();
  // One byte makes no whole code and is reported as no codes, while three bytes hold one code plus
  // a stray byte and get the odd-length message. Likewise 143 bytes is less than one 144-byte
  // glyph, while 144 bytes is one whole glyph and gets the size message.
  const Case cases[] = {
      {"empty code table", {}, font.eng12.size(), font.cht24.size(), 0, "CHT.DAT holds no codes"},
      {"one byte of codes", {0x40}, font.eng12.size(), font.cht24.size(), 0,
       "CHT.DAT holds no codes"},
      {"odd code table", {0x40, 0xA4, 0xA4}, font.eng12.size(), font.cht24.size(), 0,
       "CHT.DAT is 3 bytes long, not a whole number of 2-byte codes"},
      {"empty single-byte glyphs", font.cht, 0, font.cht24.size(), 0, "ENG12.DAT holds no glyphs"},
      {"single-byte glyphs cut inside the first", font.cht, 143, font.cht24.size(), 0,
       "ENG12.DAT holds no glyphs"},
      {"one single-byte glyph", font.cht, 144, font.cht24.size(), 0,
       "ENG12.DAT is 144 bytes long, not the 96 glyphs of 13824 bytes"},
      {"empty double-byte glyphs", font.cht, font.eng12.size(), 0, 0, "CHT24.DAT holds no glyphs"},
      {"double-byte glyphs cut inside the first", font.cht, font.eng12.size(), 287, 0,
       "CHT24.DAT holds no glyphs"},
      {"one double-byte glyph", font.cht, font.eng12.size(), 288, 0,
       "CHT24.DAT is 288 bytes long, but the 5 codes of CHT.DAT need 1440 (288 bytes a glyph)"},
      {"the whole font", font.cht, font.eng12.size(), font.cht24.size(), 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree dir;
    GlyphFontFiles files = font;
    files.cht = c.cht;
    files.eng12.resize(c.eng12_bytes);
    files.cht24.resize(c.cht24_bytes);
    testsupport::WriteGlyphFont(dir, files);
    testsupport::TraceCapture trace;
    Loaded l(dir);
    EXPECT_EQ(l.loaded, c.loaded);
    EXPECT_EQ(l.text().load_failure(), c.failure);
    // The trace is only checked for the cases that fail.
    if (c.loaded == 0) {
      EXPECT_TRUE(trace.Contains(c.failure));
    }
  }
}

TEST(TextFontLoad, FreeFontKeepsTheCodeTableAndDrawsNothing) {
  TempTree dir;
  testsupport::WriteGlyphFont(dir, testsupport::MakeGlyphFont());
  Loaded l(dir);
  l.text().FreeFont();
  // After the free the code table stays at 5 codes while both glyph sets are gone, so the draw
  // leaves every pixel at the sentinel.
  l.text().FreeFont();  // a second free does nothing
  EXPECT_FALSE(l.text().glyph24_loaded());
  EXPECT_FALSE(l.text().glyph12_loaded());
  EXPECT_EQ(l.text().glyph24_size(), 0u);
  EXPECT_EQ(l.text().code_count(), 5u);
  EXPECT_TRUE(SamePicture(l.Draw(*Big5FromUtf8("中") + "A"), l.Expect({}, {})));
  // Loading again brings everything back.
  EXPECT_EQ(l.text().LoadFont(), 1);
  EXPECT_TRUE(SamePicture(l.Draw(*Big5FromUtf8("中") + "A"), l.Expect({{1, 0}}, {{'A', 24}})));
}

TEST(TextFontLoad, ReloadFromAnEmptyDirectoryDropsEverything) {
  TempTree full;
  testsupport::WriteGlyphFont(full, testsupport::MakeGlyphFont());
  TempTree empty;
  Loaded l(full);
  l.engine.host.files.SetWorkingDirectory(empty.root());
  // Unlike FreeFont, a failed reload also empties the code table, because CHT.DAT is missing and
  // is read first.
  EXPECT_EQ(l.text().LoadFont(), 0);
  EXPECT_EQ(l.text().code_count(), 0u);
  EXPECT_FALSE(l.text().glyph12_loaded());
}

}  // namespace
