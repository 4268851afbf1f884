/*
 * Scratch files live in one directory, created on the first request for its path and removed at
 * normal exit. Setup and write failures end the process through fuzz_fail, while reading reports
 * no error.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>


namespace {

void remove_scratch_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(fuzz_scratch_dir(), ignored);
}

}  // namespace

FuzzWindow fuzz_window(const uint8_t* data, std::size_t size) {
  FuzzWindow window{std::make_unique<uint8_t[]>(size + 1), size};
  // With size 0 the copy is skipped, so data may then be null.
  if (size > 0) std::memcpy(window.bytes.get(), data, size);
  window.bytes[size] = 0;
  return window;
}

const std::string& fuzz_scratch_dir() {
  static const std::string dir = [] {
    struct stat info;
    const char* base = stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/hanread-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) fuzz_fail("cannot make a scratch directory");
    return pattern + "/";
  }();
  // Registered once dir exists, so at exit the handler runs before dir is destroyed and can still
  // read the path.
  static const bool removed_at_exit = std::atexit(remove_scratch_dir) == 0;
  (void)removed_at_exit;
  return dir;
}

void fuzz_write_file(const std::string& path, const void* bytes, std::size_t size, off_t hole) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fuzz_fail("cannot write a scratch file");
  // ftruncate gives the file its length even when no bytes follow: hole 100 with size 0 leaves 100
  // zero bytes.
  if (lseek(fd, hole, SEEK_SET) != hole || ftruncate(fd, hole) != 0) fuzz_fail("cannot write a scratch file");
  const auto* next = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop continues from where it stopped.
    const ssize_t written = write(fd, next, size);
    if (written <= 0) fuzz_fail("cannot write a scratch file");
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  close(fd);
}

std::string fuzz_read_file(const std::string& path) {
  // A file that cannot be opened yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void fuzz_fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  // abort skips the atexit handler, so the scratch directory remains.
  std::abort();
}
