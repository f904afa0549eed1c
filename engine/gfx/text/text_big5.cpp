#include "engine/gfx/text/text_big5.h"

#include <iconv.h>

#include <cerrno>

#include "engine/core/debug_trace.h"

namespace {

// What iconv_open gives when it has no such conversion.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Code page 950 where the C library has it by that name, else its plain Big5 table.
iconv_t OpenBig5() {
  iconv_t cd = iconv_open("CP950", "UTF-8");
  if (cd == kNoConverter) cd = iconv_open("BIG5", "UTF-8");
  return cd;
}

// The calling thread's converter, opened on its first conversion and closed when the thread
// ends (a converter holds a conversion state, so threads never share one). Opening one costs a
// search of the C library's module tables, which every scene's start-up would pay again.
class ThreadConverter {
 public:
  ThreadConverter() = default;
  ThreadConverter(const ThreadConverter&) = delete;
  ThreadConverter& operator=(const ThreadConverter&) = delete;
  ~ThreadConverter() {
    if (cd_ != kNoConverter) iconv_close(cd_);
  }

  // The converter in its initial state; kNoConverter when the C library has no Big5 table (asked
  // again on the next call, as a fresh open would).
  iconv_t Get() {
    if (cd_ == kNoConverter) {
      cd_ = OpenBig5();
    } else {
      // A conversion that stopped at a bad byte may have left a state behind.
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return cd_;
  }

 private:
  iconv_t cd_ = kNoConverter;
};

}  // namespace

std::optional<std::string> Big5FromUtf8(std::string_view utf8) {
  thread_local ThreadConverter converter;
  iconv_t cd = converter.Get();
  if (cd == kNoConverter) {
    DebugPrint("Big5FromUtf8: no Big5 conversion available\n");
    return std::nullopt;
  }
  std::string out;
  // A Big5 character never takes more bytes than its UTF-8 form (2 bytes against 2-4).
  out.resize(utf8.size());
  char* in_ptr = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  bool ok = true;
  while (in_left > 0) {
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      // Not expected; grow and go on rather than fail.
      size_t used = out.size() - out_left;
      out.resize(out.size() * 2 + 16);
      out_ptr = out.data() + used;
      out_left = out.size() - used;
      continue;
    }
    DebugPrint("Big5FromUtf8: %s at byte %zu\n",
               errno == EILSEQ ? "no Big5 form or invalid UTF-8" : "incomplete UTF-8",
               utf8.size() - in_left);
    ok = false;
    break;
  }
  if (!ok) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}
