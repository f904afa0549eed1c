/*
 * Reads the settings text into a map of lower-cased keys, checking each line against the kind of
 * value its key takes and noting the lines it cannot use. FileConfig reads its file once, in the
 * constructor, and hands the text to ParseConfigText; MemoryConfig holds values set directly.
 * Config's GetInt and GetSwitch sit on the virtual Get and reuse the parsers the reader checks
 * values with, so a value the reader kept parses the same way when it is looked up. Each lookup
 * lower-cases its key to match the stored keys.
 */
#include "platform/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/files.h"

namespace platform {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char comes first because std::tolower is undefined for a negative char
  // other than EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A value quoted back in a message: at most 40 bytes, control bytes shown as '?'.
std::string Quote(std::string_view s) {
  // A 50-byte value comes out as its first 40 bytes in quotes followed by `..."`.
  const bool cut = s.size() > 40;
  std::string out = "\"";
  for (char c : s.substr(0, 40)) {
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  }
  out += cut ? "...\"" : "\"";
  return out;
}

// The first control byte of a value (below 0x20 but the tab, or DEL), or npos. A NUL would cut the
// value short wherever it is used as a C string; the others stand for no character of a name.
size_t FindControlByte(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return i;
  }
  return std::string_view::npos;
}

std::string HexByte(unsigned char c) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  // For 0x1B, c >> 4 is 1 and c & 0xF is 11, so the result is "0x1B".
  return std::string("0x") + kDigits[c >> 4] + kDigits[c & 0xF];
}

// The path a marker line names (see kConfigLinesAboveFrom), or empty when the line is none: the
// word, white space, then an absolute path without control bytes.
std::string_view MarkedFile(std::string_view line) {
  // "#@lines-above-from /etc/a.conf" yields "/etc/a.conf". "#@lines-above-fromx" yields nothing,
  // because no space or tab follows the word. The result points into `line`, so it lives only as
  // long as the text does.
  if (line.substr(0, kConfigLinesAboveFrom.size()) != kConfigLinesAboveFrom) return {};
  std::string_view rest = line.substr(kConfigLinesAboveFrom.size());
  if (rest.empty() || (rest.front() != ' ' && rest.front() != '\t')) return {};
  rest = Trim(rest);
  if (rest.empty() || rest.front() != '/' || FindControlByte(rest) != std::string_view::npos) {
    return {};
  }
  return rest;
}

// What a note starts with: "<file>, ", or nothing without a file name.
std::string FilePrefix(std::string_view file) {
  return file.empty() ? std::string() : std::string(file) + ", ";
}

}  // namespace

ConfigKeyKind ConfigKeyKindOf(std::string_view key) {
  const std::string k = Lower(key);
  if (k == "install directory") return ConfigKeyKind::kText;
  if (k == "install style" || k == "pixel format") return ConfigKeyKind::kNumber;
  if (k == "windowed" || k == "trace") return ConfigKeyKind::kSwitch;
  // "Drive C" lowers to "drive c" and is a drive key, but "drive 1" and "drive cc" are unknown.
  if (k.size() == 7 && k.compare(0, 6, "drive ") == 0 && k[6] >= 'a' && k[6] <= 'z') {
    return ConfigKeyKind::kDrive;
  }
  return ConfigKeyKind::kUnknown;
}

bool ParseSwitch(std::string_view text, bool* value) {
  const std::string word = Lower(Trim(text));
  if (word == "1" || word == "yes" || word == "true" || word == "on") {
    *value = true;
    return true;
  }
  if (word == "0" || word == "no" || word == "false" || word == "off") {
    *value = false;
    return true;
  }
  return false;
}

bool ParseDecimal(std::string_view text, long* value) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const int digit = c - '0';
    // This rejects the digit before n * 10 + digit could pass LONG_MAX. For example, n = LONG_MAX
    // / 10 accepts a digit only up to LONG_MAX % 10. A negative number is built as a positive one,
    // so LONG_MIN itself cannot be read.
    if (n > (LONG_MAX - digit) / 10) return false;
    n = n * 10 + digit;
  }
  *value = negative ? -n : n;
  return true;
}

long Config::GetInt(std::string_view key, long fallback) const {
  auto value = Get(key);
  long n = 0;
  if (!value || !ParseDecimal(*value, &n)) return fallback;
  return n;
}

bool Config::GetSwitch(std::string_view key, bool fallback) const {
  auto value = Get(key);
  bool on = false;
  if (!value || !ParseSwitch(*value, &on)) return fallback;
  return on;
}

std::map<std::string, std::string> ParseConfigText(std::string_view text,
                                                   std::vector<std::string>* notes,
                                                   std::string_view file) {
  std::map<std::string, std::string> values;
  std::set<std::string> unknown_reported;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  // The last marker line, if any: the lines above it are reported as the marked file's.
  size_t marker_line = 0;
  std::string_view marked_file;
  // This first pass counts lines the same way as the main loop below, so the marker's number
  // matches the number used in notes. It runs only when notes are wanted, because the marker
  // affects only how notes name their file.
  if (notes != nullptr) {
    size_t n = 0;
    for (std::string_view rest = text; !rest.empty();) {
      ++n;
      const size_t eol = rest.find('\n');
      const std::string_view marked = MarkedFile(Trim(rest.substr(0, eol)));
      if (!marked.empty()) {
        marker_line = n;
        marked_file = marked;
      }
      rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    }
  }
  // The marker line and every line below it belong to `file`, and only the lines above it belong
  // to the marked file.
  auto file_of = [&](size_t line) { return line < marker_line ? marked_file : file; };
  // A file of junk would give a note per line; the first few tell the user enough.
  constexpr size_t kMaxNotes = 20;
  size_t noted = 0;
  auto note = [&](size_t line, const std::string& what) {
    if (notes == nullptr) return;
    // The first 20 notes are kept, the 21st call adds a single "more lines ignored" note, and any
    // later call adds nothing, so at most 21 notes are kept.
    if (noted < kMaxNotes) {
      notes->push_back(FilePrefix(file_of(line)) + "line " + std::to_string(line) + ": " + what);
    }
    if (noted == kMaxNotes) {
      notes->push_back(FilePrefix(file_of(line)) + "more lines ignored; the rest are not listed");
    }
    ++noted;
  };
  size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    line = Trim(line);
    // The check comes after trimming, so an indented '#' line is a comment too, and so is the
    // marker line itself.
    if (line.empty() || line.front() == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      note(line_number, "no '=' in " + Quote(line) + "; ignored");
      continue;
    }
    std::string_view key = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    if (key.empty()) {
      note(line_number, "no key before '='; ignored");
      continue;
    }
    std::string lower = Lower(key);
    const ConfigKeyKind kind = ConfigKeyKindOf(lower);
    if (kind == ConfigKeyKind::kUnknown) {
      // The set holds lower-cased keys, so "Foo" and "FOO" are reported only once between them.
      if (unknown_reported.insert(lower).second) {
        note(line_number, "unknown key " + Quote(key) + " (misspelt?); ignored");
      }
      continue;
    }
    // The value has already been trimmed, so a tab at either end is gone and only a tab inside the
    // value remains, which the check lets through.
    if (const size_t at = FindControlByte(value); at != std::string_view::npos) {
      note(line_number, Quote(key) + " has a control byte (" +
                            HexByte(static_cast<unsigned char>(value[at])) + ") at byte " +
                            std::to_string(at + 1) + " of its value " + Quote(value) +
                            "; ignored");
      continue;
    }
    switch (kind) {
      case ConfigKeyKind::kUnknown:
        continue;  // reported above
      case ConfigKeyKind::kText:
        break;
      case ConfigKeyKind::kNumber: {
        long n = 0;
        if (!ParseDecimal(value, &n)) {
          note(line_number, Quote(key) + " takes a whole decimal number, not " + Quote(value) +
                                "; ignored");
          continue;
        }
        // The display has two pixel layouts; any other number would silently mean the default.
        if (lower == "pixel format" && n != 565 && n != 555) {
          note(line_number, Quote(key) + " takes 565 or 555, not " + Quote(value) + "; ignored");
          continue;
        }
        break;
      }
      case ConfigKeyKind::kSwitch: {
        bool on = false;
        if (!ParseSwitch(value, &on)) {
          note(line_number, Quote(key) + " takes 1/0, yes/no, true/false or on/off, not " +
                                Quote(value) + "; ignored");
          continue;
        }
        break;
      }
      case ConfigKeyKind::kDrive: {
        uint32_t type = 0;
        std::string directory;
        // The parsed type and directory are thrown away, because this only checks that the line
        // can be read later.
        if (!ParseDriveSetting(std::string(value), &type, &directory)) {
          note(line_number, Quote(key) + " takes \"cdrom <directory>\", \"cdrom\" or " +
                                "\"fixed <directory>\", not " + Quote(value) + "; ignored");
          continue;
        }
        break;
      }
    }
    // Only a line that passes every check reaches this store. A rejected line therefore leaves any
    // earlier value for the key in place, and the last accepted line wins.
    values[std::move(lower)] = std::string(value);
  }
  return values;
}

std::string DefaultConfigPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is passed over. If HOME is unset as well, the path is relative to
  // the working directory.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/tamvik/tamvik.conf";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.config/tamvik/tamvik.conf";
}

bool TraceWanted(const Config* config) {
  bool on = false;
  const char* env = std::getenv("TAMVIK_TRACE");
  // An unset variable, or one whose value is not a switch word, falls through to the setting.
  if (env != nullptr && ParseSwitch(env, &on)) return on;
  return config != nullptr && config->GetSwitch("Trace", false);
}

FileConfig::FileConfig(std::string path) : path_(std::move(path)) {
  // Whatever is not a regular file is refused before it is opened (opening a device may act on
  // it); the open is non-blocking too, so that a named pipe put there in between cannot hold the
  // start-up, and the opened file is checked again.
  struct stat st;
  // If stat fails, for example because the file is missing, the open below reports the error
  // instead.
  if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    problem_ = "cannot read the settings file " + path_ + ": not a regular file";
    return;
  }
  int fd;
  do {
    fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int open_errno = errno;
    if (open_errno == ENOENT || open_errno == ENOTDIR) {
      problem_ = "no settings file at " + path_;
    } else {
      problem_ = "cannot read the settings file " + path_ + ": " + std::strerror(open_errno);
    }
    return;
  }
  // The check is repeated on the opened descriptor because the path may have been replaced between
  // stat and open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem_ = "cannot read the settings file " + path_ + ": not a regular file";
    ::close(fd);
    return;
  }
  std::string text;
  // Asking for one byte more than kMaxSize shows whether the file is larger: with 65537 bytes
  // asked for, getting all 65537 means it is over 64 KiB.
  text.resize(kMaxSize + 1);
  size_t got = 0;
  bool failed = false;
  int read_errno = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed = true;
      read_errno = errno;
      break;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (failed) {
    problem_ = "cannot read the settings file " + path_ + ": " + std::strerror(read_errno);
    return;
  }
  if (got > kMaxSize) {
    problem_ = "the settings file " + path_ + " is larger than " +
               std::to_string(kMaxSize / 1024) + " KiB; it was not read";
    return;
  }
  text.resize(got);
  // Every error path returns before this point, leaving the store not present and problem_ set.
  present_ = true;
  values_ = ParseConfigText(text, &notes_, path_);
}

std::optional<std::string> FileConfig::Get(std::string_view key) const {
  auto it = values_.find(Lower(key));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> MemoryConfig::Get(std::string_view key) const {
  // Values that were set stay hidden once SetPresent(false) is called, and they show again after
  // SetPresent(true).
  if (!present_) return std::nullopt;
  auto it = values_.find(Lower(key));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void MemoryConfig::Set(std::string_view key, std::string value) {
  values_[Lower(key)] = std::move(value);
  present_ = true;
}

// Erasing the last key leaves the store present.
void MemoryConfig::Erase(std::string_view key) { values_.erase(Lower(key)); }

}  // namespace platform
