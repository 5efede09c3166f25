// SPDX-License-Identifier: GPL-3.0-or-later
// The folders of the program form layers that only point down: a source may
// include its own folder and the folders of lower layers, never a folder of its
// own layer or above. A new folder must be given its layer here.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/check_paths.h"

namespace tsaa {
namespace {

namespace fs = std::filesystem;

// Bottom first. Folders of one layer may not include each other.
const std::map<std::string, int>& Layers() {
  static const std::map<std::string, int> layers = {
      {"signal", 0},
      {"tests/include", 0},  // the measurement library's public interface
      {"app/base", 1},       // user interaction, language table, progress, options, version, audio file reader
      {"app/results", 2},    // result records, containers and their files
      {"app/graphs", 3},     // plot, rendering, spectrum engine, graph set-up
      {"app/audio", 4},
      {"app/graphs/vector", 4},  // SVG and PDF export, linked by the programs that save them
      {"app/run", 5},
      {"app/report", 6},
      {"app/words", 7},  // the program's words for the core's outcomes, shared by the CLI and the windows
      {"app/cli", 8},
      {"app/windows/base", 8},  // what every window shares
      {"app/windows/graphs", 9},
      {"app/windows/run", 9},
      {"app/windows/audio", 10},
      {"app/windows/results", 10},
      {"app/windows/shell", 11},
      {"app", 12},
  };
  return layers;
}

struct Include {
  std::string file;    // relative to the repository
  int line = 0;
  std::string folder;  // of the including file
  std::string target;  // folder of the included file
};

// The folder an include names; the includer's own folder for a bare name.
std::string TargetFolder(const std::string& included, const std::string& ownFolder) {
  if (included == "tsaa_tests.h") return "tests/include";
  const auto slash = included.rfind('/');
  return slash == std::string::npos ? ownFolder : included.substr(0, slash);
}

// Empty when the include is allowed, else why not.
std::string Violation(const std::string& from, const std::string& to) {
  if (from == to) return {};
  const auto f = Layers().find(from);
  const auto t = Layers().find(to);
  if (f == Layers().end()) return "folder " + from + " has no layer";
  if (t == Layers().end()) return "folder " + to + " has no layer";
  if (t->second >= f->second) return from + " includes " + to + ", which is not below it";
  return {};
}

std::vector<Include> ScanIncludes() {
  const fs::path root = check::sourceDir();
  const std::regex quoted(R"(^\s*#\s*include\s+"([^"]+)\")");
  std::vector<Include> out;
  for (const char* top : {"app", "signal"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".inc")) continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      const std::string folder = fs::relative(entry.path().parent_path(), root).generic_string();
      std::ifstream in(entry.path());
      std::string text;
      for (int line = 1; std::getline(in, text); ++line) {
        std::smatch m;
        if (std::regex_search(text, m, quoted)) out.push_back({file, line, folder, TargetFolder(m[1], folder)});
      }
    }
  }
  return out;
}

TEST(Layers, EveryIncludePointsDown) {
  const std::vector<Include> includes = ScanIncludes();
  ASSERT_GT(includes.size(), 300u) << "the scan found too few includes to be looking at the tree";
  for (const Include& i : includes) {
    const std::string why = Violation(i.folder, i.target);
    EXPECT_TRUE(why.empty()) << i.file << ":" << i.line << ": " << why;
  }
}

// The core returns what happened; only the session layer and the front ends
// put it into words. A core source that shows a message itself is named here.
const std::set<std::string>& CoreFolders() {
  static const std::set<std::string> folders = {"app/base",  "app/results", "app/graphs", "app/graphs/vector",
                                                "app/audio", "app/run",     "app/report"};
  return folders;
}

// The session layer: it talks to the user about a run, in the words of run_words.
bool IsSessionFile(const std::string& file) {
  return file == "app/run/run_session.cpp" || file == "app/run/run_controller.cpp" || file == "app/run/run_words.cpp";
}

// Core sources that still tell the user themselves, until their outcomes are typed.
const std::set<std::string>& NotYetTyped() {
  static const std::set<std::string> files = {
      "app/graphs/spectrum_plot.cpp",
      "app/graphs/png_writer.cpp",
      "app/graphs/vector/vector_export.cpp",
      "app/report/result_graphs.cpp",
  };
  return files;
}

// Lines of the core that call message() on a user interaction.
std::vector<std::string> CoreMessageCalls() {
  const fs::path root = check::sourceDir();
  const std::regex call(R"((\.|->)\s*message\s*\()");
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root / "app")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
    const std::string file = fs::relative(entry.path(), root).generic_string();
    const std::string folder = fs::relative(entry.path().parent_path(), root).generic_string();
    if (!CoreFolders().count(folder) || IsSessionFile(file)) continue;
    std::ifstream in(entry.path());
    std::string text;
    for (int line = 1; std::getline(in, text); ++line)
      if (std::regex_search(text, call)) out.push_back(file + ":" + std::to_string(line));
  }
  return out;
}

TEST(Layers, TheCoreNeverShowsAMessage) {
  std::set<std::string> stillTelling;
  for (const std::string& at : CoreMessageCalls()) {
    const std::string file = at.substr(0, at.find(':'));
    if (NotYetTyped().count(file)) {
      stillTelling.insert(file);
      continue;
    }
    ADD_FAILURE() << at << ": the core shows a message; return an outcome and say it in app/words or the session";
  }
  // A file whose outcomes became typed leaves the list, so that it cannot slip back.
  for (const std::string& file : NotYetTyped())
    EXPECT_TRUE(stillTelling.count(file)) << file << " no longer shows messages: take it off the list";
}

TEST(Layers, TheRuleRefusesWhatRunsUpOrSideways) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  const Case cases[] = {
      {"app/run", "app/audio", true},         {"app/run", "app/base", true},
      {"app/audio", "app/run", false},        {"app/base", "app/windows/shell", false},
      {"app/graphs", "app/report", false},    {"app/results", "app/graphs", false},
      {"app/cli", "app/windows/graphs", false}, {"app/windows/graphs", "app/windows/run", false},
      {"app/windows/results", "app/windows/shell", false}, {"app/windows/shell", "app/windows/results", true},
      {"app/run", "app/run", true},           {"app/newfolder", "app/base", false},
      {"app/words", "app/report", true},      {"app/report", "app/words", false},
      {"app/run", "app/words", false},        {"app/cli", "app/words", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Violation(c.from, c.to).empty(), c.allowed) << c.from << " -> " << c.to;
}

TEST(Layers, AnIncludeWithoutFolderStaysInItsOwn) {
  EXPECT_EQ(TargetFolder("fft_kernels.inc", "signal"), "signal");
  EXPECT_EQ(TargetFolder("tsaa_tests.h", "app/run"), "tests/include");
  EXPECT_EQ(TargetFolder("app/report/html_report.h", "app/cli"), "app/report");
}

}  // namespace
}  // namespace tsaa
