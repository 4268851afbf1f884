// What a quit costs in saving bookmark.hrb: a run that leaves the document on another
// page than the file holds (every byte written, flushed to the disk and renamed), and
// one that leaves it where it was (the same bytes: nothing written). Run in a directory
// on the disk ($TMPDIR, else /tmp), not in memory, since the flush is the cost.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bookmark/bench_directory.h"
#include "bookmark/bookmark.h"
#include "support/data_path.h"

namespace {

constexpr int32_t kDocumentSize = 100000;
constexpr int32_t kPage = 4000;

// A program directory of its own, holding only bookmark.hrb, removed afterwards.
struct ProgramDirectory : BenchDirectory {
  ProgramDirectory() {
    program_path_parts = PathParts{};
    split_program_path(&program_path_parts, (path + "/hanread").c_str());
    recent_list = new RecentList{};
  }
  ~ProgramDirectory() {
    delete recent_list;
    recent_list = nullptr;
  }
};

// One quit after the document was opened: the page shown last, then the save.
void quit_at(benchmark::State& state, bool page_changes) {
  ProgramDirectory directory;
  int32_t start = 0;
  bookmark_lookup("NOVEL.TXT", kDocumentSize, &start);
  int32_t page = kPage;
  for (auto _ : state) {
    if (page_changes) page = page == kPage ? 2 * kPage : kPage;
    bookmark_record_position(page);
    if (bookmark_save() != 0) state.SkipWithError("the save failed");
  }
}

void BM_QuitOnAnotherPage(benchmark::State& state) { quit_at(state, true); }
void BM_QuitOnTheSamePage(benchmark::State& state) { quit_at(state, false); }

BENCHMARK(BM_QuitOnAnotherPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuitOnTheSamePage)->Unit(benchmark::kMicrosecond);

}  // namespace
