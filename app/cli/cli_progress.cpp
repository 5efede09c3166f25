// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/cli_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/cli/cli_command.h"

namespace tsaa::cli {

namespace {

// Set by SetQuiet. OpenProgress reads it, so it must be set before a bar is opened.
bool g_quiet = false;

// The bar is 20 cells wide, so 25 % fills 5 cells and 37 % fills 37 * 20 / 100 = 7.
constexpr int kBarCells = 20;

// Columns of stderr, where the bar is drawn, with 80 when that is not known.
int TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// A terminal counts only when stderr is a tty and TERM is not "dumb". An unset TERM still counts
// as a terminal.
bool StderrIsTerminal() {
  if (!isatty(STDERR_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return !term || std::strcmp(term, "dumb") != 0;
}

class TerminalProgress;
// Only the bar this points at draws. Each new bar takes it over, and closing or drawing an older
// bar then does nothing.
TerminalProgress* g_open = nullptr;  // the bar on screen, if any

class TerminalProgress : public ProgressDisplay {
 public:
  TerminalProgress() { g_open = this; }
  ~TerminalProgress() override { close(); }

  void setStatus(const std::string& text) override {
    const std::string line = OneLine(text);
    // A status equal to the last one causes no redraw. setPercent likewise skips values that clamp
    // to the current one.
    if (line == status_) return;
    status_ = line;
    Draw();
  }
  void setPercent(int percent) override {
    percent = std::clamp(percent, 0, 100);
    if (percent == percent_) return;
    percent_ = percent;
    Draw();
  }
  void enableCancel(bool) override {}
  void close() override {
    if (g_open != this) return;
    Clear();
    g_open = nullptr;
  }

  void Clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }
  void Draw() {
    if (g_open != this) return;
    // "[#####               ]  25 % Status text", cut to the terminal's width.
    std::string line = "[";
    // percent_ is -1 until the first setPercent, which gives an empty bar and five spaces where
    // the number would go, so the status text keeps its place.
    const int filled = percent_ < 0 ? 0 : percent_ * kBarCells / 100;
    line.append(size_t(filled), '#');
    line.append(size_t(kBarCells - filled), ' ');
    line += "] ";
    char number[16];
    if (percent_ >= 0) {
      std::snprintf(number, sizeof number, "%3d %%", percent_);
      line += number;
    } else {
      line += "     ";
    }
    if (!status_.empty()) line += " " + status_;
    // The line is cut to one less than the terminal's width, but never to fewer than 10
    // characters.
    const size_t width = size_t(std::max(10, TerminalColumns() - 1));
    if (line.size() > width) line.resize(width);
    // "\r\033[K" returns to the start of the line and erases it, so each drawing replaces the last
    // one in place.
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

 private:
  std::string status_;
  int percent_ = -1;
  bool drawn_ = false;
};

class SilentProgress : public ProgressDisplay {
 public:
  void setStatus(const std::string&) override {}
  void setPercent(int) override {}
  void enableCancel(bool) override {}
  void close() override {}
};

}  // namespace

void SetQuiet(bool quiet) { g_quiet = quiet; }
bool Quiet() { return g_quiet; }

std::unique_ptr<ProgressDisplay> OpenProgress() {
  if (g_quiet || !StderrIsTerminal()) return std::make_unique<SilentProgress>();
  return std::make_unique<TerminalProgress>();
}

// With no open bar this only prints the line.
void PrintAboveProgress(const std::string& line) {
  if (g_open) g_open->Clear();
  std::fprintf(stderr, "%s\n", line.c_str());
  if (g_open) g_open->Draw();
}

}  // namespace tsaa::cli
