// A search with no match through a 1 GB document held in the page cache, beside
// `grep -c -F` with the query's bytes on the very same file, run in the same process
// (posix_spawn) so that both see the same machine at the same time. The document is
// random Korean prose: Hangul, Hanja, ASCII words, punctuation and line breaks, from
// which the queries' own characters are left out, so that no search stops early. Its
// UTF-8 form is the same text converted. HANREAD_SEARCH_BENCH_MB sets the size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "font/hanja.h"
#include "platform/dos_file.h"
#include "search/search.h"
#include "tests/common/program_run.h"

extern char** environ;

namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr int kChunks = 16;

// Queries, with what the text leaves out for each to find nothing.
struct BenchQuery {
  const char* name;
  const char* utf8;
};
// 뽀 reads no Hanja; 대한 read many; ㅃ and ㅉ begin what the text leaves out. The
// last two begin with a word the text is full of: before 뽀, and before a '?' (which
// also stands for every character KS X 1001 lacks, so that in UTF-8 only the word can
// be looked for).
constexpr BenchQuery kQueries[] = {
    {"plain_korean", "\xEB\xBD\x80\xEB\xBD\x80"},
    {"plain_ascii", "XYZZY"},
    {"fold_lower_ascii", "xyzzy"},
    {"fold_hanja_reading", "\xEB\x8C\x80\xED\x95\x9C"},
    {"fold_initials", "\xE3\x85\x83\xE3\x85\x89"},
    {"word_then_korean", "korea\xEB\xBD\x80"},
    {"word_then_unknown", "debian?"},
};

bool left_out(uint8_t lead, uint8_t trail) {
  static const std::u32string kAvoided = U"대한";
  static bool made = false;
  static bool avoided[128 * 128];
  if (!made) {
    const iconv_t decoder = iconv_open("UTF-32LE", "EUC-KR");
    for (int l = 0xB0; l <= 0xC8; ++l) {
      for (int t = 0xA1; t <= 0xFE; ++t) {
        char code[2] = {static_cast<char>(l), static_cast<char>(t)};
        char32_t c = 0;
        char* in = code;
        char* out = reinterpret_cast<char*>(&c);
        std::size_t in_left = 2, out_left = 4;
        iconv(decoder, &in, &in_left, &out, &out_left);
        const bool tense = c >= 0xAC00 && ((c - 0xAC00) / 588 == 8 || (c - 0xAC00) / 588 == 13);  // ㅃ ㅉ
        avoided[(l & 0x7F) << 7 | (t & 0x7F)] = tense || kAvoided.find(c) != std::u32string::npos;
      }
    }
    iconv_close(decoder);
    made = true;
  }
  const int16_t hanja = hanja_index(lead, trail);
  if (hanja >= 0) {
    const uint16_t reading = hanja_reading(hanja);
    return left_out(static_cast<uint8_t>(reading >> 8), static_cast<uint8_t>(reading));
  }
  return avoided[(lead & 0x7F) << 7 | (trail & 0x7F)];
}

void append_code(std::mt19937& rng, int first_lead, int last_lead, std::string* text) {
  for (;;) {
    const auto lead = static_cast<uint8_t>(std::uniform_int_distribution<int>(first_lead, last_lead)(rng));
    const auto trail = static_cast<uint8_t>(std::uniform_int_distribution<int>(0xA1, 0xFE)(rng));
    if (left_out(lead, trail)) continue;
    text->push_back(static_cast<char>(lead));
    text->push_back(static_cast<char>(trail));
    return;
  }
}

std::string random_chunk(uint32_t seed) {
  static const char* const kWords[] = {"debian", "linux", "page", "text", "hanread", "korea", "1997", "3"};
  std::mt19937 rng(seed);
  std::string text;
  while (static_cast<int64_t>(text.size()) < kMiB) {
    const int word = std::uniform_int_distribution<int>(0, 99)(rng);
    if (word < 70) {
      for (int n = std::uniform_int_distribution<int>(1, 4)(rng); n > 0; --n) append_code(rng, 0xB0, 0xC8, &text);
    } else if (word < 80) {
      append_code(rng, 0xCA, 0xFD, &text);
    } else if (word < 90) {
      text += kWords[word % 8];
    } else if (word < 95) {
      text += "\xA1\xA4";  // a middle dot
    } else {
      text += "\r\n";
    }
    text += ' ';
  }
  text.resize(static_cast<std::size_t>(kMiB));
  // Never end a chunk on half of a two-byte code.
  std::size_t last = text.size() - 1;
  while (last > 0 && static_cast<uint8_t>(text[last]) >= 0x80) --last;
  for (std::size_t i = last + 1; i < text.size(); ++i) text[i] = ' ';
  return text;
}

std::string utf8_of(const std::string& euc_kr) {
  const iconv_t converter = iconv_open("UTF-8", "EUC-KR");
  std::string out(euc_kr.size() * 2, '\0');
  char* in = const_cast<char*>(euc_kr.data());
  char* o = out.data();
  std::size_t in_left = euc_kr.size(), out_left = out.size();
  iconv(converter, &in, &in_left, &o, &out_left);
  iconv_close(converter);
  out.resize(out.size() - out_left);
  return out;
}

int64_t document_megabytes() {
  const char* setting = std::getenv("HANREAD_SEARCH_BENCH_MB");
  return setting != nullptr ? std::atoll(setting) : 1000;
}

// The document, written once and kept for later runs of the same size.
std::string document_path(bool utf8) {
  const int64_t megabytes = document_megabytes();
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("hanread-search-bench-" + std::to_string(megabytes) + (utf8 ? "-utf8" : "-euckr") + ".txt"))
                               .string();
  if (std::filesystem::exists(path)) return path;
  std::vector<std::string> chunks;
  for (int c = 0; c < kChunks; ++c) chunks.push_back(random_chunk(static_cast<uint32_t>(c + 1)));
  std::FILE* out = std::fopen((path + ".part").c_str(), "wb");
  for (int64_t m = 0; m < megabytes; ++m) {
    const std::string& chunk = chunks[static_cast<std::size_t>(m % kChunks)];
    const std::string bytes = utf8 ? utf8_of(chunk) : chunk;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
  }
  std::fclose(out);
  std::filesystem::rename(path + ".part", path);
  return path;
}

std::string euc_kr_of(const char* utf8) {
  const iconv_t converter = iconv_open("EUC-KR", "UTF-8");
  char buffer[256];
  char* in = const_cast<char*>(utf8);
  char* out = buffer;
  std::size_t in_left = std::strlen(utf8), out_left = sizeof buffer;
  iconv(converter, &in, &in_left, &out, &out_left);
  iconv_close(converter);
  return std::string(buffer, out);
}

void run_grep(const std::string& pattern, const std::string& path) {
  const char* argv[] = {"grep", "-c", "-F", "-e", pattern.c_str(), path.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> environment = {const_cast<char*>("LC_ALL=C"), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "grep", &actions, nullptr, const_cast<char**>(argv), environment.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
}

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_Grep(benchmark::State& state, const BenchQuery& query, bool utf8) {
  const std::string path = document_path(utf8);
  const std::string pattern = utf8 ? std::string(query.utf8) : euc_kr_of(query.utf8);
  run_grep(pattern, path);  // into the page cache
  for (auto _ : state) run_grep(pattern, path);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_Search(benchmark::State& state, const BenchQuery& query, bool utf8) {
  const std::string path = document_path(utf8);
  const auto size = static_cast<int32_t>(std::filesystem::file_size(path));
  DosFile* file = dos_open(path.c_str(), DosOpenMode::kReadBinary);
  document_open(file, size, utf8 ? DocumentEncoding::kUtf8 : DocumentEncoding::kEucKr);
  search_set_query(query.utf8);
  state.counters["folds"] = query_folds(search_query()) ? 1 : 0;
  if (search_forward(0, size, nullptr) != kSearchNotFound) state.SkipWithError("the query is found");
  for (auto _ : state) benchmark::DoNotOptimize(search_forward(0, size, nullptr));
  state.SetBytesProcessed(state.iterations() * int64_t{size});
  state.counters["peak_KiB"] = static_cast<double>(peak_kib());
  document_close();
  dos_close(file);
}

// The high-water mark of a running process's resident memory, in KiB.
long peak_rss_kib(pid_t pid) {
  const std::string status = hanread_test::read_file("/proc/" + std::to_string(pid) + "/status");
  const std::size_t field = status.find("VmHWM:");
  return field == std::string::npos ? 0 : std::strtol(status.c_str() + field + std::strlen("VmHWM:"), nullptr, 10);
}

// The program's peak memory once it has searched the whole document for nothing:
// headless, its keys on standard input, read when it waits for the key after Enter.
// Argument: the document's size in MB (its first MB, or all of it).
void BM_ProgramPeakMemory(benchmark::State& state, bool utf8) {
  const std::string whole = document_path(utf8);
  hanread_test::ProgramDir program("hanread");
  const std::string path = program.path + "/doc.txt";
  if (state.range(0) == 1) {
    std::string head(static_cast<std::size_t>(kMiB), '\0');
    std::FILE* in = std::fopen(whole.c_str(), "rb");
    head.resize(std::fread(head.data(), 1, head.size(), in));
    std::fclose(in);
    hanread_test::write_file(path, head);
  } else {
    std::filesystem::create_symlink(whole, path);
  }
  hanread_test::TempDir shots;
  const hanread_test::RunOptions options{
      .args = {"doc.txt"},
      .env = {{"HANREAD_KEYMAP", "extended"}, {"HANREAD_SNAPSHOTS", shots.path}},
      .working_dir = program.path};
  constexpr const char* kKeys = "/ x y z z y enter ";
  constexpr int kKeyReadAfterSearch = 8;
  long peak_kib = 0;
  for (auto _ : state) {
    for (const auto& shot : std::filesystem::directory_iterator(shots.path)) std::filesystem::remove(shot);
    hanread_test::RunningProgram running{};
    hanread_test::start_program(program.program_path(), options, &running);
    if (write(running.input_fd, kKeys, std::strlen(kKeys)) < 0) state.SkipWithError("no standard input");
    char shot[16];
    std::snprintf(shot, sizeof shot, "/%04d.cga", kKeyReadAfterSearch);
    const bool searched = hanread_test::wait_for_file(shots.path + shot);
    peak_kib = peak_rss_kib(running.pid);
    if (write(running.input_fd, "esc ", 4) < 0) state.SkipWithError("no standard input");
    const hanread_test::RunResult run = hanread_test::finish_program(&running);
    if (!searched || run.status != 0) state.SkipWithError(("the program did not search: " + run.err).c_str());
  }
  state.counters["peak_rss_kib"] = static_cast<double>(peak_kib);
}

void register_all() {
  for (bool utf8 : {false, true}) {
    const std::string encoding = utf8 ? "utf8" : "euckr";
    for (const BenchQuery& query : kQueries) {
      if (!utf8 || query.name == kQueries[0].name || query.name == kQueries[3].name) {
        benchmark::RegisterBenchmark(("grep_F/" + encoding + "/" + query.name).c_str(), BM_Grep, query, utf8)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
      }
      benchmark::RegisterBenchmark(("search/" + encoding + "/" + query.name).c_str(), BM_Search, query, utf8)
          ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(utf8 ? 2 : 5);
    }
    benchmark::RegisterBenchmark(("program_peak_memory/" + encoding).c_str(), BM_ProgramPeakMemory, utf8)
        ->Arg(1)->Arg(document_megabytes())->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
}

const int registered = (register_all(), 0);

}  // namespace
