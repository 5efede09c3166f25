// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A UserInteraction for tests: records every message, question, file and slot
// request and every progress update, and answers from queued scripts. An empty
// queue answers with the default (questions: the default answer, files and
// slots: cancelled).

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/user_interaction.h"

namespace tsaa::check {

struct RecordedMessage {
  std::string text;
  std::string caption;
  MessageIcon icon;
};

struct RecordedQuestion {
  std::string text;
  std::string caption;
  bool okCancel;  // false: a Yes/No question
  bool answer;
};

struct RecordedFileRequest {
  std::string title;
  std::string defaultName;  // empty for an open request
  bool save;
  std::vector<FileFilter> filters;
  std::optional<std::string> answer;
};

// Everything one progress window was told, in order.
struct RecordedProgress {
  std::string title;
  std::vector<std::string> statuses;
  std::vector<int> percents;
  std::vector<bool> cancelStates;
  bool closed = false;
};

class RecordingInteraction : public UserInteraction {
 public:
  // Scripts, consumed first in first out.
  std::deque<bool> questionAnswers;
  std::deque<std::optional<std::string>> fileAnswers;
  // The file type chosen in a save dialog (index into its filters); none: left as it was.
  std::deque<int> filterAnswers;
  std::deque<std::optional<int>> slotAnswers;
  // Picture sizes; an empty queue answers with the proposal.
  std::deque<std::optional<std::pair<int, int>>> imageSizeAnswers;
  bool defaultAnswer = true;
  // Speak the loaded language as the desktop program does (else English, as tsaa-cli).
  bool speaksLoadedLanguage = false;

  // What happened.
  std::vector<RecordedMessage> messages;
  std::vector<RecordedQuestion> questions;
  std::vector<RecordedFileRequest> fileRequests;
  std::vector<std::string> slotRequests;
  std::vector<std::pair<int, int>> imageSizeRequests;  // the proposals
  // Shared with the ProgressDisplay objects so they may outlive the request.
  std::vector<std::shared_ptr<RecordedProgress>> progress;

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
  std::optional<std::pair<int, int>> chooseImageSize(const std::string& title, int width, int height) override;
  std::unique_ptr<ProgressDisplay> openProgress(const std::string& title) override;

  // How many recorded messages have exactly this text.
  int countMessages(const std::string& text) const;
  // True when some recorded message contains `part`.
  bool hasMessageContaining(const std::string& part) const;
  void clear();
};

}  // namespace tsaa::check
