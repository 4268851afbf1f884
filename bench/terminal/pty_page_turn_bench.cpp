// A page turn as a person at a terminal sees it, beside `less`: each program runs in a
// pty of 100 x 30 (room for the page as symbol art) on the Korean Debian FAQ, the page
// turn key is written, and the time taken until the program's last byte of that page
// arrives (the end of its status line, or less's prompt) is the turn's time. The
// programs go through the whole document, so that the document bytes one page shows
// are the document's size over the pages shown. The figure is the time per page turn
// over those bytes. Starting a program is not timed. Beside it, the CPU time the
// program itself spent on the turns (its schedstat), which the machine's load disturbs
// far less than the time until its bytes arrive.
//   pty_page_turn_bench [--before=BIN_DIR] [benchmark options]
// --before adds the same cases for the programs of an earlier build, in the same run.
// "pty alone" is the floor: this program answering each key at once with a page of
// fixed bytes, as long as hanread's page as text, for as many turns.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr unsigned short kColumns = 100;
constexpr unsigned short kRows = 30;
constexpr const char* kAnswerKeys = "--answer-keys";
constexpr std::size_t kFloorPageBytes = 450;
constexpr long kFloorTurns = 800;
// A page's output that has not ended after this long has ended with the document (a
// page loop that has no page to go to sends nothing).
constexpr int kNoMoreOutputMs = 300;
constexpr const char* kFaq = "/usr/share/doc/debian/FAQ/debian-faq.ko.txt.gz";

struct Program {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> environment;
  // A page's output has ended when it ends with page_tail and holds tail_after.
  std::string_view page_tail;
  std::string_view tail_after;
  std::string_view page_mark;  // every page's output holds it; a turn's without it shows none
  long most_turns = 0;         // else to the document's end
};

using Clock = std::chrono::steady_clock;

struct Child {
  pid_t pid;
  int pty;
};

Child start(const Program& program) {
  winsize size{kRows, kColumns, 0, 0};
  int pty = -1;
  const pid_t pid = forkpty(&pty, nullptr, nullptr, &size);
  if (pid == 0) {
    for (const std::string& setting : program.environment) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv;
    for (const std::string& argument : program.argv) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return Child{pid, pty};
}

// The nanoseconds the process has run on a CPU so far.
double cpu_ns(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/schedstat";
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return 0;
  double ns = 0;
  if (std::fscanf(file, "%lf", &ns) != 1) ns = 0;
  std::fclose(file);
  return ns;
}

void stop(Child child) {
  kill(child.pid, SIGKILL);
  waitpid(child.pid, nullptr, 0);
  close(child.pty);
}

bool page_ended(const Program& program, std::string_view out) {
  return out.size() >= program.page_tail.size() && out.substr(out.size() - program.page_tail.size()) == program.page_tail &&
         out.find(program.tail_after) != std::string_view::npos;
}

// Reads what the program sends until its page has ended, or until nothing has come for
// kNoMoreOutputMs; returns when the last byte came.
Clock::time_point read_page(int pty, const Program& program, std::string* out) {
  Clock::time_point last = Clock::now();
  char buffer[65536];
  for (;;) {
    if (page_ended(program, *out)) return last;
    pollfd ready{pty, POLLIN, 0};
    if (poll(&ready, 1, kNoMoreOutputMs) <= 0) return last;
    const ssize_t got = read(pty, buffer, sizeof buffer);
    if (got <= 0) return last;
    last = Clock::now();
    out->append(buffer, static_cast<std::size_t>(got));
  }
}

// The FAQ unpacked into a file of its own, once.
const std::string& faq_path() {
  static const std::string path = [] {
    std::string made = "/tmp/hanread-pty-bench-" + std::to_string(getpid()) + ".txt";
    const std::string command = std::string("zcat ") + kFaq + " > " + made;
    if (std::system(command.c_str()) != 0) made.clear();
    std::atexit([] { std::remove(faq_path().c_str()); });
    return made;
  }();
  return path;
}

long file_size(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  return size;
}

void BM_PageTurnInAPty(benchmark::State& state, const Program& program) {
  const std::string& document = faq_path();
  if (document.empty()) {
    state.SkipWithError("debian-faq-ko is not installed");
    return;
  }
  Program run = program;
  run.argv.push_back(document);
  long turns = 0;
  long output_bytes = 0;
  Clock::duration all_timed{};
  double cpu_turns_ns = 0;
  for (auto _ : state) {
    const Child child = start(run);
    std::string out;
    // The first page; a terminal query left unanswered costs the program its wait.
    read_page(child.pty, run, &out);
    const double cpu_before = cpu_ns(child.pid);
    Clock::duration timed{};  // of this run
    for (long turn = 0; program.most_turns == 0 || turn < program.most_turns; ++turn) {
      out.clear();
      const Clock::time_point sent = Clock::now();
      if (write(child.pty, " ", 1) != 1) break;
      const Clock::time_point last = read_page(child.pty, run, &out);
      if (out.find(run.page_mark) == std::string::npos) break;
      timed += last - sent;
      all_timed += last - sent;
      output_bytes += static_cast<long>(out.size());
      ++turns;
    }
    cpu_turns_ns += cpu_ns(child.pid) - cpu_before;
    stop(child);
    state.SetIterationTime(std::chrono::duration<double>(timed).count());
  }
  const double turns_per_run = static_cast<double>(turns) / static_cast<double>(state.iterations());
  const double bytes_per_page = static_cast<double>(file_size(document)) / (turns_per_run + 1);
  state.counters["turns"] = turns_per_run;
  state.counters["doc_bytes_per_page"] = bytes_per_page;
  state.counters["sent_per_turn"] = static_cast<double>(output_bytes) / static_cast<double>(turns);
  const double turn_ns = std::chrono::duration<double, std::nano>(all_timed).count() / static_cast<double>(turns);
  state.counters["us_per_turn"] = turn_ns / 1000;
  state.counters["ns_per_doc_byte"] = turn_ns / bytes_per_page;
  state.counters["cpu_us_per_turn"] = cpu_turns_ns / static_cast<double>(turns) / 1000;
  state.counters["cpu_ns_per_doc_byte"] = cpu_turns_ns / static_cast<double>(turns) / bytes_per_page;
}

// The status line ends every page of hanread's; at the document's end the page loop
// sends nothing, the text view its status line alone.
constexpr std::string_view kStatusEnd = "\x1b[0m";
constexpr std::string_view kStatusStart = "\x1b[7mHanread";
constexpr std::string_view kScreenCleared = "\x1b[2J";
constexpr std::string_view kLineCleared = "\x1b[2K";

std::vector<Program> hanread_programs(const std::string& label, const std::string& bin) {
  const std::vector<std::string> common = {"HANREAD_VIDEO=terminal", "HANREAD_KEYMAP=extended", "TERM=xterm-256color"};
  auto with = [&common](std::vector<std::string> more) {
    more.insert(more.end(), common.begin(), common.end());
    return more;
  };
  std::vector<Program> programs;
  for (const char* build : {"hanread", "hanread-native"}) {
    const std::string program = bin + "/" + build;
    programs.push_back({label + build + "/page as text", {program}, with({"HANREAD_TERM_GRAPHICS=text"}), kStatusEnd,
                        kStatusStart, kScreenCleared});
    programs.push_back({label + build + "/page as symbols", {program}, with({"HANREAD_TERM_GRAPHICS=symbols"}), kStatusEnd,
                        kStatusStart, kScreenCleared});
    programs.push_back({label + build + "/text view", {program}, with({"HANREAD_VIEW=text", "HANREAD_TERM_GRAPHICS=text"}),
                        kStatusEnd, kStatusStart, kLineCleared});
  }
  return programs;
}

// The floor's program: raw input, and each byte read answered with the same page.
int answer_keys() {
  termios mode{};
  tcgetattr(STDIN_FILENO, &mode);
  cfmakeraw(&mode);
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  std::string page = std::string(kScreenCleared);
  page.append(kFloorPageBytes - page.size() - kStatusStart.size() - kStatusEnd.size(), 'x');
  page += std::string(kStatusStart) + std::string(kStatusEnd);
  char key = 0;
  do {
    if (write(STDOUT_FILENO, page.data(), page.size()) < 0) return 1;
  } while (read(STDIN_FILENO, &key, 1) == 1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == kAnswerKeys) return answer_keys();
  std::vector<Program> programs = {
      {"less", {"less"}, {"LESSCHARSET=utf-8", "TERM=xterm-256color", "LESS="}, ":\x1b[K", "", "\r\n"},
      {"pty alone", {"/proc/self/exe", kAnswerKeys}, {}, kStatusEnd, kStatusStart, kScreenCleared, kFloorTurns}};
  for (Program& program : hanread_programs("", HANREAD_BIN_DIR)) programs.push_back(program);
  std::vector<char*> kept;
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.rfind("--before=", 0) == 0) {
      for (Program& program : hanread_programs("before/", std::string(argument.substr(9)))) programs.push_back(program);
    } else {
      kept.push_back(argv[i]);
    }
  }
  for (const Program& program : programs) {
    benchmark::RegisterBenchmark(program.name.c_str(), BM_PageTurnInAPty, program)->UseManualTime()->Unit(benchmark::kMicrosecond);
  }
  int kept_count = static_cast<int>(kept.size());
  benchmark::Initialize(&kept_count, kept.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
