// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/base/background_job.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <thread>

namespace tsaa {

namespace {
// Each thread sees its own pointer, so only code running inside a RunInBackground worker finds a
// job here; on the calling thread, and under RunInPlace, it stays null and ThrowIfJobCancelled
// does nothing.
thread_local BackgroundJob* currentJob = nullptr;
// Counts RunInBackground calls that have not returned yet; AnyRunning reads it from any thread.
std::atomic<int> jobsRunning{0};
}  // namespace

// Makes `job` the calling thread's job while it lives.
class JobScope {
 public:
  // Saving the previous job lets scopes nest: the outer job comes back when the inner scope ends.
  explicit JobScope(BackgroundJob& job) : previous_(currentJob) { currentJob = &job; }
  ~JobScope() { currentJob = previous_; }
  JobScope(const JobScope&) = delete;
  JobScope& operator=(const JobScope&) = delete;

 private:
  BackgroundJob* previous_;
};

BackgroundJob* BackgroundJob::Current() { return currentJob; }

bool BackgroundJob::AnyRunning() { return jobsRunning.load() > 0; }

void ThrowIfJobCancelled() {
  if (currentJob) currentJob->ThrowIfCancelled();
}

void RunOnThreadOf(QObject* context, const std::function<void()>& fn) {
  if (!context || context->thread() == QThread::currentThread()) {
    fn();
    return;
  }
  // `fn` is captured by reference; that holds only because the blocking connection waits until
  // `fn` has run on the context's thread. From a RunInBackground worker, the caller's loop below
  // serves the call.
  QMetaObject::invokeMethod(context, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void RunInPlace(const std::function<void()>& work) { work(); }

void RunInBackground(const std::function<void()>& work) {
  jobsRunning.fetch_add(1);
  // The destructor lowers the count on every way out, including the rethrow at the end.
  struct Count {
    ~Count() { jobsRunning.fetch_sub(1); }
  } count;
  QEventLoop loop;
  std::exception_ptr thrown;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    {
      // The job and its scope end inside this block, so the worker's currentJob is back to null
      // before `done` is set.
      BackgroundJob job;
      JobScope scope(job);
      try {
        work();
      } catch (...) {
        thrown = std::current_exception();
      }
    }
    // `done` is stored before the quit is queued. A worker that ends before the check below skips
    // exec entirely; one that ends after the check still has its queued quit served once exec
    // starts.
    done.store(true);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // Calls the worker forwards to this thread are served by this loop.
  if (!done.load()) loop.exec();
  worker.join();
  // `thrown` is written only by the worker, and it is read here only after join.
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace tsaa
