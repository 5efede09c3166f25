// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The subcommands of tsaa-cli. Each lives in its own file and registers itself
// here, so adding one means adding one file.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tsaa::cli {

inline constexpr int kExitOk = 0;       // done, possibly with warnings
inline constexpr int kExitFailure = 1;  // the operation failed
inline constexpr int kExitUsage = 2;    // bad command line
inline constexpr int kExitDamaged = 4;  // figures exist, but the recording had a dropout or an empty channel, or a test has no result

using Args = std::vector<std::string>;
using CommandFn = int (*)(const Args& args);

struct Command {
  const char* name;
  const char* usage;  // the argument synopsis after the name
  const char* summary;
  CommandFn run;
  // Whether the command given these arguments draws (graphs, reports): only
  // then does it get the font system, which costs every run that loads it.
  // None: it never draws.
  bool (*draws)(const Args& args) = nullptr;
};

// For Command::draws: always; or when an HTML report (with its graphs) is asked for.
inline bool AlwaysDraws(const Args&) { return true; }
bool DrawsReport(const Args& args);

// Registers a command during static initialisation.
struct Registrar {
  explicit Registrar(const Command& command);
};

// Every registered command, sorted by name.
std::vector<Command> Commands();

// A bad command line; main prints it as one line and exits with kExitUsage.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& text) : std::runtime_error(text) {}
};

// A failed operation; main prints it as one line and exits with kExitFailure.
// `shown`: the line has already reached stderr, so it is not printed again.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& text, bool shown = false) : std::runtime_error(text), shown_(shown) {}
  bool shown() const { return shown_; }

 private:
  bool shown_;
};

// A message flattened to one line: line breaks become spaces, other control
// characters are shown escaped.
std::string OneLine(const std::string& text);
// Text from a file as the terminal may show it: control characters (C0, DEL
// and C1) written as "\x1B" / "\u009B" instead of acting on the terminal.
std::string Printable(std::string_view text);

// Flag helpers. `i` indexes the flag; on success it indexes the flag's last
// argument. Both "--flag VALUE" and "--flag=VALUE" are accepted.
bool TakeValue(const Args& args, size_t& i, const char* flag, std::string& value);
int ParseInt(const std::string& text, const char* what);
// "WxH" for --size: a graph's plot in pixels (PNG) or points (SVG, PDF).
struct PlotSize {
  int width = 0, height = 0;
};
PlotSize ParsePlotSize(const std::string& text);
inline constexpr int kMinPlotWidth = 200, kMinPlotHeight = 150, kMaxPlotSide = 8000;

// An HTML report comes with its graph files beside it: it needs a file name,
// never "-". UsageError for "-" or an empty name.
void RefuseStandardOutput(const char* flag, const std::string& path);

}  // namespace tsaa::cli
