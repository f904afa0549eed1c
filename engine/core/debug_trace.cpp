/*
 * Formats printf-style trace text and hands it, as a DebugTraceLine, to a single process-wide
 * hook; with no hook installed the format is never evaluated. TraceToStream installs a hook that
 * writes timestamped lines to a stream and puts the previous hook back in its destructor, so
 * nested instances must end in the reverse order they were made.
 */
#include "engine/core/debug_trace.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace {

DebugTraceHook& Hook() {
  static DebugTraceHook hook;
  return hook;
}

// A va_list can be consumed only once, so the first attempt uses a copy into a 512-byte stack
// buffer; when vsnprintf reports n bytes that do not fit (say 600), the original args are
// formatted again into a string of n+1 bytes, and the trailing NUL is trimmed. A negative n (a
// format error) yields empty text.
std::string Format(const char* format, va_list args) {
  char buffer[512];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

}  // namespace

void DebugPrint(const char* format, ...) {
  if (!Hook() || format == nullptr) return;
  va_list args;
  va_start(args, format);
  DebugTraceLine line;
  line.text = Format(format, args);
  va_end(args);
  Hook()(line);
}

void DebugPrintWindow(const char* window, int x, int y, const char* format, ...) {
  if (!Hook() || format == nullptr) return;
  va_list args;
  va_start(args, format);
  DebugTraceLine line;
  line.window = window ? window : "";
  line.x = x;
  line.y = y;
  line.text = Format(format, args);
  va_end(args);
  Hook()(line);
}

bool DebugTraceOn() { return static_cast<bool>(Hook()); }

DebugTraceHook SetDebugTraceHook(DebugTraceHook hook) {
  return std::exchange(Hook(), std::move(hook));
}

TraceToStream::TraceToStream(std::FILE* out)
    : out_(out), start_(std::chrono::steady_clock::now()) {
  previous_ = SetDebugTraceHook([this](const DebugTraceLine& line) {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // Trailing newlines and carriage returns are stripped because fprintf adds its own "\n"; each
    // trace thus becomes exactly one output line.
    std::string text = line.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (line.window.empty()) {
      // For example, 1234 ms elapsed prints "[   1.234] text".
      std::fprintf(out_, "[%4lld.%03lld] %s\n", ms / 1000, ms % 1000, text.c_str());
    } else {
      std::fprintf(out_, "[%4lld.%03lld] <%s %d,%d> %s\n", ms / 1000, ms % 1000,
                   line.window.c_str(), line.x, line.y, text.c_str());
    }
  });
}

TraceToStream::~TraceToStream() {
  std::fflush(out_);
  SetDebugTraceHook(std::move(previous_));
}
