// FFmpeg loaded at the first use: a library or a function that cannot be found makes every movie
// and every compressed wave format fail the way an undecodable file does, with the library named;
// and a process that does not decode anything never maps FFmpeg at all.

#include "platform/ffmpeg/ffmpeg_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ffmpeg/ffmpeg_movie.h"
#include "platform/ffmpeg/ffmpeg_wave_codecs.h"
#include "platform/ffmpeg/test_movie.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_clock.h"

namespace {

using platform::ffmpeg::FfmpegLibrary;
using platform::ffmpeg::FfmpegMovies;
using platform::ffmpeg::FfmpegSonames;
using platform::ffmpeg::FfmpegWaveCodecs;

const char* const kLibraries[] = {"libavutil", "libswresample", "libswscale", "libavcodec",
                                  "libavformat"};

// The format record (with its extra bytes) of a short MS ADPCM wave, made by the system's FFmpeg.
std::vector<uint8_t> MsAdpcmRecord() {
  const std::vector<int16_t> pcm(4096, 1000);
  platform::ffmpeg::EncodedWave wave;
  EXPECT_TRUE(platform::ffmpeg::EncodeWave(platform::kWaveFormatMsAdpcm, 1, 22050, pcm.data(),
                                           pcm.size(), 256, &wave));
  std::vector<uint8_t> record(platform::kWaveFormatExSize);
  platform::WriteWaveFormat(wave.format, record.data());
  record.insert(record.end(), wave.extra.begin(), wave.extra.end());
  return record;
}

class FfmpegLibraryTest : public ::testing::Test {
 protected:
  FfmpegLibraryTest() {
    dir_ = std::filesystem::temp_directory_path() /
           ("tamvik-ffmpeg-library-" +
            std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    movie_ = (dir_ / "movie.mpg").string();
    std::string error;
    platform::ffmpeg::TestMovieOptions shape;
    shape.frames = 5;
    EXPECT_TRUE(platform::ffmpeg::WriteTestMovie(movie_, shape, &error)) << error;
    audio_.Open();
  }
  ~FfmpegLibraryTest() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Everything FFmpeg serves, used through `library`, fails cleanly; the reasons name `missing`.
  void ExpectNothingUsable(const FfmpegLibrary& library, const std::string& missing) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(library.Functions(), nullptr);
    EXPECT_EQ(library.Functions(), nullptr);  // asked again: still nothing, not reported again
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(library.failure().find(missing), std::string::npos) << library.failure();
    EXPECT_EQ(printed, "tamvik: " + library.failure() + "\n");

    FfmpegMovies movies(clock_, &audio_, library);
    std::string error;
    EXPECT_EQ(movies.Open(movie_, platform::PixelLayout::kRgb565, &error), nullptr);
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_EQ(movies.Open(movie_, platform::PixelLayout::kRgb565, nullptr), nullptr);

    FfmpegWaveCodecs codecs(library);
    std::vector<platform::CodecDriverDetails> drivers(1);
    EXPECT_TRUE(codecs.EnumDrivers(&drivers));
    EXPECT_TRUE(drivers.empty());
    EXPECT_TRUE(codecs.entries().empty());
    uint32_t largest = 0;
    EXPECT_TRUE(codecs.MaxFormatSize(&largest));
    EXPECT_EQ(largest, platform::kWaveFormatExSize);
    const std::vector<uint8_t> record = MsAdpcmRecord();
    platform::WaveFormatEx pcm;
    EXPECT_FALSE(codecs.SuggestPcm(record.data(), static_cast<uint32_t>(record.size()), &pcm));
    EXPECT_FALSE(codecs.Supports(platform::kWaveFormatMsAdpcm));
    EXPECT_EQ(codecs.OpenDriver(1), nullptr);
  }

  platform::headless::HeadlessClock clock_;
  platform::headless::HeadlessAudio audio_;
  std::filesystem::path dir_;
  std::string movie_;
};

TEST_F(FfmpegLibraryTest, AnyMissingLibraryLeavesMoviesAndCodecsFailingCleanly) {
  ASSERT_EQ(FfmpegSonames().size(), std::size(kLibraries));
  for (size_t i = 0; i < std::size(kLibraries); ++i) {
    SCOPED_TRACE(kLibraries[i]);
    std::vector<std::string> names = FfmpegSonames();
    names[i] = std::string(kLibraries[i]) + "-not-installed.so.0";
    const FfmpegLibrary library(names);
    ExpectNothingUsable(library, names[i]);
  }
}

TEST_F(FfmpegLibraryTest, ALibraryWithoutTheFunctionsCalledIsRefusedToo) {
  // libavutil loaded where libavcodec should be: it lacks every avcodec_ function.
  std::vector<std::string> names = FfmpegSonames();
  names[3] = names[0];
  const FfmpegLibrary library(names);
  ExpectNothingUsable(library, names[0] + " lacks ");
}

TEST_F(FfmpegLibraryTest, TheSystemsFfmpegStillServesBesideAMissingOne) {
  std::vector<std::string> names = FfmpegSonames();
  names[4] = "libavformat-not-installed.so.0";
  const FfmpegLibrary missing(names);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(missing.Functions(), nullptr);
  ::testing::internal::GetCapturedStderr();

  FfmpegMovies movies(clock_, &audio_);
  std::string error;
  EXPECT_NE(movies.Open(movie_, platform::PixelLayout::kRgb565, &error), nullptr) << error;
  FfmpegWaveCodecs codecs;
  EXPECT_TRUE(codecs.Supports(platform::kWaveFormatMsAdpcm));
  const std::vector<uint8_t> record = MsAdpcmRecord();
  platform::WaveFormatEx pcm;
  EXPECT_TRUE(codecs.SuggestPcm(record.data(), static_cast<uint32_t>(record.size()), &pcm));
}

// Whether the process has the library mapped (without loading it).
bool Mapped(const std::string& soname) {
  void* handle = dlopen(soname.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// Run in a process of its own (the death test's child starts the program afresh): nothing of
// FFmpeg is mapped until a movie or a codec is first used.
TEST(FfmpegLibraryLoading, NothingIsMappedUntilTheFirstUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool ok = true;
        for (const std::string& soname : FfmpegSonames()) ok = ok && !Mapped(soname);
        {
          platform::headless::HeadlessClock clock;
          FfmpegMovies movies(clock, nullptr);
          FfmpegWaveCodecs codecs;
          for (const std::string& soname : FfmpegSonames()) ok = ok && !Mapped(soname);
          ok = ok && codecs.Supports(platform::kWaveFormatMsAdpcm);
        }
        for (const std::string& soname : FfmpegSonames()) ok = ok && Mapped(soname);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
