/*
 * Makes in-memory pictures, animations and waves for the lips scenes, plus choice message texts,
 * and writes them into a GameTree under install paths. LayLipsFiles builds each file once per
 * process in a static and writes it on every call, adding the two animations only when asked.
 * ChoiceText and ChoiceMessageTable build texts from the fixture font's glyph codes, each glyph
 * stored as two bytes, high byte first.
 */
#include "testsupport/lips_files.h"

#include <string>

#include "testsupport/glyph_font_fixture.h"
#include "testsupport/portrait_writer.h"
#include "testsupport/script_writer.h"
#include "testsupport/temp_tree.h"
#include "testsupport/wav_writer.h"

namespace testsupport {

std::vector<uint8_t> LipsWindowAPicture() {
  return PlainPictureFile(544, 240, 0, 8, kLipsWindowBorderValue);
}
std::vector<uint8_t> LipsWindowCPicture() {
  return PlainPictureFile(512, 176, 0, 8, kLipsWindowBorderValue);
}
std::vector<uint8_t> LipsBarPicture() { return PlainPictureFile(480, 32, kLipsBarValue); }

std::vector<uint8_t> NeedleSprFile() {
  return SquareAnimationFile({kNeedleColour0, kNeedleColour1}, kLipsNeedleSide, 6);
}
std::vector<uint8_t> SteamSprFile() {
  return SquareAnimationFile({kSteamColour}, kLipsSteamSide, kLipsSteamTicks);
}

std::vector<uint8_t> LipsWave(int16_t level, bool loop) {
  // 4410 samples at 22050 Hz is 0.2 seconds of one constant level, mono and 16-bit; loop sets the
  // loop point to the first sample.
  WavFile wav = PcmWav(1, 22050, 16, std::vector<int16_t>(4410, level));
  if (loop) wav.loop_point = 0;
  return wav.Bytes();
}

std::string InstallRel(const std::string& game_name) {
  std::string rel = "install/" + game_name;
  // Backslashes become forward slashes, so "a\\b.spr" becomes "install/a/b.spr".
  for (char& c : rel) c = c == '\\' ? '/' : c;
  return rel;
}

void LayLipsFiles(GameTree& tree, bool animations) {
  // Laid by every story set-up: the files are made once for the process.
  struct Files {
    std::vector<uint8_t> window_a = LipsWindowAPicture();
    std::vector<uint8_t> window_c = LipsWindowCPicture();
    std::vector<uint8_t> bar = LipsBarPicture();
    std::vector<uint8_t> steam = SteamSprFile();
    std::vector<uint8_t> needle = NeedleSprFile();
    std::vector<uint8_t> wave = LipsWave(3000);
    std::vector<std::vector<uint8_t>> waves;  // TE06_00 - TE06_08
  };
  static const Files files = [] {
    Files f;
    // Nine waves at levels 3100 to 3108, one per numbered file, so the files' contents differ from
    // each other and from the plain wave.
    for (int n = 0; n <= 8; ++n) f.waves.push_back(LipsWave(static_cast<int16_t>(3100 + n)));
    return f;
  }();
  tree.Write(InstallRel("tamvik1\\system\\window\\window_a.spr"), files.window_a);
  tree.Write(InstallRel("tamvik1\\system\\window\\window_c.spr"), files.window_c);
  tree.Write(InstallRel("tamvik1\\system\\window\\LipsCur.spr"), files.bar);
  if (animations) {
    tree.Write(InstallRel("tamvik1\\system\\jyouki.spr"), files.steam);
    tree.Write(InstallRel("tamvik1\\system\\R_hari.spr"), files.needle);
  }
  tree.Write(InstallRel("tamvik1\\system\\SE\\TE06.wav"), files.wave);
  // n runs from 0 to 8, so the fixed "0" before it gives the numbers 00 to 08.
  for (int n = 0; n <= 8; ++n) {
    tree.Write(InstallRel("tamvik1\\system\\SE\\TE06_0" + std::to_string(n) + ".wav"),
               files.waves[static_cast<size_t>(n)]);
  }
}

std::string ChoiceText(int lines, int chars) {
  std::string text;
  for (int l = 0; l < lines; ++l) {
    // Lines are joined by "$$", with none after the last line.
    if (l > 0) text += "$$";
    // The fixture font's characters in turn, each line starting at another.
    for (int c = 0; c < chars; ++c) {
      const uint16_t code = kFixtureGlyphs[(l + c) % kFixtureGlyphCount].code;
      text += static_cast<char>(code >> 8);
      text += static_cast<char>(code & 0xFF);
    }
  }
  return text;
}

std::vector<uint8_t> ChoiceMessageTable() {
  MessageTableWriter table;
  for (int lines = 1; lines <= 4; ++lines) {
    // kChoiceMessageFirst through kChoiceMessageFirst + 3 hold one to four lines of four glyphs
    // each; kChoiceMessageLong is a single line of 150 glyphs.
    table.Add({static_cast<uint16_t>(kChoiceMessageFirst + lines - 1), 5, "a",
               ChoiceText(lines, 4)});
  }
  table.Add({kChoiceMessageLong, 5, "a", ChoiceText(1, 150)});
  return table.Bytes();
}

}  // namespace testsupport
