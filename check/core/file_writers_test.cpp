// Every writer of the program replaces a file the same careful way: the old
// file's mode and owner stay, a symlink is written through, a name's bytes
// are kept exactly, a full disk or Ctrl-C leaves the old file and no .part
// file. And every reader of small files refuses FIFOs, devices and giants.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/base/atomic_file.h"
#include "app/base/regular_file.h"
#include "app/graphs/png_writer.h"
#include "app/report/html_report.h"
#include "app/results/result_file.h"
#include "app/results/slot_operations.h"
#include "app/base/global_options.h"
#include "app/run/settings_store.h"
#include "app/run/wav_file.h"
#include "plot_test_support.h"
#include "result_fixture.h"
#include "support/check_paths.h"
#include "support/cli_runner.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

namespace fs = std::filesystem;

// Registers the GUI environment before any test runs; the pointer is kept only so that
// registration happens during static initialisation.
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new plotcheck::GuiEnvironment);

const std::string kOld = "[Old]\nResults=last week\n";  // valid settings too

// Names are sorted, so comparisons with an expected vector do not depend on the directory's order.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next line uses it.
void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// tsaa-cli with arguments passed as raw bytes (a Qt process would re-encode them).
int RunCliRaw(std::vector<std::string> args) {
  // The CLI path becomes argv[0] and is also the path execv runs.
  args.insert(args.begin(), check::cliPath());
  std::vector<char*> argv;
  // The non-const strings give the char* that execv needs; `args` stays alive until the child has
  // been started.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  // execv returns only on failure. The child then uses _exit(127) so that it runs none of the
  // parent's exit handlers.
  if (child == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  // Returns -1 if fork or waitpid fails, -2 if the child did not exit normally (for example, it
  // was killed by a signal), and otherwise its exit code.
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// The display name used in messages, the file name used inside each test directory, and a write
// function that reports success.
struct Writer {
  const char* name;
  const char* file;
  std::function<bool(const std::string&)> write;
};

// The function-local statics are built once, on the first call, and shared by every test that
// follows.
const std::vector<Writer>& Writers() {
  static const ResultSet slot = fixture::FullSlot();
  static const Waveform tone = [] {
    Waveform w(20000, 44100);
    // 20000 frames of a half-amplitude sine, the same on both channels.
    for (int32_t i = 0; i < w.count(); ++i) w.left()[i] = w.right()[i] = std::sin(float(i) * 0.1f) * 0.5f;
    return w;
  }();
  static const ColourPlanes planes = [] {
    ColourPlanes p;
    p.width = 60;
    p.height = 40;
    // Each plane gets 60 × 40 = 2400 values of (i × 37) mod 256.
    for (auto* plane : {&p.red, &p.green, &p.blue})
      for (int i = 0; i < p.width * p.height; ++i) plane->push_back(float((i * 37) % 256));
    return p;
  }();
  static const std::vector<Writer> writers = {
      {"WAV", "signal.wav", [](const std::string& path) { return WriteWavFile(path, tone, 16); }},
      {"result file", "slot.sav",
       [](const std::string& path) { return WriteResultFile(path, ResultFileHeader{}, slot, PolarityFlags{}).ok(); }},
      {"HTML report", "report.htm",
       [](const std::string& path) {
         check::RecordingInteraction ui;
         ReportOptions options;
         options.deviceName = "Card";
         options.samplingMode = SamplingModeText(slot);
         return WriteSlotReport(path, {&slot, {}, "Card"}, options, GlobalOptions{}, ui).ok();
       }},
      {"PNG", "graph.png", [](const std::string& path) { return WritePng(path, planes, false, 0, 0) == 0; }},
      {"settings", "Tsaa.conf",
       [](const std::string& path) { return SettingsStore(path).Save(Settings{}, SaveScope::All); }},
      {"spectrum table of tsaa-cli", "spectrum.csv",
       [](const std::string& path) {
         // The CLI reads this WAV and writes the CSV to `path`. Raw arguments let a name that is
         // not UTF-8 reach it byte for byte.
         const std::string input = check::tempDir("writers_input") + "/tone.wav";
         if (!WriteWavFile(input, tone, 16)) return false;
         return RunCliRaw({"spectrum", input, "--csv", path}) == 0;
       }},
  };
  return writers;
}

TEST(FileWriters, KeepModeAndOwnerOfTheFileTheyReplace) {
  for (const Writer& w : Writers()) {
    const std::string dir = check::tempDir(std::string("mode_") + w.file);
    const std::string path = dir + "/" + w.file;
    Put(path, kOld);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Only root can chown; other users check only the mode.
    const bool root = ::geteuid() == 0;
    if (root) {
      ASSERT_EQ(::chown(path.c_str(), 4321, 5432), 0);
    }
    ASSERT_TRUE(w.write(path)) << w.name;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Masking with 07777 keeps the permission bits and the special bits, and drops the file-type
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << w.name;
    if (root) {
      EXPECT_EQ(st.st_uid, 4321u) << w.name;
      EXPECT_EQ(st.st_gid, 5432u) << w.name;
    }
    // The content changed, so the writer really replaced the file.
    EXPECT_NE(check::readFile(path), kOld) << w.name;
  }
}

TEST(FileWriters, WriteThroughASymlinkToItsTarget) {
  for (const Writer& w : Writers()) {
    const std::string dir = check::tempDir(std::string("link_") + w.file);
    fs::create_directory(dir + "/real");
    const std::string target = dir + "/real/" + w.file;
    Put(target, kOld);
    const std::string link = dir + "/" + w.file;
    // A relative target, so the link resolves inside the test directory.
    fs::create_symlink(std::string("real/") + w.file, link);
    ASSERT_TRUE(w.write(link)) << w.name;
    EXPECT_TRUE(fs::is_symlink(link)) << w.name << ": the link was replaced by a file";
    EXPECT_NE(check::readFile(target), kOld) << w.name << ": the link's target was not written";
    // A link to a file that does not exist yet makes that file.
    const std::string dangling = dir + "/new_" + w.file;
    fs::create_symlink(std::string("real/made_") + w.file, dangling);
    ASSERT_TRUE(w.write(dangling)) << w.name;
    EXPECT_TRUE(fs::is_symlink(dangling)) << w.name;
    EXPECT_TRUE(fs::is_regular_file(dir + "/real/made_" + w.file)) << w.name;
  }
}

TEST(FileWriters, KeepTheExactBytesOfANameThatIsNotUtf8) {
  for (const Writer& w : Writers()) {
    const std::string dir = check::tempDir(std::string("latin1_") + w.file);
    const std::string name = std::string("caf\xE9_") + w.file;  // Latin-1, not UTF-8
    ASSERT_TRUE(w.write(dir + "/" + name)) << w.name;
    const std::vector<std::string> entries = Entries(dir);
    EXPECT_TRUE(std::find(entries.begin(), entries.end(), name) != entries.end()) << w.name;
    // No entry may contain this three-byte sequence, which would appear if the name's bytes had
    // been converted.
    for (const std::string& e : entries) EXPECT_EQ(e.find("\xEF\xBF\xBD"), std::string::npos) << w.name << ": " << e;
  }
}

TEST(FileWriters, RefuseToReplaceWhatIsNoRegularFile) {
  for (const Writer& w : Writers()) {
    const std::string dir = check::tempDir(std::string("fifo_") + w.file);
    const std::string path = dir + "/" + w.file;
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(w.write(path)) << w.name;
    struct stat st {};
    // lstat does not follow links, so the check reads the type of the path itself.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << w.name << ": the FIFO was replaced";
  }
}

// A small file system of its own: the writers meet a really full disk.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& dir) : dir_(dir) {
    // Mounting needs privilege. On failure, mounted_ stays false and the test is skipped.
    mounted_ = ::mount("tsaa-check", dir.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~SmallDisk() {
    // MNT_DETACH unmounts lazily, so handles still open do not stop the unmount.
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

TEST(FileWriters, FullDiskKeepsTheOldFileAndLeavesNothingBehind) {
  const std::string dir = check::tempDir("full_disk");
  SmallDisk disk(dir);
  if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
  for (const Writer& w : Writers()) {
    const std::string path = dir + "/" + w.file;
    Put(path, kOld);
    {
      // Fill every block that is left.
      std::ofstream filler(dir + "/filler", std::ios::binary);
      const std::string block(4096, 'x');
      // 100 blocks × 4096 bytes = 409600 bytes, more than the 256 KiB disk, so the loop ends when
      // a write fails. Flushing each block makes the failure show at once.
      for (int i = 0; i < 100 && filler.write(block.data(), std::streamsize(block.size())); ++i) filler.flush();
    }
    EXPECT_FALSE(w.write(path)) << w.name;
    EXPECT_EQ(check::readFile(path), kOld) << w.name << ": the old file was damaged";
    // Only the filler and the old file may remain; a leftover .part file fails the check.
    std::vector<std::string> expected = {"filler", w.file};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(dir), expected) << w.name << ": something was left";
    // Both files are removed so that the next writer starts on an empty disk.
    fs::remove(path);
    fs::remove(dir + "/filler");
  }
}

TEST(AtomicFile, AnEndingSignalRemovesThePartFile) {
  const std::string dir = check::tempDir("signal_part");
  const std::string path = dir + "/signal.wav";
  Put(path, kOld);
  // For each signal, a child writes 100000 bytes without committing and then raises the signal.
  // The part file must be gone and the old file untouched.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(sig, SIG_DFL);
      AtomicFile file(path);
      if (!file.Open() || !file.Write(std::string(100000, 'n'))) ::_exit(3);
      ::raise(sig);
      ::_exit(4);  // not reached when the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The status must show death by exactly this signal, not a normal exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << " status " << status;
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"signal.wav"}) << "signal " << sig;
    EXPECT_EQ(check::readFile(path), kOld);
  }
}

// Counts SIGINT deliveries made to the test's own handler.
std::atomic<int> g_seen{0};
void CountSignal(int) { ++g_seen; }

TEST(AtomicFile, ASignalSomeoneElseHandlesLeavesTheWriteGoingOn) {
  const std::string dir = check::tempDir("signal_chained");
  const std::string path = dir + "/out.bin";
  // The test's handler is installed before the AtomicFile opens, so the file's handling meets an
  // existing handler; the previous handler is restored afterwards.
  auto* previous = ::signal(SIGINT, CountSignal);
  {
    AtomicFile file(path);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write(std::string_view("first")));
    ::raise(SIGINT);
    EXPECT_EQ(g_seen.load(), 1);  // the run's Cancel still hears it
    ASSERT_TRUE(file.Write(std::string_view(" second")));
    ASSERT_TRUE(file.Commit());
  }
  ::signal(SIGINT, previous);
  // Both writes survive the signal and the commit.
  EXPECT_EQ(check::readFile(path), "first second");
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"out.bin"});
}

TEST(AtomicFile, CtrlCDuringGenerateLeavesNoPartFile) {
  const std::string dir = check::tempDir("generate_interrupt");
  // Watches the directory for creations, so the test can react the moment the part file appears.
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
  // A 192000 Hz, format-33 generate run, with a config file that does not exist.
  QProcess p;
  p.start(QString::fromStdString(check::cliPath()),
          {"generate", "-o", QString::fromStdString(dir + "/signal.wav"), "--rate", "192000", "--format", "33",
           "--config", QString::fromStdString(dir + "/none.conf")});
  ASSERT_TRUE(p.waitForStarted());
  // Interrupt as soon as the hidden file appears.
  alignas(inotify_event) char buffer[4096];
  bool seen = false;
  while (!seen) {
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    // Walks variable-length records: each one is a fixed header followed by `len` name bytes.
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if (e->len > 0 && std::string(e->name).ends_with(".part")) seen = true;
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
  ::kill(pid_t(p.processId()), SIGINT);
  // Waits up to 60 seconds for the interrupted process to end.
  ASSERT_TRUE(p.waitForFinished(60000));
  ::close(watch);
  // CrashExit means the process ended by the signal rather than by calling exit.
  EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);  // ended by the signal, as before
  for (const std::string& e : Entries(dir)) EXPECT_FALSE(e.ends_with(".part")) << e;
}

// ---------------------------------------------------------------- readers

TEST(RegularFile, RefusesAtOnceWhatIsNoRegularFile) {
  const std::string dir = check::tempDir("readers");
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Put(dir + "/small", "abc");
  Put(dir + "/big", std::string(2000, 'b'));
  struct Case {
    std::string path;
    uint64_t cap;
    ReadFault fault;
    size_t size;
  };
  const Case cases[] = {
      {fifo, kSmallFileCap, ReadFault::NotRegular, 0},  // no writer: would block for ever
      {"/dev/zero", kSmallFileCap, ReadFault::NotRegular, 0},  // would never end
      {dir, kSmallFileCap, ReadFault::NotRegular, 0},
      {dir + "/missing", kSmallFileCap, ReadFault::Open, 0},
      {dir + "/small", kSmallFileCap, ReadFault::None, 3},
      {dir + "/big", 1999, ReadFault::TooLarge, 0},
      {dir + "/big", 2000, ReadFault::None, 2000},
  };
  for (const Case& c : cases) {
    // Each case must give both the expected fault and the expected byte count.
    const FileBytes f = ReadRegularFile(c.path, c.cap);
    EXPECT_EQ(f.fault, c.fault) << c.path;
    EXPECT_EQ(f.bytes.size(), c.size) << c.path;
  }
  // The fixed text that names the too-large fault.
  EXPECT_EQ(ReadFaultText(ReadFault::TooLarge), "larger than 16 MB");
}

}  // namespace
}  // namespace tsaa
