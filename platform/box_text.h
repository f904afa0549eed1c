#pragma once
// How a message box's text is broken into lines that fit the screen. Every backend breaks a box's
// text here, so that the lines a test records are the lines a person sees. A box is at most as
// wide as the game's 640-pixel display, margins included, whatever the size of the screen it
// shows on.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The widest a box may be, margins included.
inline constexpr int kBoxScreenWidth = 640;
// The box drawn with the program's glyphs: the margin on each side of its text, and the narrowest
// its text area is (so that a short text still leaves room for the OK button).
inline constexpr int kGlyphBoxMargin = 20;
inline constexpr int kGlyphBoxMinTextWidth = 200;
// The system's box: the room left on each side of its text for its own margins and frame. SDL's
// box on X puts about one line height (15 to 20 pixels) beside its text; twice that is kept.
inline constexpr int kSystemBoxMargin = 40;

// A line's width in pixels; nothing when the line cannot be drawn.
using LineWidth = std::function<std::optional<int>(const std::string& line)>;

// Breaks UTF-8 text into lines no wider than `max_width` by `width`. The text's own line feeds
// stay (a last empty line is dropped). A line breaks at a run of spaces (which it drops), after a
// path separator ('/' or '\') other than one that starts a word, or before or after a full-width
// character; a piece with no such place that is wider than a line is cut at the width, at least
// one character a line, so nothing is lost. Nothing when `width` cannot measure a line.
std::optional<std::vector<std::string>> BreakLines(const std::string& text, int max_width,
                                                   const LineWidth& width);

// The width a line is taken to have in the system's box. Its font is the system's and cannot be
// measured from here, so every character is given a generous width: 10 pixels for a half-width
// one and 20 for a full-width one. The usual box fonts (12 points, 12 to 17 pixels high) average
// 6 to 9 pixels a Latin letter or digit and 12 to 17 a CJK character (SDL's box on a bare X
// server draws about 7 and 16); only a line of wide capitals in the largest of them could come
// out wider than estimated, and the margins kept beside the text take up most of that.
int SystemBoxLineWidth(const std::string& line);

// The text's lines as the system's box shows them, within the screen with its margins.
std::vector<std::string> SystemBoxLines(const std::string& text);
// The same lines joined with line feeds: the text to hand the system's box.
std::string SystemBoxText(const std::string& text);
// The system's box's width around these lines as estimated, margins included.
int SystemBoxWidth(const std::vector<std::string>& lines);

}  // namespace platform
