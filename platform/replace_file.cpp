#include "platform/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <iterator>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/dos_file.h"

namespace {

// Temporary names carry the process id and a counter; a name left behind by a crashed
// run with the same id is skipped, not reused.
constexpr int kTemporaryNameAttempts = 100;
// Nobody else may read the temporary file while it is being written.
constexpr mode_t kTemporaryMode = 0600;
constexpr mode_t kShareableMode = 0666;  // narrowed by the umask, as for any new file
constexpr mode_t kOwnerOnlyMode = 0600;
constexpr uid_t kRoot = 0;

// Another process holds the update lock while it rereads and replaces the file, a
// matter of milliseconds, but on a slow disk or behind many others it can take long.
// Past kLockPatience the wait is announced, so that a person knows why the quit
// lingers and that an interrupt gives up.
constexpr timespec kLockRetryDelay = {0, 10'000'000};
constexpr int kLockPatience = 200;  // retries, two seconds
constexpr const char* kLockWaitMessage = "hanread: waiting for another reader to save\u2026\n";
constexpr int kGiveUpSignals[] = {SIGINT, SIGTERM};

struct SplitPath {
  std::string directory;  // up to and including the last '/', or "" for the current one
  std::string base;
};

SplitPath split_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

constexpr const char* kTemporaryExtension = "tmp";

std::string directory_of(const SplitPath& parts) { return parts.directory.empty() ? "." : parts.directory; }

std::string temporary_name(const SplitPath& parts, int attempt) {
  return parts.directory + "." + parts.base + "." + std::to_string(getpid()) + "." +
         std::to_string(attempt) + "." + kTemporaryExtension;
}

// Reads the decimal number at *text and the '.' behind it; false unless both are there.
bool read_number_and_dot(const char** text, long* number) {
  if (**text < '0' || **text > '9') return false;
  char* end = nullptr;
  errno = 0;
  *number = std::strtol(*text, &end, 10);
  if (errno != 0 || *end != '.') return false;
  *text = end + 1;
  return true;
}

// The process id in a temporary name of this target (".BASE.PID.N.tmp"), or 0 when the
// entry is not one.
pid_t temporary_owner(const SplitPath& parts, const char* entry) {
  if (entry[0] != '.' || std::strncmp(entry + 1, parts.base.c_str(), parts.base.size()) != 0 ||
      entry[1 + parts.base.size()] != '.') {
    return 0;
  }
  const char* rest = entry + 2 + parts.base.size();
  long pid = 0;
  long attempt = 0;
  if (!read_number_and_dot(&rest, &pid) || !read_number_and_dot(&rest, &attempt) ||
      std::strcmp(rest, kTemporaryExtension) != 0 || pid <= 0 || pid > INT32_MAX) {
    return 0;
  }
  return static_cast<pid_t>(pid);
}

// A run killed between creating its temporary file and the rename leaves the file
// behind. One whose process no longer exists (or is this one, which has none open) is
// removed; one of a live process may still be on its way to the rename.
void remove_stale_temporaries(const SplitPath& parts) {
  DIR* listing = opendir(directory_of(parts).c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    const pid_t owner = temporary_owner(parts, entry->d_name);
    if (owner == 0) continue;
    if (owner == getpid() || (kill(owner, 0) != 0 && errno == ESRCH)) {
      unlinkat(dirfd(listing), entry->d_name, 0);
    }
  }
  closedir(listing);
}

// Creates a fresh temporary file; its name goes to *name. Returns the descriptor or -1.
int create_temporary(const SplitPath& parts, std::string* name) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    *name = temporary_name(parts, attempt);
    const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        kTemporaryMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// 0, or the errno value of the failed write. A write that makes no progress is an
// I/O error rather than an endless loop.
int write_all(int fd, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// What lies at path now, not following a link: st_mode 0 when nothing does.
struct stat entry_at(const std::string& path) {
  struct stat entry {};
  if (lstat(path.c_str(), &entry) != 0) entry.st_mode = 0;
  return entry;
}

// A regular file that could not be opened for writing (read-only to this user) is not
// replaced either: a rename would get round the protection its owner gave it. Anything
// else (nothing, a link, a FIFO, a device) is simply replaced by a regular file.
int check_writable(const std::string& path, const struct stat& old_file) {
  if (!S_ISREG(old_file.st_mode) || faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return 0;
  return errno;
}

// True when path is a regular file (never a link to one) holding exactly these bytes.
bool holds_already(const std::string& path, const void* bytes, std::size_t size) {
  DosFile* file = dos_open(path.c_str(), DosOpenMode::kReadBinaryNoLink);
  if (file == nullptr) return false;
  constexpr std::size_t kChunk = 4096;
  unsigned char chunk[kChunk];
  const auto* expected = static_cast<const unsigned char*>(bytes);
  std::size_t compared = 0;
  bool same = true;
  while (same) {
    const std::size_t count = dos_read(chunk, 1, kChunk, file);
    if (count == 0) break;
    same = compared + count <= size && std::memcmp(chunk, expected + compared, count) == 0;
    compared += count;
  }
  dos_close(file);
  return same && compared == size;
}

// The process's umask, read without changing it (umask() would, for every thread, if
// only for a moment); the usual 022 where the system does not tell (the browser
// edition's, whose own umask() would deny everything).
mode_t current_umask() {
  constexpr mode_t kUsualMask = 022;
  std::FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return kUsualMask;
  unsigned mask = kUsualMask;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
  }
  std::fclose(status);
  return static_cast<mode_t>(mask) & 0777;
}

// Root's new file in a directory that another user owns is theirs, so that their own
// later saves may replace it.
void give_to_directory_owner(int fd, const SplitPath& parts) {
  struct stat directory;
  if (geteuid() != kRoot || stat(directory_of(parts).c_str(), &directory) != 0 || directory.st_uid == kRoot) return;
  fchown(fd, directory.st_uid, directory.st_gid);
}

// The replacement keeps the owner, group and permissions of the regular file it
// replaces, as far as this process may give them: root keeps a user's file theirs, a
// user can keep a group they belong to. Ownership goes first, as a change of it may
// clear mode bits. Nothing is taken from what is not a regular file.
int give_final_permissions(int fd, const struct stat& old_file, const SplitPath& parts, NewFileAccess access) {
  if (!S_ISREG(old_file.st_mode)) {
    give_to_directory_owner(fd, parts);
    const mode_t mode = access == NewFileAccess::kOwnerOnly ? kOwnerOnlyMode : kShareableMode & ~current_umask();
    return fchmod(fd, mode) == 0 ? 0 : errno;
  }
  if (fchown(fd, old_file.st_uid, old_file.st_gid) != 0 && errno == EPERM) {
    fchown(fd, static_cast<uid_t>(-1), old_file.st_gid);
  }
  return fchmod(fd, old_file.st_mode & 07777) == 0 ? 0 : errno;
}

// Fills the open temporary file, gives it its final permissions and makes its
// contents durable. 0 or an errno value.
int fill_temporary(int fd, const struct stat& old_file, const SplitPath& parts, NewFileAccess access,
                   const void* bytes, std::size_t size) {
  if (const int error = write_all(fd, static_cast<const unsigned char*>(bytes), size)) {
    return error;
  }
  if (const int error = give_final_permissions(fd, old_file, parts, access)) return error;
  return fsync(fd) == 0 ? 0 : errno;
}

// Makes the rename itself durable. The new file is in place by then, so a directory
// that cannot be synced is no reason to report the save as failed.
void sync_directory(const SplitPath& parts) {
  const int fd = open(directory_of(parts).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

volatile sig_atomic_t lock_wait_given_up = 0;

void give_up_lock_wait(int) { lock_wait_given_up = 1; }

// While a lock is awaited, an interrupt (Ctrl-C) or a termination signal ends the wait
// rather than the process, so that the caller can say what was not saved. A signal the
// process ignores stays ignored.
struct GiveUpOnSignals {
  struct sigaction previous[std::size(kGiveUpSignals)];
  GiveUpOnSignals() {
    lock_wait_given_up = 0;
    struct sigaction action {};
    action.sa_handler = give_up_lock_wait;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kGiveUpSignals); ++i) {
      sigaction(kGiveUpSignals[i], nullptr, &previous[i]);
      if (previous[i].sa_handler != SIG_IGN) sigaction(kGiveUpSignals[i], &action, nullptr);
    }
  }
  ~GiveUpOnSignals() {
    for (std::size_t i = 0; i < std::size(kGiveUpSignals); ++i) sigaction(kGiveUpSignals[i], &previous[i], nullptr);
  }
  GiveUpOnSignals(const GiveUpOnSignals&) = delete;
  GiveUpOnSignals& operator=(const GiveUpOnSignals&) = delete;
};

}  // namespace

int replace_file(const char* path, const void* bytes, std::size_t size, NewFileAccess access) {
  const std::string target = path;
  const SplitPath parts = split_path(target);
  const struct stat old_file = entry_at(target);
  if (S_ISREG(old_file.st_mode) && holds_already(target, bytes, size)) return 0;
  if (const int error = check_writable(target, old_file)) return error;
  remove_stale_temporaries(parts);
  std::string temporary;
  const int fd = create_temporary(parts, &temporary);
  if (fd < 0) return errno;

  int error = fill_temporary(fd, old_file, parts, access, bytes, size);
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    return error;
  }
  sync_directory(parts);
  return 0;
}

int lock_file_updates(const char* path) {
  const int fd = open(directory_of(split_path(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  GiveUpOnSignals give_up;
  for (int attempt = 0;; ++attempt) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    const int error = errno;
    if ((error != EWOULDBLOCK && error != EINTR) || lock_wait_given_up != 0) {
      close(fd);
      errno = lock_wait_given_up != 0 ? EINTR : error;
      return -1;
    }
    if (attempt == kLockPatience) std::fputs(kLockWaitMessage, stderr);
    nanosleep(&kLockRetryDelay, nullptr);
  }
}

bool same_update_lock(const char* path, const char* other_path) {
  struct stat one;
  struct stat other;
  return stat(directory_of(split_path(path)).c_str(), &one) == 0 &&
         stat(directory_of(split_path(other_path)).c_str(), &other) == 0 && one.st_dev == other.st_dev &&
         one.st_ino == other.st_ino;
}

void unlock_file_updates(int lock) {
  if (lock >= 0) close(lock);  // closing the only descriptor releases the lock
}
