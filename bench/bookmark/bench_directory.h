// A fresh directory on the disk for a benchmark that writes files: under $TMPDIR, else
// /tmp, where a flush costs what it costs a user (not in memory).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

struct BenchDirectory {
  BenchDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/hanread-bench-XXXXXX";
    path = mkdtemp(pattern.data()) != nullptr ? pattern : "";
  }
  ~BenchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  BenchDirectory(const BenchDirectory&) = delete;
  BenchDirectory& operator=(const BenchDirectory&) = delete;
  std::string path;
};
