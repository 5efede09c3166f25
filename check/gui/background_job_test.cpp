// SPDX-License-Identifier: GPL-3.0-or-later
// Long work on a worker thread: what it asks of the user reaches the user on
// the windows' thread, its progress window's Cancel stops it at the next
// progress step, and the run controller's analysis and WAV writing give on a
// worker exactly what they give in place, or nothing at all when cancelled.
#include "app/base/background_job.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <filesystem>
#include <stdexcept>

#include "app/audio/device_manager.h"
#include "app/base/global_options.h"
#include "app/windows/base/thread_bound_interaction.h"
#include "app/results/test_data.h"
#include "app/run/run_controller.h"
#include "core/fake_device.h"
#include "gui/gui_app.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"
#include "support/shared_library.h"

namespace tsaa {
namespace {

// Records the thread of every call; its progress windows press their own
// Cancel when they are told `cancelAt` (a status text or "percent N").
class ThreadNotingInteraction : public check::RecordingInteraction {
 public:
  std::vector<QThread*> threads;
  std::string cancelAt;
  int cancelPresses = 0;

  void message(const std::string& text, const std::string& caption, MessageIcon icon) override {
    threads.push_back(QThread::currentThread());
    RecordingInteraction::message(text, caption, icon);
  }
  bool askYesNo(const std::string& text, const std::string& caption) override {
    threads.push_back(QThread::currentThread());
    return RecordingInteraction::askYesNo(text, caption);
  }
  std::unique_ptr<ProgressDisplay> openProgress(const std::string& title) override {
    threads.push_back(QThread::currentThread());
    return std::make_unique<Window>(*this, RecordingInteraction::openProgress(title));
  }

 private:
  class Window : public ProgressDisplay {
   public:
    Window(ThreadNotingInteraction& owner, std::unique_ptr<ProgressDisplay> log)
        : owner_(owner), log_(std::move(log)) {}
    void setStatus(const std::string& text) override {
      Note();
      log_->setStatus(text);
      if (text == owner_.cancelAt) Press();
    }
    void setPercent(int percent) override {
      Note();
      log_->setPercent(percent);
      if ("percent " + std::to_string(percent) == owner_.cancelAt) Press();
    }
    void enableCancel(bool enable) override {
      Note();
      enabled_ = enable;
      log_->enableCancel(enable);
    }
    void close() override { log_->close(); }
    void setCancelHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

   private:
    void Note() { owner_.threads.push_back(QThread::currentThread()); }
    // What a click on an enabled Cancel button does.
    void Press() {
      if (!enabled_ || !handler_) return;
      ++owner_.cancelPresses;
      handler_();
    }
    ThreadNotingInteraction& owner_;
    std::unique_ptr<ProgressDisplay> log_;
    std::function<void()> handler_;
    bool enabled_ = false;
  };
};

bool AllOn(const std::vector<QThread*>& threads, QThread* thread) {
  for (QThread* t : threads)
    if (t != thread) return false;
  return !threads.empty();
}

TEST(BackgroundJob, AWorkersQuestionsAndProgressReachTheUserOnTheWindowsThread) {
  check::GuiApp();
  ThreadNotingInteraction inner;
  inner.questionAnswers = {false};
  ThreadBoundInteraction ui(inner);
  QThread* workerThread = nullptr;
  bool answer = true;
  // The windows' thread keeps turning its event loop while the work runs.
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(0);
  RunInBackground([&] {
    workerThread = QThread::currentThread();
    ui.message("Half way", "Info", MessageIcon::Information);
    answer = ui.askYesNo("Go on?", "Question");
    std::unique_ptr<ProgressDisplay> progress = ui.openProgress("Working");
    progress->setStatus("Step");
    progress->setPercent(40);
    while (ticks < 3) QThread::msleep(1);  // proves the loop turns while the work waits
    progress->close();
  });
  ticker.stop();
  EXPECT_NE(workerThread, QThread::currentThread());
  EXPECT_TRUE(AllOn(inner.threads, QThread::currentThread()));
  ASSERT_EQ(inner.messages.size(), 1u);
  EXPECT_EQ(inner.messages[0].text, "Half way");
  EXPECT_FALSE(answer);  // the scripted answer came back to the worker
  ASSERT_EQ(inner.progress.size(), 1u);
  EXPECT_EQ(inner.progress[0]->statuses, std::vector<std::string>{"Step"});
  EXPECT_EQ(inner.progress[0]->percents, std::vector<int>{40});
  // A job's window offers Cancel from its start.
  EXPECT_EQ(inner.progress[0]->cancelStates, std::vector<bool>{true});
  EXPECT_TRUE(inner.progress[0]->closed);
  EXPECT_GE(ticks, 3);
}

TEST(BackgroundJob, CancelStopsTheJobAtItsNextProgressStepAndFailuresComeBack) {
  check::GuiApp();
  ThreadNotingInteraction inner;
  inner.cancelAt = "percent 30";
  ThreadBoundInteraction ui(inner);
  int reached = -1;
  EXPECT_THROW(RunInBackground([&] {
                 std::unique_ptr<ProgressDisplay> progress = ui.openProgress("Counting");
                 for (int p = 0; p <= 100; p += 10) {
                   progress->setPercent(p);
                   reached = p;
                   progress->enableCancel(false);  // a job's Cancel stays on
                 }
               }),
               WorkCancelled);
  EXPECT_EQ(inner.cancelPresses, 1);
  EXPECT_EQ(reached, 30);  // the step after the press threw
  EXPECT_EQ(inner.progress[0]->percents, (std::vector<int>{0, 10, 20, 30}));
  EXPECT_EQ(inner.progress[0]->cancelStates, std::vector<bool>{true});

  EXPECT_THROW(RunInBackground([] { throw std::runtime_error("disk full"); }), std::runtime_error);
  EXPECT_FALSE(BackgroundJob::AnyRunning());
  // Outside a job nothing is cancelled and calls go straight through.
  EXPECT_EQ(BackgroundJob::Current(), nullptr);
  EXPECT_NO_THROW(ThrowIfJobCancelled());
}

// A controller over a fake device whose long work runs on a worker (or in place).
struct Rig {
  ThreadNotingInteraction inner;
  ThreadBoundInteraction ui{inner};
  AudioDeviceManager manager{nullptr};
  GlobalOptions options;
  RunTests run{check::SharedLibrary(), ui, options};
  RunController controller{run, manager, ui};

  explicit Rig(bool background) {
    check::GuiApp();
    std::vector<std::unique_ptr<CAbstractDevice>> kinds;
    kinds.push_back(std::make_unique<check::FakeDevice>());
    manager.BuildDeviceLists(std::move(kinds));
    if (background) controller.runner = RunInBackground;
  }
};

const std::vector<int32_t> kSome{1, 3, 5, 7};

TEST(BackgroundJob, TheControllersWavFileAndItsAnalysisOnAWorkerEqualThoseInPlace) {
  const std::string dir = check::tempDir("background_job_equal");
  Rig inPlace(false), worker(true);
  const std::string a = dir + "/in_place.wav", b = dir + "/worker.wav";
  ASSERT_TRUE(inPlace.controller.WriteTestSignalFile(kSome, a));
  ASSERT_TRUE(worker.controller.WriteTestSignalFile(kSome, b));
  EXPECT_EQ(std::filesystem::file_size(a), std::filesystem::file_size(b));

  ASSERT_EQ(inPlace.controller.AnalyzeWavFileRun(kSome, a), AnalysisOutcome::Done);
  ASSERT_EQ(worker.controller.AnalyzeWavFileRun(kSome, b), AnalysisOutcome::Done);
  for (int32_t k : kSome) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(inPlace.run.results[size_t(k)] && worker.run.results[size_t(k)]);
    EXPECT_EQ(inPlace.run.results[size_t(k)]->Serialize(), worker.run.results[size_t(k)]->Serialize());
  }
  EXPECT_TRUE(worker.inner.messages.empty());
  EXPECT_TRUE(AllOn(worker.inner.threads, QThread::currentThread()));
  EXPECT_FALSE(worker.controller.progress().isOpen());
}

TEST(BackgroundJob, CancelDuringTheAnalysisOrTheWavFileLeavesNoResultsAndNoFile) {
  const std::string dir = check::tempDir("background_job_cancel");
  const std::string signal = dir + "/signal.wav";
  {
    Rig rig(true);
    ASSERT_TRUE(rig.controller.WriteTestSignalFile(kSome, signal));
    // The progress window's Cancel reaches the controller, as the session wires it.
    QObject::connect(&rig.controller.progress(), &ProgressReporter::cancelRequested,
                     [&] { rig.controller.Cancel(); });
    rig.inner.cancelAt = "Preparing to analyze results...";
    EXPECT_EQ(rig.controller.AnalyzeWavFileRun(kSome, signal), AnalysisOutcome::Cancelled);
    EXPECT_EQ(rig.inner.cancelPresses, 1);
    for (int32_t k : kSome) EXPECT_FALSE(rig.run.results[size_t(k)]) << k;
    EXPECT_TRUE(rig.inner.messages.empty()) << rig.inner.messages.front().text;
    EXPECT_FALSE(rig.controller.progress().isOpen());
  }
  {
    Rig rig(true);
    QObject::connect(&rig.controller.progress(), &ProgressReporter::cancelRequested,
                     [&] { rig.controller.Cancel(); });
    rig.inner.cancelAt = "Generating test signals...";
    const std::string cancelled = dir + "/cancelled.wav";
    EXPECT_FALSE(rig.controller.WriteTestSignalFile(kSome, cancelled));
    EXPECT_FALSE(std::filesystem::exists(cancelled));
    EXPECT_FALSE(rig.run.signal.has_value());
    EXPECT_FALSE(rig.controller.Active());
    // Only the finished signal is in the folder: no part file was left.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1);
  }
}

}  // namespace
}  // namespace tsaa
