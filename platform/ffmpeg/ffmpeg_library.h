#pragma once
// FFmpeg's libraries (libavutil, libswresample, libswscale, libavcodec, libavformat) are not
// linked: they are loaded with dlopen at the first use, and the functions this folder calls are
// looked up once into a table (ffmpeg_functions.h). A program that never decodes a compressed
// sound or a movie never maps them. The names loaded are the sonames of the FFmpeg whose headers
// the build used ("libavcodec.so.<major>"), so the functions match the declarations compiled
// against.
//
// Loading happens once per FfmpegLibrary, on whichever thread asks first (the main thread, the
// sound device's mixing thread or a movie's decoder thread). When a library or a function is
// missing, nothing of FFmpeg is usable: the reason (naming the library) is printed once to stderr
// and kept in failure(); movies then fail to open with that reason and no wave codec is offered,
// as for a file this FFmpeg cannot decode.
// The public headers of this folder use no FFmpeg type.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::ffmpeg {

struct FfmpegFunctions;

class FfmpegLibrary {
 public:
  // `sonames`: the names of libavutil, libswresample, libswscale, libavcodec and libavformat, in
  // that order (as FfmpegSonames gives them).
  explicit FfmpegLibrary(std::vector<std::string> sonames);
  ~FfmpegLibrary();
  FfmpegLibrary(const FfmpegLibrary&) = delete;
  FfmpegLibrary& operator=(const FfmpegLibrary&) = delete;

  // The function table, loaded at the first call; null when FFmpeg cannot be loaded. Safe to call
  // from any thread.
  const FfmpegFunctions* Functions() const;
  // Why loading failed (empty while it has not failed).
  std::string failure() const;

 private:
  void Load() const;

  std::vector<std::string> sonames_;
  mutable std::once_flag once_;
  mutable std::unique_ptr<FfmpegFunctions> functions_;
  mutable std::string failure_;
};

// The sonames of the FFmpeg built against, in FfmpegLibrary's order.
std::vector<std::string> FfmpegSonames();

// The process's FFmpeg (the sonames above); lives until the process ends.
const FfmpegLibrary& SystemFfmpeg();

}  // namespace platform::ffmpeg
