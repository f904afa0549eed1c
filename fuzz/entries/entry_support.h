#pragma once
// Helpers shared by the fuzz entry files.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/context.h"
#include "fuzz/entries/fuzz_entries.h"
#include "platform/ffmpeg/ffmpeg_wave_codecs.h"
#include "platform/headless/headless_platform.h"
#include "platform/surface_blocks.h"

class CTamvikMacro;
class SceneContext;

namespace testsupport {
class GameTree;
}

// The harness's own passes over whole pictures, left without coverage instrumentation in the
// fuzz build: they have no branch worth guiding the fuzzer by, and their comparisons were much of
// an input's time. (The readers' own pixel arithmetic is in fuzz/coverage_ignore.txt.)
#if defined(__clang__)
#define TAMVIK_FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define TAMVIK_FUZZ_NO_COVERAGE
#endif
// A harness's check of a whole picture it made itself, every read inside the picture by the
// loop's bounds: also left without the address sanitizer's check of each word, which finds
// nothing there and was a large part of such an input's time.
#if defined(__clang__)
#define TAMVIK_FUZZ_OWN_PICTURE_PASS __attribute__((no_sanitize("coverage", "address")))
#else
#define TAMVIK_FUZZ_OWN_PICTURE_PASS
#endif

namespace fuzz::detail {

// Reports a broken rule through the failure handler when `ok` is false.
void Check(bool ok, const char* target, const char* what);
// Little-endian 16-bit value at `at` (missing bytes read as 0), and one byte (0 when missing).
uint32_t Le16(const Bytes& b, size_t at);
uint8_t ByteAt(const Bytes& b, size_t at);
// A working directory and an install directory of one process, made on first use and removed
// at exit. Each call rewrites the files it needs, so no call depends on an earlier one.
testsupport::GameTree& Tree();
// Where the stage entry writes a stage file (a testsupport::StageWriter::File) in Tree(): its
// name as the game asks for it, under install/ in exactly that case (the shared tree may hold
// other folders of the name in another case).
const std::string& StageFileRel(int file);
// One engine per pixel layout with the display set up, its files in Tree(), kept for the whole
// process: setting up the display costs far more than one load. Each call makes it current for
// its own duration (ContextScope on `context`).
struct DisplayRig {
  explicit DisplayRig(bool rgb555);
  ~DisplayRig();
  DisplayRig(const DisplayRig&) = delete;
  DisplayRig& operator=(const DisplayRig&) = delete;

  // The store of pixel blocks an input on the rig may use (RigBlocksForInput); made before the
  // engine, so that it outlives every surface. Only blocks of up to 8 MB: a reused block is
  // cleared whole once any of its pixels is reached, while a larger surface that is fresh from
  // the system (most of them solids that are never drawn) costs only the pages drawing reaches.
  platform::SurfaceBlockCache blocks{size_t{8} << 20};
  platform::headless::HeadlessPlatform host;
  platform::ffmpeg::FfmpegWaveCodecs codecs;
  std::unique_ptr<EngineContext> context;
  bool ready = false;
};
// The rig of the layout (RGB555 when set, else RGB565).
DisplayRig& Rig(bool rgb555);

// For one input on a display rig: the surfaces it makes take the pixel blocks that earlier inputs
// freed, and the blocks it frees go to the rig's store (a screen-sized surface that every input
// makes and frees was otherwise mapped fresh, faulted in page by page and unmapped each time).
// Inside the input a freed block stays out of reach (the display takes a new maker id). At the end
// the store keeps only its newest few blocks: an input that made a block of a new size then
// frees an old one, so that it counts as many frees as allocations and libFuzzer does not search
// the heap for leaks after it.
class RigBlocksForInput {
 public:
  explicit RigBlocksForInput(DisplayRig& rig);
  ~RigBlocksForInput();
  RigBlocksForInput(const RigBlocksForInput&) = delete;
  RigBlocksForInput& operator=(const RigBlocksForInput&) = delete;

 private:
  DisplayRig& rig_;
};

// An engine without a display, which an entry makes once per process (a static of its own):
// making one per input (its sprite pool and surface table cleared, their pages faulted in) took
// most of a small input's time. An input makes it current (ContextScope on `context`) and the
// entry puts back what an input may change.
struct KeptEngine {
  KeptEngine();
  KeptEngine(const KeptEngine&) = delete;
  KeptEngine& operator=(const KeptEngine&) = delete;

  platform::headless::HeadlessPlatform host;
  platform::ffmpeg::FfmpegWaveCodecs codecs;
  std::unique_ptr<EngineContext> context;
};

// Forgets the message boxes and reports the headless window recorded: kept for the process,
// they would grow with every input that shows one (and each input would leave allocations
// behind, which makes libFuzzer search for leaks after it).
struct ForgetBoxesAtEnd {
  platform::headless::HeadlessPlatform& host;
  ~ForgetBoxesAtEnd() {
    host.window.boxes.clear();
    host.window.reports.clear();
  }
};

// The scene context of a display rig (the current engine's), made once per process and rig:
// making one allocates and clears 600 KB of unit handles, which took most of an input's time.
// Each call hands it out with a new interpreter and an empty sprite cache; an input releases
// what it loads and empties the cache again when it ends.
SceneContext& SharedScene(bool rgb555);

// Forgets the sprite sets the battle entries hold in the rig's scene (KeptBattleSprites,
// battle_rig_support.h) without releasing them: for an entry that deleted every record of the
// shared scene (CTamvikSpr::DeleteAllAnm and DeleteAllUnit), theirs among them. The next battle
// input loads them again.
void ForgetKeptBattleSprites();

// The builds of a sprite file make, fill and decode a surface for every image of its image
// table: the harness's copy keeps 8 images at most, each cut to 16 x 16 and 1 KB of data (the
// bytes themselves stay). False for a file whose images still ask for more than 4096 pixels,
// which the caller passes over.
bool CutSprImages(Bytes& file);

// The message look-up of the interpreter's table for every id its directory names and a few
// others; every message found has its text and lip text inside the table and terminated there,
// an empty entry voice -1 and no lip text (broken rules reported for `target`). The ids found.
std::vector<uint16_t> CheckMessages(const CTamvikMacro& macro, const char* target);

// A file of the sample install directory by its name relative to it ('/' between the parts,
// each matched without regard to case); nothing when it is not there.
std::optional<Bytes> ReadSampleFile(const std::string& sample_dir, const std::string& rel);

// An exactly sized heap copy, so that the address sanitizer sees any access past the end.
std::unique_ptr<uint8_t[]> ExactCopy(const uint8_t* data, size_t size);

}  // namespace fuzz::detail
