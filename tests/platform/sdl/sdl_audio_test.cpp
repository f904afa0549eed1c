#include "platform/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "testsupport/scoped_env.h"

namespace {

using platform::sdl::SdlAudio;

TEST(SdlAudio, TheDeviceCallbackPullsTheMix) {
  // Without a sound card the tests run on SDL's dummy device, which still calls back in real time.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  SdlAudio audio;
  EXPECT_EQ(audio.CreateBuffer({1, 22050, 16}, 100), nullptr);
  if (!audio.Open()) GTEST_SKIP() << "no SDL audio device: " << SDL_GetError();
  EXPECT_TRUE(audio.IsOpen());
  EXPECT_GT(audio.device_rate(), 0u);
  auto buffer = audio.CreateBuffer({2, 22050, 16}, 22050 * 4);
  ASSERT_NE(buffer, nullptr);
  ASSERT_TRUE(buffer->Play(true));
  // Wait (generously) until the device has consumed some of the buffer.
  for (int i = 0; i < 500 && buffer->GetCurrentPosition() == 0; ++i) SDL_Delay(10);
  EXPECT_GT(buffer->GetCurrentPosition(), 0u);
  audio.Close();
  EXPECT_FALSE(audio.IsOpen());
  EXPECT_EQ(audio.CreateBuffer({1, 22050, 16}, 100), nullptr);
  // The buffer outlives the device without harm.
  buffer->Stop();
}

TEST(SdlAudio, PausedOutputHoldsEveryBuffer) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  SdlAudio audio;
  audio.SetPaused(true);  // before opening: the device opens paused
  if (!audio.Open()) GTEST_SKIP() << "no SDL audio device: " << SDL_GetError();
  EXPECT_TRUE(audio.IsPaused());
  auto buffer = audio.CreateBuffer({2, 22050, 16}, 22050 * 4);
  ASSERT_NE(buffer, nullptr);
  ASSERT_TRUE(buffer->Play(true));
  SDL_Delay(200);
  EXPECT_EQ(buffer->GetCurrentPosition(), 0u);
  audio.SetPaused(false);
  for (int i = 0; i < 500 && buffer->GetCurrentPosition() == 0; ++i) SDL_Delay(10);
  EXPECT_GT(buffer->GetCurrentPosition(), 0u);
  audio.SetPaused(true);
  const uint32_t held = buffer->GetCurrentPosition();
  SDL_Delay(200);
  EXPECT_EQ(buffer->GetCurrentPosition(), held);
  audio.Close();
}

TEST(SdlAudio, WithoutADeviceItSaysSoOnceAndNothingElse) {
  // SDL without the driver asked for, and ALSA without the card asked for (what a machine without
  // a sound card meets: ALSA then writes its own lines, about eight of them, to stderr).
  for (const char* driver : {"tamvik-no-such-driver", "alsa"}) {
    SCOPED_TRACE(driver);
    const testsupport::ScopedEnv env{{"SDL_AUDIODRIVER", driver},
                                     {"ALSA_CARD", "tamvik_no_such_card"}};
    SdlAudio audio;
    testing::internal::CaptureStderr();
    const bool opened = audio.Open();
    const bool again = audio.Open();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(again);
    EXPECT_FALSE(audio.IsOpen());
    // One line, naming SDL's cause, and nothing from the sound library.
    const std::string head = "tamvik: no sound device (";
    const std::string tail = "): the game runs without sound\n";
    EXPECT_EQ(err.rfind(head, 0), 0u) << err;
    EXPECT_TRUE(err.size() > head.size() + tail.size() &&
                err.compare(err.size() - tail.size(), tail.size(), tail) == 0)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
  }
}

}  // namespace
