// The archive module: libarchive's raw reading, for the spool of platform/document_source.cpp.
#include <archive.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/archive_module.h"

namespace {

// Only the one filter the magic names, so that no other filter's bid waits for bytes a
// slow writer has not sent yet.
void support_filter(struct archive* archive, ArchiveFilter filter) {
  switch (filter) {
    case ArchiveFilter::kNone:
      break;
    case ArchiveFilter::kGzip:
      archive_read_support_filter_gzip(archive);
      break;
    case ArchiveFilter::kBzip2:
      archive_read_support_filter_bzip2(archive);
      break;
    case ArchiveFilter::kXz:
      archive_read_support_filter_xz(archive);
      break;
    case ArchiveFilter::kZstd:
      archive_read_support_filter_zstd(archive);
      break;
  }
}

la_ssize_t read_input(struct archive* archive, void* data, const void** buffer) {
  const auto* stream = static_cast<const ArchiveStream*>(data);
  const ssize_t got = stream->read(stream->spool, buffer);
  if (got < 0) archive_set_error(archive, errno, "%s", std::strerror(errno));
  return got;
}

ArchiveEnd damaged(struct archive* archive, char* why, std::size_t why_size) {
  const char* reason = archive_error_string(archive);
  std::snprintf(why, why_size, "%s", reason != nullptr ? reason : "unknown error");
  return ArchiveEnd::kDamaged;
}

// Block by block as they come, not a buffer filled whole: a slow writer's bytes show as
// soon as they arrive.
ArchiveEnd copy_blocks(struct archive* archive, const ArchiveStream* stream, char* why, std::size_t why_size) {
  struct archive_entry* entry = nullptr;
  const int header = archive_read_next_header(archive, &entry);
  if (header == ARCHIVE_EOF) return ArchiveEnd::kWhole;
  if (header < ARCHIVE_WARN) return damaged(archive, why, why_size);
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int result = archive_read_data_block(archive, &block, &size, &offset);
    if (result == ARCHIVE_EOF) return ArchiveEnd::kWhole;
    if (result < ARCHIVE_WARN) return damaged(archive, why, why_size);
    if (!stream->take(stream->spool, block, size)) return ArchiveEnd::kStopped;
  }
}

ArchiveEnd copy(const ArchiveStream* stream, ArchiveFilter filter, char* why, std::size_t why_size) {
  struct archive* archive = archive_read_new();
  support_filter(archive, filter);
  archive_read_support_format_raw(archive);
  const ArchiveEnd end =
      archive_read_open(archive, const_cast<ArchiveStream*>(stream), nullptr, read_input, nullptr) == ARCHIVE_OK
          ? copy_blocks(archive, stream, why, why_size)
          : damaged(archive, why, why_size);
  archive_read_free(archive);
  return end;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const ArchiveModule* hanread_archive_module() {
  static const ArchiveModule kModule = {copy};
  return &kModule;
}
