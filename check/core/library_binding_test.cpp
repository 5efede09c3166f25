// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/library_binding.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <gtest/gtest.h>

#include "support/check_paths.h"

namespace tsaa {
namespace {

namespace fs = std::filesystem;

// Every candidate must be an absolute path ending in kFileName, and the folder of the executable
// comes first.
TEST(LibraryBinding, EveryPlaceTriedIsAnAbsolutePathBesideTheProgramFirst) {
  const std::vector<std::string> candidates = TestLibrary::Candidates();
  ASSERT_FALSE(candidates.empty());
  for (const std::string& c : candidates) {
    EXPECT_TRUE(fs::path(c).is_absolute()) << c;
    EXPECT_EQ(fs::path(c).filename(), TestLibrary::kFileName) << c;
  }
  EXPECT_EQ(fs::path(candidates.front()), fs::path(ExecutableDir()) / TestLibrary::kFileName);
}

TEST(LibraryBinding, LoadTakesTheLibraryBesideTheProgram) {
  TestLibrary library;
  ASSERT_TRUE(library.Load()) << library.error();
  // canonical resolves links and relative parts, so the two paths compare as the same file.
  EXPECT_EQ(fs::canonical(library.path()), fs::canonical(check::libraryPath()));
  // A known export resolves to a pointer, and a name the library lacks gives null.
  EXPECT_NE(library.Symbol("FRAnalyzeInput"), nullptr);
  EXPECT_EQ(library.Symbol("NoSuchExport"), nullptr);
}

// This runs from an empty temporary folder. LoadFrom with a bare file name must look only there
// and fail.
TEST(LibraryBinding, ARelativePathIsLoadedFromTheCurrentFolderNotSearched) {
  const fs::path dir = check::tempDir("library-relative");
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  TestLibrary library;
  // No file of that name here: the loader must not find one anywhere else.
  EXPECT_FALSE(library.LoadFrom(TestLibrary::kFileName));
  // EXPECT_FALSE does not return, so this line always restores the working directory.
  fs::current_path(old);
}

// A program without the library beside it must not take one that the loader's
// own search (LD_LIBRARY_PATH) offers.
TEST(LibraryBinding, ALibraryOnTheLoaderSearchPathIsNeverTaken) {
  // The CLI is copied without the library beside it, and a copy of the library sits in a decoy
  // folder put on LD_LIBRARY_PATH. HOME points into the temporary folder so the run touches
  // nothing outside it.
  const fs::path dir = check::tempDir("library-search");
  const fs::path program = dir / "bin" / "tsaa-cli";
  const fs::path decoyDir = dir / "elsewhere";
  fs::create_directories(program.parent_path());
  fs::create_directories(decoyDir);
  fs::copy_file(check::cliPath(), program);
  fs::copy_file(check::libraryPath(), decoyDir / TestLibrary::kFileName);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LD_LIBRARY_PATH", QString::fromStdString(decoyDir.string()));
  env.insert("HOME", QString::fromStdString(dir.string()));
  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(dir.string()));
  p.start(QString::fromStdString(program.string()),
          {"generate", "-o", QString::fromStdString((dir / "signal.wav").string()), "--tests", "FR"});
  // The run is given 60 seconds to finish; ASSERT stops the test rather than reading the exit code
  // of a process that has not ended.
  ASSERT_TRUE(p.waitForFinished(60000));
  const std::string err = p.readAllStandardError().toStdString();
  EXPECT_EQ(p.exitCode(), 1) << err;
  EXPECT_NE(err.find("Cannot load TESTS.DLL library."), std::string::npos) << err;
  // A refused load must write no WAV file.
  EXPECT_FALSE(fs::exists(dir / "signal.wav"));
}

}  // namespace
}  // namespace tsaa
