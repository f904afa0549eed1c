// The files seam under attack while the program runs: a full disc when the key assignment is
// saved, opens for writing refused, copies refused, a save whose directory cannot be synced.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/files/file_io.h"
#include "engine/input/dinput.h"
#include "tests/engine/faults/fault_rig.h"
#include "testsupport/faulty_files.h"
#include "testsupport/trace_capture.h"

namespace {

using testsupport::FaultyFiles;
using faults::Program;

// The program running with the faulty files seam in place of the real one.
struct FilesProgram : Program {
  FilesProgram() {
    tree.MakeDir("install/save");
    host().seams().files = &files;
    started = Start();
  }
  ~FilesProgram() { host().seams().files = &host().files; }

  std::string KeyFile() const { return tree.Read("install/save/key.dat"); }

  FaultyFiles files{host().files};
  bool started = false;
};

TEST(FileFaults, KeyAssignmentSaveOnAFullDiscReportsFailureAndTheProgramGoesOn) {
  const struct {
    const char* name;
    uint64_t room;  // bytes the disc still takes
    bool saved;
  } cases[] = {
      {"no room at all", 0, false},
      {"room for the keys only", 16, false},
      {"room for part of the pads", 20, false},
      {"room for it all", 32, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilesProgram p;
    ASSERT_TRUE(p.started);
    testsupport::TraceCapture trace;
    CDinput& input = Ctx().input;
    const std::string old_file(32, '\x07');
    p.tree.Write("install/save/key.dat", old_file);
    input.SetKeyConfig(0, 0x1E);
    input.SetPadConfig(0, 9);
    p.files.disk_full = true;
    p.files.disk_room = c.room;

    EXPECT_EQ(input.SaveKeyConfig(), c.saved ? 1 : 0);
    EXPECT_EQ(trace.Contains("Key Config Save Fail"), !c.saved);
    // A failed save keeps the old file whole; a good one replaces it whole.
    if (c.saved) {
      ASSERT_EQ(p.KeyFile().size(), 32u);
      EXPECT_EQ(p.KeyFile()[0], 0x1E);
      EXPECT_EQ(p.KeyFile()[16], 9);
    } else {
      EXPECT_EQ(p.KeyFile(), old_file);
    }
    // What the player chose stays in force whether or not it could be kept.
    EXPECT_EQ(input.GetKeyConfig(0), 0x1Eu);
    EXPECT_EQ(input.GetPadConfig(0), 9u);
    EXPECT_TRUE(p.Run(5));
    EXPECT_TRUE(p.host_window().boxes.empty());
  }
}

TEST(FileFaults, KeyAssignmentSaveThatCannotOpenItsFileFails) {
  FilesProgram p;
  ASSERT_TRUE(p.started);
  p.files.write_open_fails = true;
  EXPECT_EQ(Ctx().input.SaveKeyConfig(), 0);
  EXPECT_FALSE(p.tree.Exists("install/save/key.dat"));
  EXPECT_TRUE(p.Run(3));
}

TEST(FileFaults, CopyThatFailsIsReported) {
  FilesProgram p;
  ASSERT_TRUE(p.started);
  p.tree.Write("install/save/a.dat", "data");
  p.files.copy_fails = true;
  testsupport::TraceCapture trace;
  EXPECT_EQ(Ctx().file_io.CopyFile("save\\a.dat", "save\\b.dat", 1), 0);
  EXPECT_TRUE(trace.Contains("FileIO::CopyFile"));
  EXPECT_FALSE(p.tree.Exists("install/save/b.dat"));
  EXPECT_TRUE(p.Run(3));
}

// A disc that fails the sync of a directory (kDirectories) or of a file's contents (and only
// that).
template <bool kDirectories>
int SyncFails(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (kDirectories ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) {
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}

TEST(FileFaults, ASaveWhoseDirectoryCannotBeSyncedIsSavedAndTraced) {
  FilesProgram p;
  ASSERT_TRUE(p.started);
  p.host().files.SetSyncCall(&SyncFails<true>);
  testsupport::TraceCapture trace;
  Ctx().input.SetKeyConfig(0, 0x1E);
  EXPECT_EQ(Ctx().input.SaveKeyConfig(), 1);
  p.host().files.SetSyncCall(nullptr);
  EXPECT_TRUE(trace.Contains("saved, but the directory"));
  EXPECT_FALSE(trace.Contains("Key Config Save Fail"));
  ASSERT_EQ(p.KeyFile().size(), 32u);
  EXPECT_EQ(p.KeyFile()[0], 0x1E);
}

// A save the real files refuse names the file, the step and the system's error text, and the old
// file stays.
TEST(FileFaults, AFailedSaveNamesTheSystemsError) {
  const struct {
    const char* name;
    std::function<void(FilesProgram&)> make;
    std::string cause;
  } cases[] = {
      {"files may grow to 16 bytes only",
       [](FilesProgram&) {
         rlimit small{};
         getrlimit(RLIMIT_FSIZE, &small);
         small.rlim_cur = 16;
         setrlimit(RLIMIT_FSIZE, &small);
       },
       std::string("writing the new contents failed: ") + std::strerror(EFBIG)},
      {"the contents cannot be synced",
       [](FilesProgram& p) { p.host().files.SetSyncCall(&SyncFails<false>); },
       std::string("the new contents could not be put on the disc: ") + std::strerror(EIO)},
      {"a folder in the file's place",
       [](FilesProgram& p) {
         p.tree.Remove("install/save/key.dat");
         p.tree.MakeDir("install/save/key.dat");
       },
       "/install/save/key.dat is not a regular file"},
  };
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  auto* previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilesProgram p;
    ASSERT_TRUE(p.started);
    p.tree.Write("install/save/key.dat", std::string(32, '\x07'));
    c.make(p);
    testsupport::TraceCapture trace;
    const int saved = Ctx().input.SaveKeyConfig();
    setrlimit(RLIMIT_FSIZE, &previous);
    p.host().files.SetSyncCall(nullptr);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(trace.Count("FileIO::SaveFile: "), 1);
    EXPECT_EQ(trace.Count("key.dat failed: "), 1);
    EXPECT_TRUE(trace.Contains(c.cause));
    if (!std::filesystem::is_directory(p.tree.Path("install/save/key.dat"))) {
      EXPECT_EQ(p.KeyFile(), std::string(32, '\x07'));
    }
  }
  std::signal(SIGXFSZ, previous_handler);
}

}  // namespace
