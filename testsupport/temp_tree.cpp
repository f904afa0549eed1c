/*
 * Manages a throwaway directory for file tests. TempTree makes a unique folder with mkdtemp, maps
 * '/'-separated relative names onto it, and deletes it whole on destruction. Each mutating call
 * bumps a change counter before it touches the disk, so the counter rises even when the call then
 * throws. GameTree builds on the base root to create the working and install folders and disc
 * roots with marker files, and can register a disc as a CD drive of a PosixFiles.
 */
#include "testsupport/temp_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"

namespace testsupport {

namespace fs = std::filesystem;

TempTree::TempTree() {
  std::string pattern = (fs::temp_directory_path() / "tamvik-files-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX inside the buffer itself, which is why root_ is taken from pattern
  // only after the call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempTree::~TempTree() {
  std::error_code ec;
  // Errors go into ec, so the destructor never throws.
  fs::remove_all(root_, ec);
}

std::string TempTree::Path(const std::string& rel) const { return root_ + "/" + rel; }

std::string TempTree::MakeDir(const std::string& rel) {
  ++changes_;
  fs::create_directories(Path(rel));
  return Path(rel);
}

namespace {

// The bytes as they stand (no copy: the fuzz entries write files of hundreds of kilobytes for
// every input), straight to the file descriptor: a stream's buffer and locale cost more than the
// write for the small files that rigs lay by the dozen.
std::string WriteBytes(const fs::path& p, const char* data, size_t size) {
  fs::create_directories(p.parent_path());
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = fd >= 0;
  // The loop resumes after partial writes and retries on EINTR; a write of zero bytes counts as
  // failure, so the loop cannot spin.
  while (ok && size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      data += n;
      size -= static_cast<size_t>(n);
    }
  }
  // A failed close also fails the write.
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) throw std::runtime_error("cannot write " + p.string());
  return p.string();
}

}  // namespace

std::string TempTree::Write(const std::string& rel, const std::string& contents) {
  ++changes_;
  return WriteBytes(Path(rel), contents.data(), contents.size());
}

std::string TempTree::Write(const std::string& rel, const std::vector<uint8_t>& contents) {
  // Forwards to the span overload, so the change is counted once.
  return Write(rel, std::span<const uint8_t>(contents));
}

std::string TempTree::Write(const std::string& rel, std::span<const uint8_t> contents) {
  ++changes_;
  return WriteBytes(Path(rel), reinterpret_cast<const char*>(contents.data()), contents.size());
}

std::string TempTree::Read(const std::string& rel) const {
  std::ifstream in(Path(rel), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempTree::Exists(const std::string& rel) const { return fs::exists(Path(rel)); }

void TempTree::Remove(const std::string& rel) {
  ++changes_;
  std::error_code ec;
  fs::remove_all(Path(rel), ec);
}

void TempTree::SetModifiedTime(const std::string& rel, int64_t seconds) {
  ++changes_;
  // Access and modification times are both set to the same seconds.
  const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  if (::utimensat(AT_FDCWD, Path(rel).c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot set the time of " + rel);
  }
}

GameTree::GameTree() {
  cwd_ = MakeDir("cwd");
  // MakeDir runs here on a base whose root already exists; the install path gets its trailing '/'
  // appended.
  install_ = MakeDir("install") + "/";
}

std::string GameTree::Disc(const std::string& name, const std::vector<int>& markers) {
  std::string dir = MakeDir("drives/" + name);
  for (int n : markers) Write("drives/" + name + "/Disk" + std::to_string(n) + ".id", "");
  return dir;
}

std::string GameTree::MountDisc(platform::PosixFiles& files, char letter, const std::string& name,
                                const std::vector<int>& markers) {
  std::string dir = Disc(name, markers);
  // The drive index counts from 'A', so 'D' gives 3.
  files.SetDrive(letter - 'A', platform::kDriveCdrom, dir);
  return dir;
}

}  // namespace testsupport
