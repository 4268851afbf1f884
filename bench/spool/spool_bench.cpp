// Documents that arrive through a pipe, compressed, measured on the real program
// (HANREAD_VIDEO=none): how soon the first page shows once the first 64 KiB have come,
// how fast the whole is spooled beside zcat decompressing the same file to /dev/null,
// and the peak memory of paging a 1 GB document from standard input beside paging the
// same file directly.
//   spool_bench --benchmark_filter=FirstPage
//   spool_bench --benchmark_filter=WholeSpool       (0: zcat > /dev/null, 1: hanread - < file, 2: cat file | hanread -)
//   spool_bench --benchmark_filter='PeakMemory/0'   and   --benchmark_filter='PeakMemory/1'   (one process each)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/common/program_run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t kMegabyte = 1000 * 1000;
constexpr std::size_t kFirstBytes = 64 * 1024;
constexpr const char* kFaq = "/usr/share/doc/debian/FAQ/debian-faq.ko.txt.gz";

std::string work_path(const std::string& name) {
  static const std::string directory = [] {
    const std::string made = "/tmp/hanread-spool-bench-" + std::to_string(getpid());
    fs::create_directories(made);
    std::atexit([] { fs::remove_all("/tmp/hanread-spool-bench-" + std::to_string(getpid())); });
    return made;
  }();
  return directory + "/" + name;
}

int run_shell(const std::string& command) { return std::system(command.c_str()); }

// The Korean Debian FAQ (UTF-8) over and over to the given size, and its gzip.
std::string text_of_size(int64_t bytes) {
  const std::string path = work_path("document-" + std::to_string(bytes) + ".txt");
  if (fs::exists(path)) return path;
  run_shell("gzip -dc " + std::string(kFaq) + " > " + path + ".one");
  const std::string one = hanread_test::read_file(path + ".one");
  std::FILE* out = std::fopen(path.c_str(), "wb");
  for (int64_t left = bytes; left > 0 && !one.empty(); left -= static_cast<int64_t>(one.size())) {
    std::fwrite(one.data(), 1, static_cast<std::size_t>(std::min<int64_t>(left, static_cast<int64_t>(one.size()))), out);
  }
  std::fclose(out);
  return path;
}

std::string gzipped_of_size(int64_t bytes) {
  const std::string path = text_of_size(bytes) + ".gz";
  if (!fs::exists(path)) run_shell("gzip -c " + text_of_size(bytes) + " > " + path);
  return path;
}

hanread_test::ProgramDir& program_dir() {
  static hanread_test::ProgramDir dir("hanread");
  return dir;
}

std::string headless(const std::string& keys) {
  return "env -i PATH=/usr/bin:/bin HANREAD_VIDEO=none HANREAD_KEYMAP=extended XDG_CONFIG_HOME=/nonexistent "
         "HANREAD_KEYS='" + keys + "' " + program_dir().program_path();
}

// From the moment the first 64 KiB of a 100 MB gzip reach the pipe (the program has
// started and waits for them) to the first page's snapshot; the writer goes on with
// the rest at the pipe's pace.
void BM_FirstPageAfterTheFirst64KiB(benchmark::State& state) {
  if (!fs::exists(kFaq)) {
    state.SkipWithError("debian-faq-ko is not installed");
    return;
  }
  const std::string bytes = hanread_test::read_file(gzipped_of_size(100 * kMegabyte));
  for (auto _ : state) {
    hanread_test::TempDir shots;
    hanread_test::RunningProgram running;
    hanread_test::start_program(program_dir().program_path(),
                                {.args = {"-"}, .env = {{"HANREAD_KEYS", "esc"}, {"HANREAD_SNAPSHOTS", shots.path}}},
                                &running);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    std::thread writer([&running, &bytes] {
      for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t size = at == 0 ? kFirstBytes : std::min<std::size_t>(kFirstBytes, bytes.size() - at);
        const ssize_t written = write(running.input_fd, bytes.data() + at, size);
        if (written <= 0) return;
        at += static_cast<std::size_t>(written);
      }
    });
    const std::string first = hanread_test::snapshot_path(shots.path, 1);
    while (!fs::exists(first)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto shown = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    writer.join();
    hanread_test::finish_program(&running);
  }
  state.SetLabel("100 MB gzip through a pipe");
}
BENCHMARK(BM_FirstPageAfterTheFirst64KiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The whole 100 MB decompressed: zcat to /dev/null (0), the program spooling it from
// standard input redirected from the file (1) and through a pipe from cat (2), End
// waiting for the end; side by side, each through the same shell.
void BM_WholeSpool(benchmark::State& state) {
  if (!fs::exists(kFaq)) {
    state.SkipWithError("debian-faq-ko is not installed");
    return;
  }
  const std::string gzip = gzipped_of_size(100 * kMegabyte);
  const char* labels[] = {"zcat > /dev/null", "hanread - < file.gz, End", "cat file.gz | hanread -, End"};
  const std::string commands[] = {
      "zcat " + gzip + " > /dev/null",
      headless("end") + " - < " + gzip + " > /dev/null",
      "cat " + gzip + " | " + headless("end") + " - > /dev/null",
  };
  const std::string& command = commands[state.range(0)];
  for (auto _ : state) {
    if (run_shell(command) != 0) state.SkipWithError("the command failed");
  }
  state.SetLabel(labels[state.range(0)]);
  state.SetBytesProcessed(state.iterations() * 100 * kMegabyte);
}
BENCHMARK(BM_WholeSpool)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

long children_peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

// Paging a 1 GB document: 200 pages down, End, 50 up; from the file (0) or from
// standard input through a pipe (1), where End waits for the whole to be spooled. The
// high mark of the children only rises: one case a process.
void BM_PeakMemoryPaging1GB(benchmark::State& state) {
  if (!fs::exists(kFaq)) {
    state.SkipWithError("debian-faq-ko is not installed");
    return;
  }
  const std::string text = text_of_size(1000 * kMegabyte);
  std::string keys;
  for (int i = 0; i < 200; ++i) keys += "down ";
  keys += "end";
  for (int i = 0; i < 50; ++i) keys += " up";
  const std::string command = state.range(0) == 0 ? headless(keys) + " " + text + " > /dev/null"
                                                   : "cat " + text + " | " + headless(keys) + " - > /dev/null";
  for (auto _ : state) {
    if (run_shell(command) != 0) state.SkipWithError("the command failed");
  }
  state.SetLabel(state.range(0) == 0 ? "the file" : "cat file | hanread -");
  state.counters["peak_rss_kib"] = static_cast<double>(children_peak_rss_kib());
}
BENCHMARK(BM_PeakMemoryPaging1GB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
