#include "platform/ffmpeg/ffmpeg_library.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>

#include "platform/ffmpeg/ffmpeg_functions.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

namespace platform::ffmpeg {

namespace {

#define TAMVIK_STRINGIFY2(x) #x
#define TAMVIK_STRINGIFY(x) TAMVIK_STRINGIFY2(x)

std::string DlError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

}  // namespace

FfmpegLibrary::FfmpegLibrary(std::vector<std::string> sonames) : sonames_(std::move(sonames)) {}

// The libraries stay loaded: decoder threads and codec streams made from the table may outlive
// any owner, and the process's FFmpeg lives until the end anyway.
FfmpegLibrary::~FfmpegLibrary() = default;

const FfmpegFunctions* FfmpegLibrary::Functions() const {
  std::call_once(once_, [this] { Load(); });
  return functions_.get();
}

std::string FfmpegLibrary::failure() const {
  Functions();
  return failure_;
}

void FfmpegLibrary::Load() const {
  std::array<void*, kFfmpegLibCount> handles{};
  // What was loaded before a failure stays loaded: a library that is unloaded again takes its
  // globals away while memory they point to may still be held (libgomp, reached through
  // libswresample, keeps such a block), which the leak checker then reports.
  auto fail = [&](std::string reason) {
    failure_ = "FFmpeg unavailable: " + std::move(reason);
    std::fprintf(stderr, "tamvik: %s\n", failure_.c_str());
  };
  if (sonames_.size() != kFfmpegLibCount) {
    fail("expected " + std::to_string(kFfmpegLibCount) + " library names");
    return;
  }
  for (int lib = 0; lib < kFfmpegLibCount; ++lib) {
    handles[lib] = dlopen(sonames_[lib].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handles[lib] == nullptr) {
      fail("cannot load " + sonames_[lib] + ": " + DlError());
      return;
    }
  }
  auto table = std::make_unique<FfmpegFunctions>();
  // Each function is looked up through the handle of the library that defines it.
#define TAMVIK_FFMPEG_LOOKUP(lib, name)                                              \
  table->name = reinterpret_cast<decltype(table->name)>(dlsym(handles[lib], #name)); \
  if (table->name == nullptr) {                                                      \
    fail(sonames_[lib] + " lacks " #name);                                           \
    return;                                                                          \
  }
  TAMVIK_FFMPEG_FUNCTIONS(TAMVIK_FFMPEG_LOOKUP)
#undef TAMVIK_FFMPEG_LOOKUP
  functions_ = std::move(table);
}

std::vector<std::string> FfmpegSonames() {
  return {
      "libavutil.so." TAMVIK_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
      "libswresample.so." TAMVIK_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
      "libswscale.so." TAMVIK_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
      "libavcodec.so." TAMVIK_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
      "libavformat.so." TAMVIK_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
  };
}

const FfmpegLibrary& SystemFfmpeg() {
  // Never destroyed: movies' decoder threads and the mixing thread may use it during exit.
  static const FfmpegLibrary* const library = new FfmpegLibrary(FfmpegSonames());
  return *library;
}

}  // namespace platform::ffmpeg
