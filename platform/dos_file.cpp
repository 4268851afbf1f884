// DOS-style file streams over stdio. Names are resolved component by component: an
// existing component of that exact spelling wins, otherwise the directory is searched
// for one that differs only in the case of ASCII letters (the first in byte order,
// so the choice does not depend on the order the directory lists its entries).
#include "platform/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

struct DosFile {
  std::FILE* stream;
};

namespace {

// errno of the last dos_open that failed; kNotRegularFile when the file opened but is
// no regular file, which no errno value says.
constexpr int kNotRegularFile = 0;
int open_failure = kNotRegularFile;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool equal_ignoring_ascii_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (ascii_lower(*a) != ascii_lower(*b)) return false;
  }
  return *a == *b;
}

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The spelling of component inside directory: the exact one when it exists, else
// the first case-insensitive match, else the component as given.
std::string match_component(const std::string& directory, const std::string& component) {
  const std::string joined = directory + component;
  if (component == "." || component == ".." || exists(joined)) return component;
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return component;
  std::string best;
  while (const dirent* entry = readdir(listing)) {
    if (!equal_ignoring_ascii_case(entry->d_name, component.c_str())) continue;
    if (best.empty() || std::strcmp(entry->d_name, best.c_str()) < 0) best = entry->d_name;
  }
  closedir(listing);
  return best.empty() ? component : best;
}

std::string resolve_dos_name(const char* name) {
  std::string resolved;
  std::string component;
  for (const char* p = name;; ++p) {
    if (*p == '\\' || *p == '/' || *p == '\0') {
      if (!component.empty()) resolved += match_component(resolved, component);
      component.clear();
      if (*p == '\0') break;
      resolved += '/';
    } else {
      component += *p;
    }
  }
  return resolved;
}

// Opening without blocking keeps a FIFO or a device from hanging the program before
// it is refused as not a regular file. The stream is unbuffered: every read goes to the
// file, so a page shows what the file holds now, even after it was cut short or
// rewritten, rather than bytes a buffer kept from an earlier read.
std::FILE* open_regular_for_reading(const std::string& path, int link_flags) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | link_flags);
  if (fd < 0) {
    open_failure = errno;
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    open_failure = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile;
    close(fd);
    return nullptr;
  }
  std::FILE* stream = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? fdopen(fd, "rb") : nullptr;
  if (stream == nullptr) {
    open_failure = errno;
    close(fd);
  } else {
    std::setvbuf(stream, nullptr, _IONBF, 0);
  }
  return stream;
}

std::FILE* open_for_writing(const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "wbe");
  if (stream == nullptr) open_failure = errno;
  return stream;
}

}  // namespace

DosFile* dos_open(const char* name, DosOpenMode mode) {
  if (name == nullptr || name[0] == '\0') {
    open_failure = ENOENT;
    return nullptr;
  }
  const std::string path = resolve_dos_name(name);
  std::FILE* stream = nullptr;
  switch (mode) {
    case DosOpenMode::kReadBinary: stream = open_regular_for_reading(path, 0); break;
    case DosOpenMode::kReadBinaryNoLink: stream = open_regular_for_reading(path, O_NOFOLLOW); break;
    case DosOpenMode::kWriteBinary: stream = open_for_writing(path); break;
  }
  if (stream == nullptr) return nullptr;
  return new DosFile{stream};
}

DosFile* dos_from_descriptor(int fd) {
  std::FILE* stream = fdopen(fd, "rb");
  if (stream == nullptr) {
    open_failure = errno;
    close(fd);
    return nullptr;
  }
  std::setvbuf(stream, nullptr, _IONBF, 0);
  return new DosFile{stream};
}

int dos_descriptor(DosFile* file) { return fileno(file->stream); }

const char* dos_open_failure() {
  return open_failure == kNotRegularFile ? "Not a regular file" : std::strerror(open_failure);
}

bool dos_canonical_path(const char* name, char* out) {
  return name != nullptr && name[0] != '\0' && realpath(resolve_dos_name(name).c_str(), out) != nullptr;
}

int dos_seek(DosFile* file, int64_t offset, DosSeekOrigin origin) {
  return fseeko(file->stream, static_cast<off_t>(offset), origin == DosSeekOrigin::kStart ? SEEK_SET : SEEK_END);
}

int64_t dos_tell(DosFile* file) { return ftello(file->stream); }

std::size_t dos_read(void* buffer, std::size_t item_size, std::size_t count, DosFile* file) {
  return std::fread(buffer, item_size, count, file->stream);
}

std::size_t dos_write(const void* buffer, std::size_t item_size, std::size_t count, DosFile* file) {
  return std::fwrite(buffer, item_size, count, file->stream);
}

int dos_close(DosFile* file) {
  const int result = std::fclose(file->stream);
  delete file;
  return result;
}
