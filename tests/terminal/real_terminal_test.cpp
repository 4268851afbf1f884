// The program in real terminals under Xvfb: kitty and xterm as a VT340. Told nothing
// by TERM, it must find out by asking that kitty takes kitty graphics and the VT340
// sixels, and the window must then show the frame it drew (its snapshot). Each
// screenshot is kept as build/tests/screenshots/TERMINAL-PROGRAM.ppm.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/build_variant.h"
#include "tests/common/cga_pixel.h"
#include "tests/common/program_run.h"
#include "tests/display/x_session.h"

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 900;
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 200;
constexpr int kCaptureTries = 100;
constexpr auto kCaptureStep = std::chrono::milliseconds(100);
// A picture of the frame agrees with it almost everywhere; scaling may shift edges.
constexpr double kLeastAgreement = 0.9;
constexpr int kBright = 128;

struct RealTerminal {
  const char* name;
  const char* path;
  std::vector<std::string> arguments;  // before the command it runs
};

const RealTerminal kTerminals[] = {
    {"kitty", "/usr/bin/kitty",
     {"--config", "NONE", "-o", "initial_window_width=100c", "-o", "initial_window_height=32c", "sh", "-c"}},
    {"xterm", "/usr/bin/xterm", {"-ti", "vt340", "-geometry", "110x34", "-e", "sh", "-c"}},
};

bool lit(const x_session::Picture& picture, int x, int y) {
  const uint32_t pixel = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
  return ((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 3 > kBright;
}

struct Box {
  int left = 1 << 30;
  int top = 1 << 30;
  int right = -1;
  int bottom = -1;
  void take(int x, int y) {
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
  }
};

// Nine in ten of count pixels lit from x, y on in steps of dx, dy: a border line or
// the status bar, never a line of the page.
bool mostly_lit(const x_session::Picture& picture, int x, int y, int dx, int dy, int count) {
  int bright = 0;
  for (int i = 0; i < count; ++i) bright += lit(picture, x + i * dx, y + i * dy) ? 1 : 0;
  return bright * 10 > count * 9;
}

bool mostly_lit_row(const x_session::Picture& picture, int y, int left, int right) {
  return mostly_lit(picture, left, y, 1, 0, right - left);
}

bool mostly_lit_column(const x_session::Picture& picture, int x, int top, int bottom) {
  return mostly_lit(picture, x, top, 0, 1, bottom - top);
}

// The terminal's text area: within the window's border lines (which may lie a pixel
// in) and above the status bar, the first row from the top that is mostly lit.
Box text_area(const x_session::Picture& picture) {
  Box area;
  area.left = 0;
  area.right = picture.width;
  area.top = 0;
  area.bottom = picture.height;
  constexpr int kBorderSearch = 4;
  for (int x = 0; x < kBorderSearch; ++x) {
    if (mostly_lit_column(picture, x, 0, picture.height)) area.left = x + 1;
    if (mostly_lit_column(picture, picture.width - 1 - x, 0, picture.height)) area.right = picture.width - 1 - x;
  }
  for (int y = 0; y < kBorderSearch; ++y) {
    if (mostly_lit_row(picture, y, area.left, area.right)) area.top = y + 1;
  }
  for (int y = area.top; y < area.bottom; ++y) {
    if (mostly_lit_row(picture, y, area.left, area.right)) area.bottom = y;
  }
  return area;
}

bool lit_near(const x_session::Picture& picture, int x, int y, bool wanted) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = std::clamp(x + dx, 0, picture.width - 1);
      const int ny = std::clamp(y + dy, 0, picture.height - 1);
      if (lit(picture, nx, ny) == wanted) return true;
    }
  }
  return false;
}

// Where the frame's lit area lies in the window's, the share of its lit pixels that
// the window shows lit (near enough for a scaled picture) and of its dark pixels that
// it shows dark: the lesser of the two. Text in the terminal's own font scores low.
double agreement(const x_session::Picture& picture, const std::string& frame) {
  Box in_frame;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      if (hanread_test::cga_pixel_lit(frame, x, y)) in_frame.take(x, y);
    }
  }
  const Box area = text_area(picture);
  Box in_window;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (lit(picture, x, y)) in_window.take(x, y);
    }
  }
  if (in_frame.right < 0 || in_window.right < 0) return 0;
  int counted[2] = {0, 0};
  int shown[2] = {0, 0};
  for (int y = in_frame.top; y <= in_frame.bottom; ++y) {
    for (int x = in_frame.left; x <= in_frame.right; ++x) {
      const double fx = (x - in_frame.left + 0.5) / (in_frame.right - in_frame.left + 1);
      const double fy = (y - in_frame.top + 0.5) / (in_frame.bottom - in_frame.top + 1);
      const int wx = in_window.left + static_cast<int>(fx * (in_window.right - in_window.left + 1));
      const int wy = in_window.top + static_cast<int>(fy * (in_window.bottom - in_window.top + 1));
      const bool on = hanread_test::cga_pixel_lit(frame, x, y);
      ++counted[on];
      shown[on] += lit_near(picture, wx, wy, on) ? 1 : 0;
    }
  }
  return std::min(static_cast<double>(shown[0]) / counted[0], static_cast<double>(shown[1]) / counted[1]);
}

void save_ppm(const x_session::Picture& picture, const std::string& path) {
  std::string bytes = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
  for (uint32_t pixel : picture.pixels) {
    bytes += static_cast<char>(pixel >> 16);
    bytes += static_cast<char>(pixel >> 8);
    bytes += static_cast<char>(pixel);
  }
  hanread_test::write_file(path, bytes);
}

class InARealTerminal : public ::testing::TestWithParam<RealTerminal> {
 protected:
  void SetUp() override {
    if (!x_session::xvfb_available() || access(GetParam().path, X_OK) != 0) {
      GTEST_SKIP() << GetParam().name << " or Xvfb is not installed";
    }
    ASSERT_NE(x_session::start_xvfb(kScreenWidth, kScreenHeight), "");
  }
  void TearDown() override { x_session::stop_xvfb(); }
};

TEST_P(InARealTerminal, AsksWhatItShowsAndShowsTheFrame) {
  const RealTerminal& terminal = GetParam();
  hanread_test::ProgramDir dir(build_variant::kProgramName);
  hanread_test::TempDir snapshots;
  hanread_test::write_file(dir.path + "/sample.txt",
                           hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt"));
  hanread_test::RunOptions options;
  options.args = terminal.arguments;
  // TERM names neither protocol: only the terminal's answers can.
  options.args.push_back("cd " + dir.path + " && exec env -i TERM=xterm-256color LANG=C.UTF-8 DISPLAY=\"$DISPLAY\" " +
                         "XDG_STATE_HOME=" + dir.path + "/state HANREAD_VIDEO=terminal HANREAD_SNAPSHOTS=" + snapshots.path + " ./" + dir.program +
                         " sample.txt");
  hanread_test::RunningProgram running;
  hanread_test::start_program(terminal.path, options, &running);
  const std::string window = x_session::window_of_process(running.pid);
  ASSERT_NE(window, "") << "no window: " << hanread_test::read_file(running.err_path);
  ASSERT_TRUE(hanread_test::wait_for_file(snapshots.path + "/0001.png"));
  const std::string frame = hanread_test::read_file(hanread_test::snapshot_path(snapshots.path, 1));
  double best = 0;
  const x_session::Picture shown =
      x_session::capture_until(window, kCaptureTries, kCaptureStep, [&](const x_session::Picture& picture) {
        if (picture.width > 0) best = std::max(best, agreement(picture, frame));
        return best >= kLeastAgreement;
      });
  mkdir((hanread_test::bin_dir() + "/../tests/screenshots").c_str(), 0755);
  save_ppm(shown, hanread_test::bin_dir() + "/../tests/screenshots/" + terminal.name + "-" + dir.program + ".ppm");
  EXPECT_GE(best, kLeastAgreement) << "the window does not show the frame as a picture";
  x_session::press_key(window, "Escape");
  EXPECT_TRUE(x_session::wait_for_exit(running.pid));
  hanread_test::finish_program(&running);
}

INSTANTIATE_TEST_SUITE_P(Terminals, InARealTerminal, ::testing::ValuesIn(kTerminals),
                         [](const ::testing::TestParamInfo<RealTerminal>& info) { return std::string(info.param.name); });

}  // namespace
