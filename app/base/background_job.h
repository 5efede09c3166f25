// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Long work (an analysis, a report, a WAV file, a spectrum) on a worker
// thread while the thread that started it keeps its event loop turning, so
// its windows repaint and its Cancel button can be pressed. A cancelled job
// stops at its next progress step by throwing WorkCancelled, which is no
// std::exception so that no "catch (const std::exception&)" of the core
// mistakes it for a failure; every file the core writes is atomic, so an
// abandoned job leaves nothing half-written.

#include <QObject>

#include <atomic>
#include <functional>

namespace tsaa {

// Thrown at a progress step of a cancelled job.
struct WorkCancelled {};

// The job the calling thread runs.
class BackgroundJob {
 public:
  BackgroundJob() = default;
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // The job of the calling thread; null outside a job (then nothing is cancelled).
  static BackgroundJob* Current();
  // A RunInBackground has not returned yet: windows refuse to start other
  // work or to close under it.
  static bool AnyRunning();

  // From any thread: the job stops at its next progress step.
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  void ThrowIfCancelled() const {
    if (cancelled()) throw WorkCancelled{};
  }

 private:
  friend class JobScope;
  std::atomic<bool> cancelled_{false};
};

// Throws WorkCancelled when the calling thread's job was cancelled.
void ThrowIfJobCancelled();

// Runs `fn` on the thread of `context` and waits for it; directly when the
// caller is on that thread already.
void RunOnThreadOf(QObject* context, const std::function<void()>& fn);

// How a caller runs long work: `work` runs (maybe on another thread) and this
// returns when it has ended, with whatever `work` threw thrown again here.
using WorkRunner = std::function<void(const std::function<void()>& work)>;

// In place, on the calling thread (tsaa-cli, tests of the core).
void RunInPlace(const std::function<void()>& work);
// On a worker thread, while the calling thread's event loop runs until the work has ended.
void RunInBackground(const std::function<void()>& work);

}  // namespace tsaa
