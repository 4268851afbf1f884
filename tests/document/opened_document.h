// A document file written to a temporary path and opened for the document layer, as
// the program opens the file named on its command line.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "document/document.h"
#include "platform/dos_file.h"

namespace hanread_test {

class OpenedDocument {
 public:
  ~OpenedDocument() { close(); }

  SourceEncoding open(const std::string& bytes, DocumentEncoding setting) {
    return open_ending_with(bytes, static_cast<int32_t>(bytes.size()), setting);
  }

  // A file of size bytes, holes of zeros before the tail that ends it, so that a file
  // of 2 GiB costs no disk.
  SourceEncoding open_ending_with(const std::string& tail, int32_t size, DocumentEncoding setting) {
    close();
    path_ = std::filesystem::temp_directory_path() / ("hanread-document-" + std::to_string(getpid()) + ".txt");
    std::FILE* out = std::fopen(path_.c_str(), "wb");
    std::fseek(out, static_cast<long>(size) - static_cast<long>(tail.size()), SEEK_SET);
    std::fwrite(tail.data(), 1, tail.size(), out);
    std::fclose(out);
    size_ = size;
    file_ = dos_open(path_.c_str(), DosOpenMode::kReadBinary);
    return document_open(file_, size_, setting);
  }

  void close() {
    if (file_ == nullptr) return;
    document_close();
    dos_close(file_);
    file_ = nullptr;
    std::filesystem::remove(path_);
  }

  int32_t size() const { return size_; }

 private:
  std::filesystem::path path_;
  DosFile* file_ = nullptr;
  int32_t size_ = 0;
};

}  // namespace hanread_test
