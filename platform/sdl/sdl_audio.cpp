#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>

namespace platform::sdl {

namespace {
// Frames per callback: about 23 ms at 44100 Hz.
constexpr Uint16 kCallbackFrames = 1024;

// ALSA writes each step of a failed device search to stderr (eight lines on a machine without a
// sound card) before SDL gives up on it; the one line Open writes says what matters. The library
// SDL loads at run time is the one opened here, kept open, with a handler that drops its messages.
void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
  static const bool quieted = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return false;  // no ALSA: SDL cannot use it either
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set == nullptr) return false;
    set(&DropAlsaMessage);
    return true;
  }();
  (void)quieted;
}
}  // namespace

SdlAudio::~SdlAudio() { Close(); }

bool SdlAudio::Open() {
  if (device_ != 0) return true;
  QuietAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Unavailable();
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kDefaultDeviceRate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kCallbackFrames;
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    const bool result = Unavailable();  // (before SDL_QuitSubSystem, which may clear the error)
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return result;
  }
  mixer_.SetDeviceRate(static_cast<uint32_t>(have.freq));
  device_ = device;
  SDL_PauseAudioDevice(device, paused_ ? 1 : 0);
  return true;
}

bool SdlAudio::Unavailable() {
  if (!told_) {
    told_ = true;
    const char* cause = SDL_GetError();
    std::fprintf(stderr, "tamvik: no sound device (%s): the game runs without sound\n",
                 cause != nullptr && cause[0] != '\0' ? cause : "SDL gave no reason");
  }
  return false;
}

void SdlAudio::SetPaused(bool paused) {
  paused_ = paused;
  // Pausing waits for a running callback to end, so nothing is mixed after this returns.
  if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlAudio::Close() {
  if (device_ == 0) return;
  // Waits for a running callback to end.
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::unique_ptr<SoundBuffer> SdlAudio::CreateBuffer(const PcmFormat& format, uint32_t size) {
  if (device_ == 0) return nullptr;
  return mixer_.CreateBuffer(format, size);
}

void SdlAudio::Callback(void* self, uint8_t* stream, int length) {
  auto* audio = static_cast<SdlAudio*>(self);
  audio->mixer_.Mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 4);
}

}  // namespace platform::sdl
