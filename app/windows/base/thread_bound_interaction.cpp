// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/base/thread_bound_interaction.h"

#include <QThread>

#include "app/base/background_job.h"

namespace tsaa {

namespace {

// Wraps a display that lives on the context's thread; each call is carried over with
// RunOnThreadOf, and with a job, each status or percent update first checks for cancellation.
class ForwardedProgress : public ProgressDisplay {
 public:
  ForwardedProgress(std::unique_ptr<ProgressDisplay> inner, QObject* context, BackgroundJob* job)
      : inner_(std::move(inner)), context_(context), job_(job) {
    // Without a job, no Cancel wiring is made and the display keeps its own handler.
    if (!job_) return;
    RunOnThreadOf(context_, [this] {
      // The handler captures only the job pointer, so pressing Cancel just marks the job; the job
      // then stops at its next Step.
      inner_->setCancelHandler([job = job_] { job->Cancel(); });
      inner_->enableCancel(true);
    });
  }
  // The inner display is destroyed on its own thread, not on the worker that drops the wrapper.
  ~ForwardedProgress() override {
    RunOnThreadOf(context_, [this] { inner_.reset(); });
  }
  void setStatus(const std::string& text) override {
    // A cancelled job throws here, before the update is sent, so cancellation takes effect at the
    // next progress step.
    Step();
    // The lambda takes the arguments by reference, which needs RunOnThreadOf to finish the call
    // before returning.
    RunOnThreadOf(context_, [&] { inner_->setStatus(text); });
  }
  void setPercent(int percent) override {
    Step();
    RunOnThreadOf(context_, [&] { inner_->setPercent(percent); });
  }
  void enableCancel(bool enable) override {
    // With a job, the constructor already enabled Cancel; the job's own calls are ignored so they
    // cannot switch it off.
    if (job_) return;
    RunOnThreadOf(context_, [&] { inner_->enableCancel(enable); });
  }
  void close() override {
    RunOnThreadOf(context_, [&] { inner_->close(); });
  }
  void setCancelHandler(std::function<void()> handler) override {
    // Likewise, the job's cancel handler stays the one set in the constructor.
    if (job_) return;
    RunOnThreadOf(context_, [&] { inner_->setCancelHandler(std::move(handler)); });
  }
  // Asked on the windows' thread: a language switch never races the lookup.
  std::string words(const SaidText& t) const override {
    std::string out;
    RunOnThreadOf(context_, [&] { out = inner_->words(t); });
    return out;
  }

 private:
  void Step() const {
    if (job_) job_->ThrowIfCancelled();
  }

  std::unique_ptr<ProgressDisplay> inner_;
  QObject* context_;
  BackgroundJob* job_;
};

}  // namespace

std::unique_ptr<ProgressDisplay> ForwardProgress(std::unique_ptr<ProgressDisplay> display, QObject* context,
                                                 BackgroundJob* job) {
  // A null display stays null instead of being wrapped.
  if (!display) return nullptr;
  return std::make_unique<ForwardedProgress>(std::move(display), context, job);
}

ThreadBoundInteraction::ThreadBoundInteraction(UserInteraction& inner) : inner_(inner) {}
ThreadBoundInteraction::~ThreadBoundInteraction() = default;

std::string ThreadBoundInteraction::words(const SaidText& t) const {
  std::string out;
  // The lookup runs on the windows' thread, where a language switch replaces the texts, and the
  // result is copied back.
  RunOnThreadOf(&context_, [&] { out = inner_.words(t); });
  return out;
}

void ThreadBoundInteraction::message(const std::string& text, const std::string& caption, MessageIcon icon) {
  RunOnThreadOf(&context_, [&] { inner_.message(text, caption, icon); });
}

bool ThreadBoundInteraction::askOkCancel(const std::string& text, const std::string& caption) {
  // The answer is written on the other thread and read here once the call has come back.
  bool answer = false;
  RunOnThreadOf(&context_, [&] { answer = inner_.askOkCancel(text, caption); });
  return answer;
}

bool ThreadBoundInteraction::askYesNo(const std::string& text, const std::string& caption) {
  bool answer = false;
  RunOnThreadOf(&context_, [&] { answer = inner_.askYesNo(text, caption); });
  return answer;
}

std::optional<std::string> ThreadBoundInteraction::chooseOpenFile(const std::string& title,
                                                                  const std::vector<FileFilter>& filters,
                                                                  int* filterIndex) {
  std::optional<std::string> answer;
  RunOnThreadOf(&context_, [&] { answer = inner_.chooseOpenFile(title, filters, filterIndex); });
  return answer;
}

std::optional<std::string> ThreadBoundInteraction::chooseSaveFile(const std::string& title,
                                                                  const std::string& defaultName,
                                                                  const std::vector<FileFilter>& filters,
                                                                  int* filterIndex) {
  std::optional<std::string> answer;
  RunOnThreadOf(&context_, [&] { answer = inner_.chooseSaveFile(title, defaultName, filters, filterIndex); });
  return answer;
}

std::optional<int> ThreadBoundInteraction::chooseSlot(const std::string& title, const std::vector<bool>& occupied) {
  std::optional<int> answer;
  RunOnThreadOf(&context_, [&] { answer = inner_.chooseSlot(title, occupied); });
  return answer;
}

std::optional<std::pair<int, int>> ThreadBoundInteraction::chooseChannelPair(const std::string& title, int channels) {
  std::optional<std::pair<int, int>> answer;
  RunOnThreadOf(&context_, [&] { answer = inner_.chooseChannelPair(title, channels); });
  return answer;
}

std::unique_ptr<ProgressDisplay> ThreadBoundInteraction::openProgress(const std::string& title) {
  // On the windows' thread itself the display is returned directly, without forwarding or job
  // checks.
  if (context_.thread() == QThread::currentThread()) return inner_.openProgress(title);
  std::unique_ptr<ProgressDisplay> display;
  // The display is made on the windows' thread, then wrapped with the job running this call (if
  // any), so its Cancel button cancels that job.
  RunOnThreadOf(&context_, [&] { display = inner_.openProgress(title); });
  return ForwardProgress(std::move(display), &context_, BackgroundJob::Current());
}

void ThreadBoundInteraction::offerToOpen(const std::string& text, const std::string& path) {
  RunOnThreadOf(&context_, [&] { inner_.offerToOpen(text, path); });
}

}  // namespace tsaa
