// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A user interaction that may be called from a worker thread: every call made
// off the thread it was created on runs on that thread (the windows' thread)
// and the caller waits for the answer. Calls on that thread go straight
// through. A progress window opened by a job is made on that thread too; its
// Cancel button cancels the job, and the job stops at its next progress step.

#include <QObject>

#include <memory>

#include "app/base/user_interaction.h"

namespace tsaa {

class BackgroundJob;

class ThreadBoundInteraction : public UserInteraction {
 public:
  explicit ThreadBoundInteraction(UserInteraction& inner);
  ~ThreadBoundInteraction() override;

  // Read on the windows' thread, where a language switch replaces the texts.
  std::string words(const SaidText& t) const override;
  void message(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool askOkCancel(const std::string& text, const std::string& caption) override;
  bool askYesNo(const std::string& text, const std::string& caption) override;
  std::optional<std::string> chooseOpenFile(const std::string& title, const std::vector<FileFilter>& filters,
                                            int* filterIndex = nullptr) override;
  std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& defaultName,
                                            const std::vector<FileFilter>& filters,
                                            int* filterIndex = nullptr) override;
  std::optional<int> chooseSlot(const std::string& title, const std::vector<bool>& occupied) override;
  std::optional<std::pair<int, int>> chooseChannelPair(const std::string& title, int channels) override;
  std::unique_ptr<ProgressDisplay> openProgress(const std::string& title) override;
  void offerToOpen(const std::string& text, const std::string& path) override;

  UserInteraction& inner() { return inner_; }
  QObject* context() { return &context_; }

 private:
  UserInteraction& inner_;
  mutable QObject context_;  // lives on the thread the calls are taken to
};

// A progress display that lives on `context`'s thread, as the calling job
// sees it: each call first stops a cancelled job, then runs over there. With
// a job, the display's Cancel button is on and cancels it; the job's own
// enableCancel calls are then left to the job.
std::unique_ptr<ProgressDisplay> ForwardProgress(std::unique_ptr<ProgressDisplay> display, QObject* context,
                                                 BackgroundJob* job);

}  // namespace tsaa
