#include "flow/petal_wipe.h"

#include <algorithm>
#include <cstring>

#include "engine/core/debug_trace.h"
#include "engine/files/file_io.h"
#include "engine/gfx/display/ddraw_func.h"
#include "platform/surface.h"

namespace {
constexpr int kLines = 480;
constexpr int kLineEnd = 640;

// A whole line of the paint colour: each painted run is copied from it, one copy a run, which
// the sanitizers check as one range instead of a store a pixel (the wipe paints up to 45 frames
// of 640 x 480). Made by doubling copies of its first pixel.
struct PaintLine {
  static constexpr size_t kPixels = kLineEnd;
  uint16_t pixels[kPixels];
  explicit PaintLine(uint16_t colour) {
    pixels[0] = colour;
    for (size_t n = 1; n < kPixels; n *= 2) {
      std::memcpy(pixels + n, pixels, std::min(n, kPixels - n) * sizeof(uint16_t));
    }
  }
};

// How a line's runs ended: the line full (its runs reached x 640), at the byte 255, or at the
// data's end.
enum class LineEnd : uint8_t { kFull, kMark, kData };

struct LineRead {
  size_t pos;  // past the line's last run when full, else at the 255 or the data's end
  LineEnd how;
};

// Reads one line's runs from `pos`, painting the painted ones into `row` (none when null) up to
// `paint_end`. A byte's work each, with no branch worth guiding the fuzzer by, so the fuzz build
// leaves it without coverage instrumentation (fuzz/coverage_ignore.txt; kept out of line for
// that): its per-byte comparisons, traced, were most of the petal_wipe target's time. How the
// line ended stays DrawPetalFrame's.
[[gnu::noinline]] LineRead PetalLineRuns(const uint8_t* data, size_t end, size_t pos,
                                         uint16_t* row, int paint_end, const PaintLine& paint) {
  int x = 0;
  bool painted = false;
  while (x < kLineEnd) {
    if (pos >= end) return {pos, LineEnd::kData};
    const uint8_t run = data[pos];
    if (run == kPetalEnd) return {pos, LineEnd::kMark};
    ++pos;
    if (painted && row != nullptr) {
      const int stop = std::min(x + static_cast<int>(run), paint_end);
      if (stop > x) {
        std::memcpy(row + x, paint.pixels, static_cast<size_t>(stop - x) * sizeof(uint16_t));
      }
    }
    x += run;
    painted = !painted;
  }
  return {pos, LineEnd::kFull};
}

}  // namespace

size_t DrawPetalFrame(std::span<const uint8_t> data, size_t pos, const SurfaceDesc& lock,
                      uint16_t colour) {
  const size_t end = data.size();
  const int lines = std::min(kLines, static_cast<int>(lock.height));
  const int paint_end = std::min(kLineEnd, static_cast<int>(lock.width));
  const PaintLine paint(colour);
  for (int y = 0; y < kLines; ++y) {
    // The line's pixels, or null past the picture's last line (its runs are still read).
    uint16_t* const row =
        y < lines && lock.bits != nullptr
            ? reinterpret_cast<uint16_t*>(lock.bits + static_cast<ptrdiff_t>(y) * lock.pitch)
            : nullptr;
    const LineRead line = PetalLineRuns(data.data(), end, pos, row, paint_end, paint);
    if (line.how == LineEnd::kData) return end + 1;
    if (line.how == LineEnd::kMark) return line.pos + 1;
    pos = line.pos;
  }
  return pos + 1;
}

void PetalWipe::Start(FileIO& files, CDdrawFunc& ddraw) {
  Release();
  done_ = false;
  next_frame_ = 0;
  pos_ = 0;
  FileHandle file = files.Open(kPetalWipeFile);
  if (file == kInvalidFile) {
    DebugPrint("PetalWipe: %s not found\n", kPetalWipeFile);
    done_ = true;
    return;
  }
  const uint32_t size = files.GetSize(file);
  data_.assign(static_cast<size_t>(size) + 1, kPetalEnd);
  bool failed = false;
  const size_t got = files.ReadFully(file, data_.data(), size, &failed);
  files.Close(file);
  if (failed || got != size) {
    DebugPrint("PetalWipe: %s could not be read\n", kPetalWipeFile);
    Release();
    return;
  }
  colour_ = static_cast<uint16_t>(ddraw.ColorMatch(SURFACE_FC, kPetalColour));
}

bool PetalWipe::Step(CDdrawFunc& ddraw, int32_t frames) {
  if (done_) return true;
  if (frames < next_frame_ * kPetalFrameSpacing) return false;
  ddraw.SetVisible(SURFACE_TEXT, 1);
  ddraw.ClearSurface(SURFACE_TEXT, 1);
  platform::Surface* surface = ddraw.GetSurface(SURFACE_TEXT);
  SurfaceDesc lock{};
  if (surface != nullptr && ddraw.LockSurface(surface, &lock) != 0) {
    pos_ = DrawPetalFrame(data_, pos_, lock, colour_);
    surface->Unlock();
  } else {
    // Nothing to paint on: the data still steps, so the wipe keeps its length.
    pos_ = DrawPetalFrame(data_, pos_, SurfaceDesc{}, colour_);
  }
  ddraw.SetUpdate(SURFACE_TEXT, 1);
  ++next_frame_;
  if (pos_ > data_.size()) {
    DebugPrint("PetalWipe: %s ends inside frame %d\n", kPetalWipeFile, next_frame_ - 1);
    Release();
  } else if (next_frame_ >= kPetalFrames) {
    Release();
  }
  return done_;
}

void PetalWipe::Release() {
  data_.clear();
  data_.shrink_to_fit();
  done_ = true;
}
