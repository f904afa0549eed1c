#include "platform/headless/headless_display.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/asan.h"
#include "platform/headless/frame_image.h"

namespace platform::headless {

bool HeadlessDisplay::Open() {
  if (fail_step == Step::kOpen) return false;
  open = true;
  surfaces_made = 0;
  return true;
}

bool HeadlessDisplay::SetExclusive() {
  if (fail_step == Step::kExclusive) return false;
  exclusive = true;
  return true;
}

bool HeadlessDisplay::SetMode(int width, int height, int bits_per_pixel) {
  if (fail_step == Step::kMode || bits_per_pixel != 16) return false;
  layout_ = PixelLayoutSetting(config_);
  mode_set = true;
  mode_width = width;
  mode_height = height;
  return true;
}

std::unique_ptr<Surface> HeadlessDisplay::CreateSurface(SurfaceRole role, int width, int height) {
  SurfaceOptions options;
  options.pitch_padding = pitch_padding;
  switch (role) {
    case SurfaceRole::kPrimary:
      if (fail_step == Step::kPrimary) return nullptr;
      options.video_memory = true;
      break;
    case SurfaceRole::kFlipBuffer:
      if (fail_step == Step::kFlipBuffer) return nullptr;
      options.video_memory = true;
      break;
    case SurfaceRole::kVideo:
      if (video_memory_fails) return nullptr;
      options.video_memory = true;
      [[fallthrough]];
    case SurfaceRole::kSystem:
      if (fail_step == Step::kSurface && surfaces_made == fail_surface_index) return nullptr;
      ++surfaces_made;
      break;
  }
  options.cache = surface_blocks;
  options.maker = maker_;
  return Surface::Create(width, height, layout_, options);
}

SurfaceBlockCache& SharedSurfaceBlocks() {
  // Made once and never destroyed: surfaces of displays that outlive the process's static
  // objects still hand their blocks back to it. Its blocks go back to the system at exit, before
  // the leak checker's scan at exit (registered earlier, so run later).
  static SurfaceBlockCache* const blocks = [] {
    auto* made = new SurfaceBlockCache(size_t{192} << 20);
    std::atexit([] { SharedSurfaceBlocks().Release(); });
    return made;
  }();
  return *blocks;
}

bool HeadlessDisplay::CreateClipper(int, int) { return fail_step != Step::kClipper; }

bool HeadlessDisplay::ShowDesktop() {
  if (fail_step == Step::kShowDesktop) return false;
  ++show_desktop_calls;
  return true;
}

namespace {

// Frame blocks that displays of the process left, for the next display's first present (at most
// two: a process runs one or two engines at a time). Made inaccessible to the address sanitizer
// while they wait.
class FramePool {
 public:
  void Keep(std::vector<uint16_t>& frame) {
    if (frame.capacity() == 0) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.size() >= 2) return;
    TAMVIK_ASAN_POISON(frame.data(), frame.capacity() * sizeof(uint16_t));
    kept_.push_back(std::move(frame));
  }
  // A kept block of at least `pixels` pixels swapped into `frame` (which is empty).
  void Take(std::vector<uint16_t>& frame, size_t pixels) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto k = kept_.begin(); k != kept_.end(); ++k) {
      if (k->capacity() < pixels) continue;
      TAMVIK_ASAN_UNPOISON(k->data(), k->capacity() * sizeof(uint16_t));
      frame.swap(*k);
      kept_.erase(k);
      return;
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::vector<uint16_t>> kept_;
};

FramePool& Frames() {
  static auto& pool = *new FramePool;
  return pool;
}

}  // namespace

HeadlessDisplay::~HeadlessDisplay() {
  if (surface_blocks != nullptr) Frames().Keep(frame);
}

bool HeadlessDisplay::Present(const Surface& front) {
  if (present_fails) return false;
  if (!keep_frame) {
    ++frames_presented;
    if (on_present) on_present(*this);
    return true;
  }
  frame_width = front.width();
  frame_height = front.height();
  frame_layout = front.layout();
  const size_t pixels = static_cast<size_t>(frame_width) * static_cast<size_t>(frame_height);
  if (frame.empty() && surface_blocks != nullptr) Frames().Take(frame, pixels);
  frame.resize(pixels);
  for (int y = 0; y < frame_height; ++y) {
    std::memcpy(frame.data() + static_cast<size_t>(y) * frame_width, front.Row(y),
                static_cast<size_t>(frame_width) * 2);
  }
  ++frames_presented;
  if (on_present) on_present(*this);
  return true;
}

uint16_t HeadlessDisplay::FramePixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= frame_width || y >= frame_height) return 0;
  return frame[static_cast<size_t>(y) * frame_width + x];
}

bool HeadlessDisplay::SaveFramePng(const std::string& path) const {
  auto bytes = EncodePng(frame, frame_width, frame_height, frame_layout);
  return !bytes.empty() && WriteFileBytes(path, bytes);
}

bool HeadlessDisplay::SaveFrameBmp(const std::string& path) const {
  auto bytes = EncodeBmp(frame, frame_width, frame_height, frame_layout);
  return !bytes.empty() && WriteFileBytes(path, bytes);
}

}  // namespace platform::headless
