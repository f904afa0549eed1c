// Fuzz entries of the picture readers: Windows bitmap files and BMX pixel blocks.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/app/context.h"
#include "engine/gfx/pixels/bmp_reader.h"
#include "engine/gfx/display/ddraw_func.h"
#include "engine/files/file_io.h"
#include "flow/petal_wipe.h"
#include "fuzz/entries/entry_support.h"
#include "platform/asan.h"
#include "platform/ffmpeg/ffmpeg_wave_codecs.h"
#include "platform/headless/headless_platform.h"
#include "testsupport/petal_wipe_writer.h"
#include "testsupport/temp_tree.h"

namespace fuzz {

using namespace detail;

namespace {

// The drawing targets the entries pick from: two compose layers (which grow for large
// pictures), the cross-fade picture and a scratch surface (which do not).
constexpr SurfaceId kTargets[] = {SURFACE_BG, SURFACE_TEXT, SURFACE_XFADE, SURFACE_SCRATCH};

// Whether a picture of width x height at (x, y) would grow a layer past 512 K pixels: the
// layer's larger surface (and the bitmap loader's picture, of the same size) made and cleared
// for one input took far longer than the load, and smaller ones reach the same growth, clipping
// and refusals. Sides a surface cannot take are refused before anything is made, and kept.
bool GrowsLayerPast512KPixels(int x, int y, int width, int height) {
  const int64_t right = int64_t{x} + width;
  const int64_t bottom = int64_t{y} + height;
  return right <= platform::Surface::kMaxSide && bottom <= platform::Surface::kMaxSide &&
         right * bottom > (int64_t{1} << 19);
}

// Gives back the larger surface a picture made a layer take, at the end of an input: the next
// input then starts on the screen-sized layers whatever ran before it, and the input frees what
// it made (one that left an allocation behind made libFuzzer search for leaks after it).
struct LayersBackAtEnd {
  CDdrawFunc& ddraw;
  ~LayersBackAtEnd() {
    for (SurfaceId id = SURFACE_ROOT; id <= SURFACE_TEXT; ++id) ddraw.GiveBackLayerSurface(id, 0);
  }
};

// The picture's pixel words: the input's words repeated, or a pattern when it has none. One
// pass over up to 256 K words, left without coverage instrumentation: its comparisons guide
// nothing and were a large part of an input's time.
TAMVIK_FUZZ_NO_COVERAGE void FillBmxPixels(uint16_t* pixels, size_t count, const uint8_t* words,
                                           size_t bytes) {
  const size_t word_count = bytes / 2;
  for (size_t i = 0; i < count; ++i) {
    if (word_count == 0) {
      pixels[i] = static_cast<uint16_t>(i * 0x9E37u);
    } else {
      const size_t w = i % word_count;
      pixels[i] = static_cast<uint16_t>(words[2 * w] | (words[2 * w + 1] << 8));
    }
  }
}

}  // namespace

// Parts: control, file. Control bytes: 0 flags (bits 0-1 the target surface, bit 2 fill, bit 3
// RGB555), 1-2 and 3-4 the position (signed). The headers are parsed as the loader reads them
// (at most kBmpHeaderBytes of the file); when they pass, every stored row lies inside the file
// and decodes into exactly `width` colours. Then the file loads through the display (passed
// over when it would grow a layer past 512 K pixels).
void BmpEntry(const uint8_t* data, size_t size) {
  constexpr const char* kName = "bmp";
  const std::vector<Bytes> parts = SplitParts(data, size, 2);
  const Bytes& control = parts[0];
  const Bytes& file = parts[1];
  const uint8_t flags = ByteAt(control, 0);

  const size_t head_size = std::min(file.size(), kBmpHeaderBytes);
  auto head = ExactCopy(file.data(), head_size);
  BmpInfo info;
  const bool parsed = ParseBmpHeader(head.get(), head_size, file.size(), &info);
  if (parsed) {
    Check(info.width > 0 && info.width <= kBmpMaxSide && info.height > 0 &&
              info.height <= kBmpMaxSide,
          kName, "size outside the accepted range");
    const uint64_t row_bits = uint64_t{static_cast<uint32_t>(info.width)} * info.bits;
    Check(info.stride >= (row_bits + 7) / 8, kName, "stride shorter than a row");
    const uint64_t end =
        info.pixel_offset + uint64_t{info.stride} * static_cast<uint32_t>(info.height);
    Check(end <= file.size(), kName, "rows reach past the file");
    if (end <= file.size()) {
      std::unique_ptr<uint32_t[]> colours(new uint32_t[static_cast<size_t>(info.width)]);
      // Rows are decoded from exactly sized copies; a few rows are enough for the row code.
      const int rows = std::min(info.height, 4);
      for (int r = 0; r < rows; ++r) {
        auto row = ExactCopy(file.data() + info.pixel_offset + size_t{info.stride} * r,
                             info.stride);
        DecodeBmpRow(info, row.get(), colours.get());
      }
    }
  }

  const int x = static_cast<int16_t>(Le16(control, 1));
  const int y = static_cast<int16_t>(Le16(control, 3));
  if (parsed && GrowsLayerPast512KPixels(x, y, info.width, info.height)) return;
  testsupport::GameTree& tree = Tree();
  tree.Write("cwd/pic/test.bmp", file);
  DisplayRig& rig = Rig((flags & 8) != 0);
  Check(rig.ready, kName, "display set-up failed");
  ContextScope scope(*rig.context);
  rig.host.files.SetWorkingDirectory(tree.cwd());
  CDdrawFunc& ddraw = rig.context->ddraw;
  const LayersBackAtEnd layers_back{ddraw};
  ddraw.LoadBitmap("PIC\\Test.BMP", x, y, (flags >> 2) & 1, kTargets[flags & 3]);
  Rect rect{};
  ddraw.GetBitmapRect(&rect);
}

// Control bytes: 0 flags (bits 0-1 the target surface, bit 2 fill, bit 3 RGB555), 1-2 and 3-4
// the position, 5-6 and 7-8 the picture size, 9-10 the darkening level (all signed); the rest are
// the pixel words, repeated to fill the picture (the caller always hands a whole picture). Sizes
// whose picture would take more than 512 KiB, or that would grow a layer past 512 K pixels, are
// not drawn (the harness would have to make them, and small pictures reach the same checks
// and clipping far faster).
void BmxEntry(const uint8_t* data, size_t size) {
  constexpr const char* kName = "bmx";
  if (size < 11) return;
  const Bytes control(data, data + 11);
  const uint8_t flags = control[0];
  const int x = static_cast<int16_t>(Le16(control, 1));
  const int y = static_cast<int16_t>(Le16(control, 3));
  const int width = static_cast<int16_t>(Le16(control, 5));
  const int height = static_cast<int16_t>(Le16(control, 7));
  const int level = static_cast<int16_t>(Le16(control, 9));
  const size_t count = width > 0 && height > 0 ? size_t(width) * size_t(height) : 1;
  if (count > (size_t{256} << 10) || GrowsLayerPast512KPixels(x, y, width, height)) return;
  std::unique_ptr<uint16_t[]> pixels(new uint16_t[count]);
  FillBmxPixels(pixels.get(), count, data + 11, size - 11);

  DisplayRig& rig = Rig((flags & 8) != 0);
  Check(rig.ready, kName, "display set-up failed");
  ContextScope scope(*rig.context);
  CDdrawFunc& ddraw = rig.context->ddraw;
  const LayersBackAtEnd layers_back{ddraw};
  platform::Surface* target = ddraw.GetSurface(kTargets[flags & 3]);
  ddraw.DrawBmx(pixels.get(), x, y, width, height, target, (flags >> 2) & 1, level);
}

// ---- The title's petal wipe ----

// Parts: control, hana.bin. Control bytes: 0-1 and 2-3 the lock's width and height (1-700 from
// their values), 4 the pitch's extra pixels (0-7), 5 bit 0: the wipe also plays on the display.
// DrawPetalFrame runs frame after frame over the data into a locked picture of that size whose
// pitch pixels and extra row hold a sentinel; then (bit 0) the wipe plays from the file: Start,
// then Step every frame. Rules: a frame moves on through the data or ends it (the data's size +
// 1); at most 45 frames are drawn; only the paint colour is written, and nothing past the
// picture's width or height; the wipe is over after 45 frames at the latest.
namespace {

// The first rule of the petal picture a pixel breaks, or null: inside the picture only the
// sentinel or the paint, past its width and height only the sentinel. One pass over up to half
// a million pixels of the harness's own picture (TAMVIK_FUZZ_OWN_PICTURE_PASS).
TAMVIK_FUZZ_OWN_PICTURE_PASS const char* PetalPictureFault(const uint16_t* pixels, int width,
                                                           int height, int pitch_pixels,
                                                           uint16_t sentinel, uint16_t paint) {
  for (int y = 0; y <= height; ++y) {
    const uint16_t* row = pixels + static_cast<size_t>(y) * pitch_pixels;
    for (int x = 0; x < pitch_pixels; ++x) {
      if (row[x] == sentinel) continue;
      if (x >= width || y >= height) return "a pixel outside the picture";
      if (row[x] != paint) return "a pixel got another colour than the paint";
    }
  }
  return nullptr;
}

// The locked picture's pixel words, kept for the process and handed out `count` at a time: a
// picture of its own per input (up to 707 x 701 words) was a fresh mapping from the allocator
// each time, every page faulted in. The words past `count` are made inaccessible to the address
// sanitizer, so a write past the picture is still reported.
uint16_t* PetalPicture(size_t count) {
  static std::vector<uint16_t> kept(size_t{700 + 7} * (700 + 1));
  TAMVIK_ASAN_UNPOISON(kept.data(), kept.size() * sizeof(uint16_t));
  TAMVIK_ASAN_POISON(kept.data() + count, (kept.size() - count) * sizeof(uint16_t));
  return kept.data();
}

}  // namespace

void PetalWipeEntry(const uint8_t* data, size_t size) {
  constexpr const char* kName = "petal_wipe";
  constexpr uint16_t kSentinel = 0xA5A5;
  constexpr uint16_t kPaint = 0x1234;
  const std::vector<std::span<const uint8_t>> parts = SplitPartViews(data, size, 2);
  const Bytes control(parts[0].begin(), parts[0].end());
  const std::span<const uint8_t> hana = parts[1];
  const int width = 1 + static_cast<int>(Le16(control, 0) % 700);
  const int height = 1 + static_cast<int>(Le16(control, 2) % 700);
  const int pitch_pixels = width + ByteAt(control, 4) % 8;
  const size_t count = static_cast<size_t>(pitch_pixels) * (height + 1);
  uint16_t* const pixels = PetalPicture(count);
  static_assert((kSentinel & 0xFF) == kSentinel >> 8, "the sentinel fill is a byte fill");
  std::memset(pixels, kSentinel & 0xFF, count * sizeof(uint16_t));
  const SurfaceDesc lock{reinterpret_cast<uint8_t*>(pixels), pitch_pixels * 2, width, height};
  size_t pos = 0;
  int frames = 0;
  while (pos <= hana.size() && frames < kPetalFrames) {
    const size_t next = DrawPetalFrame(hana, pos, lock, kPaint);
    Check(next > pos && next <= hana.size() + 1, kName, "a frame did not move on through the data");
    pos = next;
    ++frames;
  }
  const char* fault = PetalPictureFault(pixels, width, height, pitch_pixels, kSentinel, kPaint);
  Check(fault == nullptr, kName, fault != nullptr ? fault : "");

  if ((ByteAt(control, 5) & 1) == 0) return;
  DisplayRig& rig = Rig(false);
  if (!rig.ready) return;
  ContextScope scope(*rig.context);
  Tree().Write("install/tamvik1/system/hana.bin", hana);
  Ctx().file_io.SetInstallDir(Tree().install().c_str());
  PetalWipe wipe;
  wipe.Start(Ctx().file_io, Ctx().ddraw);
  int frame = 0;
  while (!wipe.Step(Ctx().ddraw, frame) && frame <= kPetalFrames * kPetalFrameSpacing) ++frame;
  Check(wipe.Done() && wipe.NextFrame() <= kPetalFrames, kName, "the wipe did not end");
  wipe.Release();
}

std::vector<Bytes> PetalWipeSeeds() {
  // A few frames of lines of petals, then an empty frame.
  std::vector<testsupport::PetalFrame> petals;
  for (int f = 0; f < 4; ++f) {
    testsupport::PetalFrame frame;
    for (int line = 0; line < 30 + 10 * f; ++line) {
      frame.push_back({static_cast<uint8_t>(10 * f + line % 7), 20, 200, 30, 250, 110});
    }
    petals.push_back(frame);
  }
  petals.push_back({});
  const Bytes frames = testsupport::PetalWipeFile(petals);
  return {JoinParts({{0x7F, 0x02, 0xDF, 0x01, 0, 1}, frames}),
          JoinParts({{0x10, 0, 0x10, 0, 3, 0}, frames}),
          JoinParts({{0x7F, 0x02, 0xDF, 0x01, 1, 1}, Bytes(frames.begin(), frames.begin() + 200)}),
          JoinParts({{5, 0, 5, 0, 0, 1}, testsupport::ZeroRunLine(40)}),
          JoinParts({{0x7F, 0x02, 0xDF, 0x01, 0, 0},
                     testsupport::PetalWipeFile({testsupport::AlternatingPixelsFrame()})})};
}

std::vector<Bytes> PetalWipeSampleSeeds(const std::string& sample_dir) {
  const auto hana = detail::ReadSampleFile(sample_dir, "tamvik1/system/hana.bin");
  if (!hana) return {};
  // The screen's 640 x 480, with the wipe on the display and without it.
  return {JoinParts({{0x7F, 0x02, 0xDF, 0x01, 0, 1}, *hana}),
          JoinParts({{0x7F, 0x02, 0xDF, 0x01, 2, 0}, *hana})};
}

}  // namespace fuzz
