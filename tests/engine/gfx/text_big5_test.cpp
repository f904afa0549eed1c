/*
 * Checks Big5FromUtf8, which turns UTF-8 text into Big5 bytes and returns an empty optional on
 * failure. The tests compare known characters against fixed byte strings, and check that each
 * failure leaves a trace naming the function and the byte offset. They also check that a failed
 * call leaves nothing behind for the next call on the same thread, and that several threads
 * converting at once each get only their own output.
 */
#include "engine/gfx/text/text_big5.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "testsupport/trace_capture.h"

namespace {

TEST(Big5FromUtf8, KnownCharacters) {
  struct Case {
    const char* utf8;
    std::string big5;
  };
  const Case cases[] = {
      {"中", "\xA4\xA4"},
      {"文字", "\xA4\xE5\xA6\x72"},
      {"語", "\xBB\x79"},
      {"a中b 1", "a\xA4\xA4" "b 1"},  // ASCII passes through
      {"，", "\xA1\x41"},              // full-width comma
      {"", ""},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = Big5FromUtf8(c.utf8);
    ASSERT_TRUE(got.has_value()) << c.utf8;
    EXPECT_EQ(*got, c.big5) << c.utf8;
  }
}

// The offset in the trace is where the offending character starts, not where the damage is found:
// in the hiragana case "中" fills bytes 0 to 2, so the trace gives byte 3.
TEST(Big5FromUtf8, InvalidInputFailsClearly) {
  struct Case {
    const char* name;
    std::string utf8;
    const char* trace;
  };
  const Case cases[] = {
      {"stray continuation byte", "ab\x80", "at byte 2"},
      {"byte never in UTF-8", "\xFF", "at byte 0"},
      {"character cut short", "a\xE4\xB8", "at byte 1"},
      {"no Big5 form (emoji)", "x\xF0\x9F\x98\x80", "at byte 1"},
      {"no Big5 form (hiragana)", "中\xE3\x82\x94", "at byte 3"},
  };
  for (const Case& c : cases) {
    testsupport::TraceCapture trace;
    EXPECT_FALSE(Big5FromUtf8(c.utf8).has_value()) << c.name;
    EXPECT_TRUE(trace.Contains("Big5FromUtf8")) << c.name;
    EXPECT_TRUE(trace.Contains(c.trace)) << c.name;
  }
}

// The conversion keeps a converter for the thread: a call after one that stopped at a bad byte
// starts afresh, and threads converting at once each get their own bytes.
TEST(Big5FromUtf8, EveryCallStartsAfreshOnEveryThread) {
  {
    testsupport::TraceCapture trace;
    // Each failing call leaves a half-read character, and the call at 63 is a lone continuation
    // byte; these only give the results shown if no decoding state carries over from one call to
    // the next.
    EXPECT_FALSE(Big5FromUtf8("a\xE4\xB8").has_value());
    EXPECT_FALSE(Big5FromUtf8("中\xE3\x82\x94").has_value());
    EXPECT_EQ(Big5FromUtf8("文字"), std::optional<std::string>("\xA4\xE5\xA6\x72"));
    EXPECT_EQ(Big5FromUtf8("\xB8"), std::nullopt);
  }
  // Runs after the capture scope closes, so a conversion that succeeds is checked without a trace
  // being collected.
  EXPECT_EQ(Big5FromUtf8("語"), std::optional<std::string>("\xBB\x79"));

  std::vector<std::string> got(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < got.size(); ++t) {
    threads.emplace_back([&got, t] {
      for (int i = 0; i < 200; ++i) {
        // Even threads and odd threads convert different strings, so output leaking from one
        // thread into another would show up in got.
        const std::optional<std::string> one = Big5FromUtf8(t % 2 == 0 ? "a中b" : "，語");
        // Stopping early leaves got[t] shorter than want, so a failure on a worker thread fails
        // the comparison below instead of going unseen.
        if (!one.has_value()) return;
        got[t] += *one;
      }
    });
  }
  // Every thread is joined before got is read; the vector is only written by its own thread until
  // then.
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < got.size(); ++t) {
    std::string want;
    for (int i = 0; i < 200; ++i) want += t % 2 == 0 ? "a\xA4\xA4" "b" : "\xA1\x41\xBB\x79";
    EXPECT_EQ(got[t], want) << "thread " << t;
  }
}

}  // namespace
