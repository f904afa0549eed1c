#include "platform/box_text.h"

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

// Whether the character (a Unicode code point) takes two columns: CJK ideographs, kana, Hangul,
// full-width forms and the like.
bool IsFullWidth(char32_t c) {
  // The East Asian wide and full-width ranges.
  static constexpr struct {
    char32_t first;
    char32_t last;
  } kRanges[] = {
      {0x1100, 0x115F},    // Hangul initial consonants
      {0x2E80, 0x303E},    // CJK radicals, ideographic description, CJK symbols and punctuation
      {0x3041, 0x33FF},    // kana, bopomofo, Hangul compatibility jamo, CJK compatibility
      {0x3400, 0x4DBF},    // CJK extension A
      {0x4E00, 0x9FFF},    // CJK unified ideographs
      {0xA000, 0xA4CF},    // Yi
      {0xAC00, 0xD7A3},    // Hangul syllables
      {0xF900, 0xFAFF},    // CJK compatibility ideographs
      {0xFE30, 0xFE4F},    // CJK compatibility forms
      {0xFF00, 0xFF60},    // full-width forms
      {0xFFE0, 0xFFE6},    // full-width signs
      {0x20000, 0x3FFFD},  // CJK extensions B and later
  };
  for (const auto& range : kRanges) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

// The character at `at` of UTF-8 text: its code point and its length in bytes. A byte that starts
// no well-formed character stands alone (as U+FFFD), so that every byte belongs to some line.
struct Utf8Char {
  char32_t code = 0;
  size_t size = 1;
};

Utf8Char DecodeAt(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  size_t size = 0;
  char32_t code = 0;
  char32_t least = 0;  // the smallest code point this length may carry (shorter forms are not)
  if ((lead & 0xE0) == 0xC0) {
    size = 2;
    code = lead & 0x1F;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3;
    code = lead & 0x0F;
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4;
    code = lead & 0x07;
    least = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (at + size > text.size()) return {0xFFFD, 1};
  for (size_t i = 1; i < size; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {0xFFFD, 1};
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF) return {0xFFFD, 1};
  return {code, size};
}

// A place where a line may end: its text ends at `end`, and the next line starts at `next` (past
// the spaces of the break).
struct BreakPlace {
  size_t end;
  size_t next;
};

// The places one paragraph (text without line feeds) may break at, in order; the last is the
// paragraph's end (without its trailing spaces).
std::vector<BreakPlace> BreakPlaces(const std::string& para) {
  std::vector<BreakPlace> places;
  for (size_t at = 0; at < para.size();) {
    const Utf8Char c = DecodeAt(para, at);
    if (c.code == ' ') {
      size_t after = at;
      while (after < para.size() && para[after] == ' ') ++after;
      places.push_back({at, after});
      at = after;
      continue;
    }
    const size_t next_at = at + c.size;
    if (next_at < para.size() && para[next_at] != ' ') {
      // Not after a separator that starts a word (a path's root), which would stand alone.
      const bool separator = (c.code == '/' || c.code == '\\') && at > 0 && para[at - 1] != ' ';
      if (separator || IsFullWidth(c.code) || IsFullWidth(DecodeAt(para, next_at).code)) {
        places.push_back({next_at, next_at});
      }
    }
    at = next_at;
  }
  const size_t last = para.find_last_not_of(' ');
  places.push_back({last == std::string::npos ? 0 : last + 1, para.size()});
  return places;
}

// Appends the lines of one paragraph; false when a width cannot be measured.
bool BreakParagraph(const std::string& para, int max_width, const LineWidth& width,
                    std::vector<std::string>& lines) {
  if (para.find_first_not_of(' ') == std::string::npos) {
    lines.emplace_back();  // an empty line (or one of spaces) stays as an empty line
    return true;
  }
  const std::vector<BreakPlace> places = BreakPlaces(para);
  size_t start = 0;
  size_t k = 0;  // the first place not yet found to fit on the current line
  while (para.find_first_not_of(' ', start) != std::string::npos) {
    // The farthest place whose line fits; the widths grow with the line, so the first place that
    // does not fit ends the search (and is tried again on the next line).
    const BreakPlace* fit = nullptr;
    for (; k < places.size(); ++k) {
      if (places[k].end <= start) continue;
      const std::optional<int> w = width(para.substr(start, places[k].end - start));
      if (!w) return false;
      if (*w > max_width) break;
      fit = &places[k];
    }
    if (fit != nullptr) {
      lines.push_back(para.substr(start, fit->end - start));
      start = fit->next;
      continue;
    }
    // No place fits: the line is cut after its last character that fits (at least one).
    size_t cut = start + DecodeAt(para, start).size;
    while (cut < para.size()) {
      const size_t further = cut + DecodeAt(para, cut).size;
      const std::optional<int> w = width(para.substr(start, further - start));
      if (!w) return false;
      if (*w > max_width) break;
      cut = further;
    }
    lines.push_back(para.substr(start, cut - start));
    start = cut;
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> BreakLines(const std::string& text, int max_width,
                                                   const LineWidth& width) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (!BreakParagraph(text.substr(start, end - start), max_width, width, lines)) {
      return std::nullopt;
    }
    start = end + 1;
  }
  return lines;
}

int SystemBoxLineWidth(const std::string& line) {
  int width = 0;
  for (size_t at = 0; at < line.size();) {
    const Utf8Char c = DecodeAt(line, at);
    width += IsFullWidth(c.code) ? 20 : 10;
    at += c.size;
  }
  return width;
}

std::vector<std::string> SystemBoxLines(const std::string& text) {
  return *BreakLines(text, kBoxScreenWidth - 2 * kSystemBoxMargin,
                     [](const std::string& line) { return SystemBoxLineWidth(line); });
}

std::string SystemBoxText(const std::string& text) {
  const std::vector<std::string> lines = SystemBoxLines(text);
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) joined += (i == 0 ? "" : "\n") + lines[i];
  return joined;
}

int SystemBoxWidth(const std::vector<std::string>& lines) {
  int text_width = 0;
  for (const std::string& line : lines) text_width = std::max(text_width, SystemBoxLineWidth(line));
  return text_width + 2 * kSystemBoxMargin;
}

}  // namespace platform
