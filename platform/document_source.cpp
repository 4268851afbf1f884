#include "platform/document_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/archive_module.h"
#include "platform/display.h"
#include "platform/dos_file.h"
#include "platform/platform.h"
#include "platform/program_module.h"

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
constexpr const char* kDefaultTemporaryDirectory = "/tmp";
constexpr int kTemporaryFileMode = 0600;
constexpr const char* kTerminalDevice = "/dev/tty";
constexpr const char* kNoInput = "/dev/null";
// A wait for the spool looks at the quit flag this often.
constexpr auto kQuitCheck = std::chrono::milliseconds(50);

// A compression known by the magic bytes it begins with, and libarchive's filter for it.
struct Compression {
  const char* magic;
  std::size_t length;
  ArchiveFilter filter;
};

constexpr Compression kCompressions[] = {
    {"\x1F\x8B", 2, ArchiveFilter::kGzip},
    {"BZh", 3, ArchiveFilter::kBzip2},
    {"\xFD" "7zXZ\0", 6, ArchiveFilter::kXz},
    {"\x28\xB5\x2F\xFD", 4, ArchiveFilter::kZstd},
};
constexpr std::size_t kLongestMagic = 6;

// The spool's thread writes, the page loop reads: length and complete are published
// after the bytes and the problem they stand for.
struct Spool {
  const ArchiveModule* archive = nullptr;
  int input = -1;   // what is read: the pipe, or the compressed file
  int output = -1;  // the unlinked temporary file, written with pwrite only
  int stop[2] = {-1, -1};
  // The first bytes, which tell the compression; libarchive is handed them first.
  uint8_t prefix[kLongestMagic];
  std::size_t prefix_length = 0;
  bool prefix_handed = false;
  int64_t input_bytes = 0;  // read by the spool's thread alone
  std::atomic<int64_t> length{0};
  std::atomic<bool> complete{false};
  std::string problem;
  std::string stopped_because;  // why it took no more, by the spool's thread
  std::mutex mutex;
  std::condition_variable grown;
  std::thread thread;
  uint8_t input_block[kBlockSize];
};

struct Source {
  Spool* spool = nullptr;
  DosFile* original = nullptr;  // a compressed file the spool reads
  bool pipe = false;
  bool compressed = false;
  bool spooled = false;
  int64_t file_size = -1;
  std::string canonical_path;
  std::string open_failure;
  // The spool's, kept once it is stopped.
  std::string problem;
  int64_t spooled_length = 0;
};

Source source;
ProgramModule archive_file = {kArchiveModuleFile, kArchiveModuleEntry};

const ArchiveModule* archive_module() {
  void* entry = program_module_entry(&archive_file);
  return entry != nullptr ? reinterpret_cast<ArchiveModuleEntry>(entry)() : nullptr;
}

void close_descriptor(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// The compression whose magic the head begins with, or null.
const Compression* compression_of(const uint8_t* head, std::size_t length) {
  for (const Compression& compression : kCompressions) {
    if (length >= compression.length && std::memcmp(head, compression.magic, compression.length) == 0) {
      return &compression;
    }
  }
  return nullptr;
}

// Whether more bytes could still make the head some compression's magic.
bool could_become_magic(const uint8_t* head, std::size_t length) {
  for (const Compression& compression : kCompressions) {
    if (length < compression.length && std::memcmp(head, compression.magic, length) == 0) return true;
  }
  return false;
}

// Reads the first bytes of a file that can seek, leaving its position at 0.
bool file_is_compressed(int fd) {
  uint8_t head[kLongestMagic];
  const ssize_t got = pread(fd, head, sizeof head, 0);
  return got > 0 && compression_of(head, static_cast<std::size_t>(got)) != nullptr;
}

std::string canonical_path_of(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  const ssize_t length = readlink(link, path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// An unlinked file in $TMPDIR (else /tmp): O_TMPFILE where the file system has it,
// else a named file removed at once.
int open_temporary_file() {
  const char* directory = std::getenv("TMPDIR");
  if (directory == nullptr || directory[0] == '\0') directory = kDefaultTemporaryDirectory;
  const int fd = open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, kTemporaryFileMode);
  if (fd >= 0) return fd;
  std::string name = std::string(directory) + "/hanread-spool-XXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) unlink(name.c_str());
  return named;
}

// Blocks on the input until it has bytes, ends, or the spool is told to stop (which
// reads as the end). The bytes read, 0 at the end, -1 on an error.
ssize_t read_some(Spool* spool, uint8_t* bytes, std::size_t count) {
  pollfd waits[2] = {{spool->input, POLLIN, 0}, {spool->stop[0], POLLIN, 0}};
  for (;;) {
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (waits[1].revents != 0) return 0;
    const ssize_t got = read(spool->input, bytes, count);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got > 0) spool->input_bytes += got;
    return got;
  }
}

// The first bytes, read only until they tell whether a compression's magic begins
// them, so that a slow writer's first line is not held back for more.
const Compression* read_prefix(Spool* spool) {
  while (spool->prefix_length < kLongestMagic && compression_of(spool->prefix, spool->prefix_length) == nullptr &&
         could_become_magic(spool->prefix, spool->prefix_length)) {
    const ssize_t got =
        read_some(spool, spool->prefix + spool->prefix_length, kLongestMagic - spool->prefix_length);
    if (got <= 0) break;
    spool->prefix_length += static_cast<std::size_t>(got);
  }
  return compression_of(spool->prefix, spool->prefix_length);
}

// libarchive's input: the prefix, then the input as it comes.
ssize_t spool_read(void* data, const void** bytes) {
  Spool* spool = static_cast<Spool*>(data);
  if (!spool->prefix_handed) {
    spool->prefix_handed = true;
    *bytes = spool->prefix;
    if (spool->prefix_length > 0) return static_cast<ssize_t>(spool->prefix_length);
  }
  *bytes = spool->input_block;
  return read_some(spool, spool->input_block, sizeof spool->input_block);
}

void publish(Spool* spool, int64_t length) {
  {
    const std::lock_guard<std::mutex> lock(spool->mutex);
    spool->length.store(length, std::memory_order_release);
  }
  spool->grown.notify_all();
}

void finish(Spool* spool, std::string problem) {
  {
    const std::lock_guard<std::mutex> lock(spool->mutex);
    spool->problem = std::move(problem);
    spool->complete.store(true, std::memory_order_release);
  }
  spool->grown.notify_all();
}

bool write_all_at(int fd, const uint8_t* bytes, std::size_t count, int64_t offset) {
  while (count > 0) {
    const ssize_t written = pwrite(fd, bytes, count, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

std::string damaged(int64_t length, const char* why) {
  return "the data is damaged after " + std::to_string(length) + " bytes (" + why + "); what came before it is shown";
}

// libarchive's output, up to the size limit.
bool spool_take(void* data, const void* bytes, std::size_t count) {
  Spool* spool = static_cast<Spool*>(data);
  const int64_t length = spool->length.load(std::memory_order_relaxed);
  const int64_t room = kLargestSpoolSize - length;
  const auto kept = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(count), room));
  if (!write_all_at(spool->output, static_cast<const uint8_t*>(bytes), kept, length)) {
    spool->stopped_because = std::string("the temporary file cannot take more: ") + std::strerror(errno);
    return false;
  }
  publish(spool, length + static_cast<int64_t>(kept));
  if (static_cast<int64_t>(count) > room) {
    spool->stopped_because = "it grew past 2 GiB, where it stops";
    return false;
  }
  return true;
}

// Plain bytes pass libarchive's raw format unfiltered; compressed ones through the one
// filter their magic names.
void run_spool(Spool* spool) {
  const Compression* compression = read_prefix(spool);
  const ArchiveStream stream = {spool, spool_read, spool_take};
  char why[kModuleFailureSize];
  const ArchiveEnd end =
      spool->archive->copy(&stream, compression != nullptr ? compression->filter : ArchiveFilter::kNone, why, sizeof why);
  std::string problem;
  if (end == ArchiveEnd::kStopped) problem = spool->stopped_because;
  // Nothing at all is no damage: an empty pipe is an empty document.
  if (end == ArchiveEnd::kDamaged && spool->input_bytes > 0) problem = damaged(spool->length.load(), why);
  close_descriptor(&spool->input);
  finish(spool, std::move(problem));
}

// A spool that could not start: everything it opened is closed.
DosFile* give_up_spool(Spool* spool, const std::string& why) {
  source.open_failure = why;
  for (int* fd : {&spool->input, &spool->output, &spool->stop[0], &spool->stop[1]}) close_descriptor(fd);
  delete spool;
  return nullptr;
}

// Starts the spool that reads input (which it then owns); the document reads the
// temporary file through the returned stream.
DosFile* start_spool(int input) {
  Spool* spool = new Spool;
  spool->input = input;
  spool->archive = archive_module();
  if (spool->archive == nullptr) {
    return give_up_spool(spool, std::string("cannot load the decompressor: ") + archive_file.failure);
  }
  spool->output = open_temporary_file();
  if (spool->output < 0 || pipe2(spool->stop, O_CLOEXEC) != 0) {
    return give_up_spool(spool, std::string("no temporary file to spool it in: ") + std::strerror(errno));
  }
  DosFile* reader = dos_from_descriptor(fcntl(spool->output, F_DUPFD_CLOEXEC, 0));
  if (reader == nullptr) return give_up_spool(spool, std::strerror(errno));
  spool->thread = std::thread(run_spool, spool);
  source.spool = spool;
  source.spooled = true;
  return reader;
}

void stop_spool(Spool* spool) {
  const char stop = 1;
  const bool was_complete = spool->complete.load();
  [[maybe_unused]] const ssize_t written = write(spool->stop[1], &stop, 1);
  spool->thread.join();
  // Stopped before its end, it is cut short by the user, not damaged.
  source.problem = was_complete ? spool->problem : "";
  source.spooled_length = spool->length.load();
  close_descriptor(&spool->output);
  close_descriptor(&spool->stop[0]);
  close_descriptor(&spool->stop[1]);
  delete spool;
}

// Standard input is the document now: the terminal display reads its keys from the
// terminal itself, any other display from nothing but a key script.
void give_keys_their_own_input() {
  const bool terminal = display_backend() == terminal_display_backend();
  int keys = terminal ? open(kTerminalDevice, O_RDWR | O_CLOEXEC) : -1;
  if (keys < 0) keys = open(kNoInput, O_RDONLY | O_CLOEXEC);
  if (keys < 0) return;
  dup2(keys, STDIN_FILENO);
  close(keys);
}

DosFile* open_standard_input() {
  const int input = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  give_keys_their_own_input();
  struct stat info {};
  if (input < 0 || fstat(input, &info) != 0) {
    source.open_failure = std::strerror(errno);
    if (input >= 0) close(input);
    return nullptr;
  }
  source.pipe = true;
  if (S_ISREG(info.st_mode) && !file_is_compressed(input)) {
    source.file_size = info.st_size;
    return dos_from_descriptor(input);
  }
  source.compressed = S_ISREG(info.st_mode);
  return start_spool(input);
}

DosFile* open_named(const char* name) {
  DosFile* file = dos_open(name, DosOpenMode::kReadBinary);
  if (file == nullptr) {
    source.open_failure = dos_open_failure();
    return nullptr;
  }
  const int fd = dos_descriptor(file);
  source.canonical_path = canonical_path_of(fd);
  struct stat info {};
  fstat(fd, &info);
  source.file_size = info.st_size;
  if (!file_is_compressed(fd)) return file;
  source.compressed = true;
  const int input = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DosFile* spooled = input >= 0 ? start_spool(input) : nullptr;
  if (spooled == nullptr) {
    dos_close(file);
    return nullptr;
  }
  source.original = file;
  return spooled;
}

}  // namespace

bool source_standard_input_is_pipe() {
  struct stat info {};
  return fstat(STDIN_FILENO, &info) == 0 && S_ISFIFO(info.st_mode);
}

DosFile* source_open(const char* name) {
  source = Source{};
  return name == nullptr ? open_standard_input() : open_named(name);
}

const char* source_open_failure() { return source.open_failure.c_str(); }

// What the document was stays known for the report after it.
void source_close(DosFile* file) {
  if (source.spool != nullptr) {
    stop_spool(source.spool);
    source.spool = nullptr;
  }
  if (source.original != nullptr) dos_close(source.original);
  source.original = nullptr;
  if (file != nullptr) dos_close(file);
}

bool source_is_pipe() { return source.pipe; }

bool source_is_compressed() { return source.compressed; }

const char* source_canonical_path() { return source.canonical_path.c_str(); }

int64_t source_file_size() { return source.pipe ? -1 : source.file_size; }

bool source_is_spooled() { return source.spooled; }

int64_t source_length() {
  if (source.spool != nullptr) return source.spool->length.load(std::memory_order_acquire);
  return source.spooled ? source.spooled_length : source.file_size;
}

bool source_complete() {
  return source.spool == nullptr || source.spool->complete.load(std::memory_order_acquire);
}

int64_t source_wait(int64_t length, int timeout_ms) {
  Spool* spool = source.spool;
  if (spool == nullptr) return source_length();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::unique_lock<std::mutex> lock(spool->mutex);
  const auto done = [spool, length] {
    return spool->complete.load(std::memory_order_acquire) || spool->length.load(std::memory_order_acquire) >= length;
  };
  while (!done() && !platform_quit_requested()) {
    const auto now = std::chrono::steady_clock::now();
    if (timeout_ms >= 0 && now >= deadline) break;
    const auto until = timeout_ms >= 0 ? std::min(deadline, now + kQuitCheck) : now + kQuitCheck;
    spool->grown.wait_until(lock, until);
  }
  return spool->length.load(std::memory_order_acquire);
}

const char* source_problem() {
  if (!source_complete()) return nullptr;
  const std::string& problem = source.spool != nullptr ? source.spool->problem : source.problem;
  return problem.empty() ? nullptr : problem.c_str();
}
