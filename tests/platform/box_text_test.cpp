/*
 * Checks how platform's message box text is broken into lines. BreakLines takes a text, a width in
 * pixels and a function that measures one candidate line, and it returns the lines or nullopt. The
 * first test uses a table of cases to fix where breaks fall. The second shows that one line which
 * cannot be measured voids the whole result. The third checks the system box's own measure, and
 * that SystemBoxLines and SystemBoxText keep a long line within kBoxScreenWidth.
 */
#include "platform/box_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform::BreakLines;

// 10 pixels a byte, so that a line of n one-byte characters is 10n wide.
std::optional<int> TenAByte(const std::string& line) { return static_cast<int>(line.size()) * 10; }

// Each case gives a text, a width, a measurer and the lines expected. With TenAByte a width of 80
// holds eight bytes, so "abc def  ghi jk" breaks after "abc def" (70), because "abc def  ghi"
// would be 120.
TEST(BoxText, BreaksAtSpacesSeparatorsAndFullWidthCharactersOrCutsAsALastResort) {
  const struct {
    const char* name;
    std::string text;
    int max_width;
    std::optional<int> (*width)(const std::string&);
    std::vector<std::string> lines;
  } cases[] = {
      {"fits", "glyph fonts", 110, TenAByte, {"glyph fonts"}},
      {"at the last space that fits; the spaces of a break dropped", "abc def  ghi jk", 80,
       TenAByte, {"abc def", "ghi jk"}},
      {"a word as wide as the line", "abcd efgh", 40, TenAByte, {"abcd", "efgh"}},
      {"after a slash", "/home/me/games/tamvik", 100, TenAByte, {"/home/me/", "games/", "tamvik"}},
      {"after a backslash", "C:\\Games\\Tamvik\\", 90, TenAByte, {"C:\\Games\\", "Tamvik\\"}},
      {"not after the separator a path starts with", "the directory /tmp/games", 150,
       TenAByte, {"the directory", "/tmp/games"}},
      {"spaces and separators together", "in /usr/share/games", 80, TenAByte,
       {"in /usr/", "share/", "games"}},
      {"a piece wider than a line is cut at the width, never lost", "at dddddddddddd/x", 50,
       TenAByte, {"at", "ddddd", "ddddd", "dd/x"}},
      {"the text's own line feeds stay, empty lines too; a last one is dropped",
       "one two\n\nthree\n", 70, TenAByte, {"one two", "", "three"}},
      {"a line of spaces is an empty line", "a\n   \nb", 70, TenAByte, {"a", "", "b"}},
      {"between full-width characters (the system box's widths)",
       "没有安装TAMVIKＰＣ版", 100, [](const std::string& l) {
         // Measured this way, "没有安装" is 4 × 20 = 80 and "TAMVIKＰＣ" is 60 + 40 = 100, exactly the
         // width, so 版 goes to a third line.
         return std::optional<int>(platform::SystemBoxLineWidth(l));
       },
       {"没有安装", "TAMVIKＰＣ", "版"}},
      {"a cut never splits a character", "ééééé", 60, TenAByte, {"ééé", "éé"}},
      {"a cut takes one character even when it alone is too wide", "abc", 5, TenAByte,
       {"a", "b", "c"}},
      {"bytes that are not UTF-8 stay", "\xff\xfe\xfd\xfc", 20, TenAByte,
       {"\xff\xfe", "\xfd\xfc"}},
      {"nothing in, no lines out", "", 100, TenAByte, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::vector<std::string>> lines = BreakLines(c.text, c.max_width, c.width);
    // ASSERT rather than EXPECT, because the next line dereferences the optional and must not run
    // on nullopt.
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, c.lines);
  }
}

TEST(BoxText, ALineThatCannotBeMeasuredBreaksNothing) {
  // As a glyph font without a character of the text: the box is left to the system's.
  const auto no_tilde = [](const std::string& line) -> std::optional<int> {
    // Any candidate line holding a tilde cannot be measured.
    if (line.find('~') != std::string::npos) return std::nullopt;
    return static_cast<int>(line.size()) * 10;
  };
  EXPECT_TRUE(BreakLines("home/me", 40, no_tilde).has_value());
  // The first text line measures, but the second holds '~', so the whole result is nullopt rather
  // than the lines that could be measured.
  EXPECT_FALSE(BreakLines("home/me\nstill ~here", 40, no_tilde).has_value());
  EXPECT_FALSE(BreakLines("a long first line, then ~", 40, no_tilde).has_value());
}

TEST(BoxText, TheSystemBoxGivesFullWidthCharactersTwiceTheRoom) {
  // Six one-byte characters at 10 each. On the next line three full-width characters get 20 each,
  // and é counts as one character of 10 though it is two bytes.
  EXPECT_EQ(platform::SystemBoxLineWidth("TAMVIK"), 60);
  EXPECT_EQ(platform::SystemBoxLineWidth("ＰＣ版"), 60);
  EXPECT_EQ(platform::SystemBoxLineWidth("é/"), 20);
  // A long line is broken for it so that the box with its margins is within the screen.
  const std::string path = "/" + std::string(300, 'd') + "/ and 没有安装TAMVIKＰＣ版" +
                           std::string(40, 'x');
  const std::vector<std::string> lines = platform::SystemBoxLines(path);
  EXPECT_GT(lines.size(), 1u);
  EXPECT_LE(platform::SystemBoxWidth(lines), platform::kBoxScreenWidth);
  // SystemBoxText joins the lines with line feeds, so its first line feed sits at the length of
  // the first line.
  EXPECT_EQ(platform::SystemBoxText(path).find('\n'), lines[0].size());
  EXPECT_EQ(platform::SystemBoxText("a\n\nb"), "a\n\nb");
}

}  // namespace
