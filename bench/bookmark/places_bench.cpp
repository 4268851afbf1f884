// The place of each file with a full store of 1,000 documents: finding one (the oldest,
// at the end, the longest search) and saving one (put in front, the store written,
// flushed and renamed). Run on the disk ($TMPDIR, else /tmp).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench/bookmark/bench_directory.h"
#include "bookmark/places.h"

namespace {

constexpr int64_t kDocumentSize = 100000;

struct FullStore {
  FullStore() : path(directory.path + "/places") {
    std::ofstream out(path, std::ios::binary);
    out << "hanread-places 1\n";
    for (int n = 0; n < kPlacesKept; ++n) {
      out << kDocumentSize << '\t' << n * 10 << '\t' << document(n) << '\n';
    }
  }
  // Paths of the length a home directory's documents have.
  static std::string document(int n) { return "/home/reader/documents/novels/chapter-" + std::to_string(n) + ".txt"; }
  BenchDirectory directory;
  std::string path;
};

void BM_PlaceLookupInAThousand(benchmark::State& state) {
  const FullStore store;
  const std::string oldest = FullStore::document(kPlacesKept - 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(places_lookup(store.path.c_str(), oldest.c_str(), kDocumentSize));
  }
}

void BM_PlaceSaveInAThousand(benchmark::State& state) {
  const FullStore store;
  const std::string document = FullStore::document(kPlacesKept / 2);
  int32_t position = 0;
  for (auto _ : state) {
    position = position == 0 ? 10 : 0;  // a new page each time, so the store changes
    if (places_save(store.path.c_str(), document.c_str(), kDocumentSize, position) != 0) {
      state.SkipWithError("the save failed");
    }
  }
}

BENCHMARK(BM_PlaceLookupInAThousand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaceSaveInAThousand)->Unit(benchmark::kMicrosecond);

}  // namespace
