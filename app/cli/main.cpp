// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli: the headless front end over the same core and settings as the
// desktop program. Usage: tsaa-cli COMMAND [ARGS...].

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "app/base/version.h"
#include "app/cli/cli_command.h"
#include "app/cli/cli_progress.h"

namespace tsaa::cli {

namespace {

// A function-local static, so Registrar objects in other files can add to it during static
// initialisation whatever their order. Keying by name keeps Commands() and the usage list sorted
// by name.
std::map<std::string, Command>& Table() {
  static std::map<std::string, Command> table;
  return table;
}

constexpr const char* kCommonOptions =
    "Options every command takes:\n"
    "  -h, --help       show the usage of the command and exit\n"
    "  -q, --quiet      no progress bar on a terminal\n";

// Lists the commands in name order. It is called with stderr when no command is given and with
// stdout for help.
void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: tsaa-cli COMMAND [ARGS...]\n"
               "       tsaa-cli help COMMAND\n"
               "       tsaa-cli --version\n\nCommands:\n");
  for (const Command& c : Commands()) std::fprintf(out, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
  std::fprintf(out,
               "\n%s\nExit status: 0 success (also with warnings), 1 a failed operation, 2 a bad command line,\n"
               "3 a failed --limits check, 4 results printed but the recording had a dropout or an empty channel or a test has no result.\n",
               kCommonOptions);
}

void PrintCommandUsage(const Command& c) {
  std::printf("Usage: tsaa-cli %s %s\n\n%s\n\n%s", c.name, c.usage, c.summary, kCommonOptions);
}

// An exact match on the name; returns null for an unknown name. The pointer refers into the static
// table.
const Command* FindCommand(const std::string& name) {
  for (const auto& [key, c] : Table())
    if (name == key) return &c;
  return nullptr;
}

}  // namespace

// Registering a second command under the same name replaces the first.
Registrar::Registrar(const Command& command) { Table()[command.name] = command; }

// Returns copies in name order.
std::vector<Command> Commands() {
  std::vector<Command> out;
  for (const auto& [name, c] : Table()) out.push_back(c);
  return out;
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char code[8];
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) {
      std::snprintf(code, sizeof code, "\\x%02X", unsigned(b));
      out += code;
    } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080..U+009F: the terminal's other control characters.
      std::snprintf(code, sizeof code, "\\u%04X", unsigned(static_cast<unsigned char>(text[i + 1])));
      out += code;
      // Skips the second byte of the pair that was just written as one escape.
      ++i;
    } else {
      out += char(b);
    }
  }
  return out;
}

// Drops CR and turns each LF into at most one space, then trims trailing spaces and escapes any
// controls left. For example, "a\r\nb\n" becomes "a b".
std::string OneLine(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\r') continue;
    if (ch == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    out += ch;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return Printable(out);
}

// The exact flag takes the next argument as its value, even one that starts with '-', and fails
// when there is none. The "--flag=value" form needs '=' right after the name, so "--fftx" does not
// match "--fft"; its value may be empty.
bool TakeValue(const Args& args, size_t& i, const char* flag, std::string& value) {
  const std::string& a = args[i];
  const std::string name(flag);
  if (a == name) {
    if (i + 1 >= args.size()) throw UsageError("option " + name + " needs a value");
    value = args[++i];
    return true;
  }
  if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
    value = a.substr(name.size() + 1);
    return true;
  }
  return false;
}

// std::stoi allows leading spaces and a sign, but the whole text must be used. Non-numeric or
// out-of-range text becomes a UsageError that names `what`.
int ParseInt(const std::string& text, const char* what) {
  size_t used = 0;
  int v = 0;
  try {
    v = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size()) throw UsageError(std::string("invalid ") + what + ": '" + text + "'");
  return v;
}

// Splits at the first 'x' or 'X', so "1200x800" gives 1200 and 800. Any parse error, including a
// missing 'x', is replaced by the single --size message before the range check.
PlotSize ParsePlotSize(const std::string& text) {
  const size_t x = text.find_first_of("xX");
  PlotSize size;
  try {
    if (x == std::string::npos) throw UsageError("");
    size.width = ParseInt(text.substr(0, x), "width");
    size.height = ParseInt(text.substr(x + 1), "height");
  } catch (const UsageError&) {
    throw UsageError("--size takes WIDTHxHEIGHT, such as 1200x800, not '" + text + "'");
  }
  if (size.width < kMinPlotWidth || size.height < kMinPlotHeight || size.width > kMaxPlotSide ||
      size.height > kMaxPlotSide)
    throw UsageError("--size: the width must be " + std::to_string(kMinPlotWidth) + " to " +
                     std::to_string(kMaxPlotSide) + " and the height " + std::to_string(kMinPlotHeight) + " to " +
                     std::to_string(kMaxPlotSide));
  return size;
}

// True when any argument is "--report" or starts with "--report=".
bool DrawsReport(const Args& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--report" || a.rfind("--report=", 0) == 0; });
}

// An empty path or "-" is refused.
void RefuseStandardOutput(const char* flag, const std::string& path) {
  if (path.empty() || path == "-")
    throw UsageError(std::string(flag) + " needs a file name: an HTML report is written with its graph files beside it");
}

}  // namespace tsaa::cli

namespace {

// stderr carries the command's own lines only; Qt's notices about the
// environment (runtime folders and the like) are not the user's concern.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  // Only critical and fatal messages reach stderr; all other Qt messages are dropped.
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "tsaa-cli: %s\n", qPrintable(text));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tsaa::cli;
  // Installed before any Qt object exists, so notices printed at startup are filtered too.
  qInstallMessageHandler(QuietQtMessages);
  // Qt's services (settings files, JSON, and the fonts the graphs are drawn
  // with) on the offscreen platform: no command ever needs a display.
  // Qt sees only the program name, so that it takes none of our options
  // (it would take --style, for one).
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt is given only argv[0].
  int qtArgc = 1;
  // The command is looked up before the application object is created, because its draws test
  // chooses between QGuiApplication and QCoreApplication.
  const Command* drawing = argc >= 2 ? FindCommand(argv[1]) : nullptr;
  const bool draws = drawing && drawing->draws && drawing->draws(Args(argv + 2, argv + argc));
  const std::unique_ptr<QCoreApplication> app =
      draws ? std::make_unique<QGuiApplication>(qtArgc, argv) : std::make_unique<QCoreApplication>(qtArgc, argv);
  // Numbers are written with a point whatever the user's locale: scripts and
  // spreadsheets read the output.
  std::setlocale(LC_NUMERIC, "C");
  // With no command at all, the general usage goes to stderr with the usage exit status.
  if (argc < 2) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--version" || name == "-V") {
    std::printf("tsaa-cli %s\n", tsaa::kProgramVersion);
    return kExitOk;
  }
  // "help COMMAND" prints that command's usage, or fails for an unknown name. A bare help, --help
  // or -h prints the full usage to stdout.
  if (name == "help" || name == "--help" || name == "-h") {
    if (name == "help" && argc > 2) {
      const Command* c = FindCommand(argv[2]);
      if (!c) {
        std::fprintf(stderr, "tsaa-cli: unknown command '%s' (try 'tsaa-cli help')\n", argv[2]);
        return kExitUsage;
      }
      PrintCommandUsage(*c);
      return kExitOk;
    }
    PrintUsage(stdout);
    return kExitOk;
  }
  const Command* command = FindCommand(name);
  if (!command) {
    std::fprintf(stderr, "tsaa-cli: unknown command '%s' (try 'tsaa-cli help')\n", name.c_str());
    return kExitUsage;
  }
  // -h or --help anywhere after the command prints its usage and exits before it runs, even where
  // it would be an option's value. --quiet and -q are removed and set globally; all other
  // arguments keep their order.
  Args args;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintCommandUsage(*command);
      return kExitOk;
    }
    if (a == "--quiet" || a == "-q")
      SetQuiet(true);
    else
      args.push_back(a);
  }
  // UsageError maps to the usage status. Failure maps to the failure status and is printed unless
  // already shown. Any other std::exception is printed as a failure.
  try {
    return command->run(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tsaa-cli %s: %s\n", command->name, OneLine(e.what()).c_str());
    return kExitUsage;
  } catch (const Failure& e) {
    if (!e.shown()) std::fprintf(stderr, "tsaa-cli %s: %s\n", command->name, OneLine(e.what()).c_str());
    return kExitFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tsaa-cli %s: %s\n", command->name, OneLine(e.what()).c_str());
    return kExitFailure;
  }
}
