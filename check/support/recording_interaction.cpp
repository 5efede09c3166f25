// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recording_interaction.h"

#include <algorithm>

#include "app/base/language.h"

namespace tsaa::check {
namespace {

// Each call appends to the shared RecordedProgress, in order. The destructor also sets closed, so
// a display that is destroyed without close() still reads as closed. owner_ is a reference, so the
// RecordingInteraction must outlive every display it opened.
class RecordingProgress : public ProgressDisplay {
 public:
  RecordingProgress(std::shared_ptr<RecordedProgress> log, const RecordingInteraction& owner)
      : log_(std::move(log)), owner_(owner) {}
  ~RecordingProgress() override { log_->closed = true; }
  void setStatus(const std::string& text) override { log_->statuses.push_back(text); }
  void setPercent(int percent) override { log_->percents.push_back(percent); }
  void enableCancel(bool enable) override { log_->cancelStates.push_back(enable); }
  void close() override { log_->closed = true; }
  // As its interaction speaks (which a test keeps alive while a display lives).
  std::string words(const SaidText& t) const override { return owner_.words(t); }

 private:
  std::shared_ptr<RecordedProgress> log_;
  const RecordingInteraction& owner_;
};

// Pops and returns the front of a script queue, or returns fallback when the queue is empty. For
// example, questionAnswers {false} answers the first question false and every later one with
// defaultAnswer.
template <typename T>
T TakeFront(std::deque<T>& queue, T fallback) {
  if (queue.empty()) return fallback;
  T v = std::move(queue.front());
  queue.pop_front();
  return v;
}

}  // namespace

std::string RecordingInteraction::words(const SaidText& t) const {
  // Falls back to the English text when the interaction is set to English, and also when the
  // loaded language has no text for this slot.
  if (!speaksLoadedLanguage || Lng(t.slot).empty()) return t.english;
  return Lng(t.slot);
}

void RecordingInteraction::message(const std::string& text, const std::string& caption, MessageIcon icon) {
  messages.push_back({text, caption, icon});
}

bool RecordingInteraction::askOkCancel(const std::string& text, const std::string& caption) {
  // askOkCancel and askYesNo take from the same questionAnswers queue, so a script is used in the
  // order the questions come, whatever their kind.
  const bool answer = TakeFront(questionAnswers, defaultAnswer);
  questions.push_back({text, caption, true, answer});
  return answer;
}

bool RecordingInteraction::askYesNo(const std::string& text, const std::string& caption) {
  const bool answer = TakeFront(questionAnswers, defaultAnswer);
  questions.push_back({text, caption, false, answer});
  return answer;
}

std::optional<std::string> RecordingInteraction::chooseOpenFile(const std::string& title,
                                                                const std::vector<FileFilter>& filters, int*) {
  // Open and save requests share fileAnswers. When the queue is empty the answer is nullopt, which
  // is recorded as a cancelled dialog. The filter index is not touched for an open request.
  auto answer = TakeFront(fileAnswers, std::optional<std::string>());
  fileRequests.push_back({title, "", false, filters, answer});
  return answer;
}

std::optional<std::string> RecordingInteraction::chooseSaveFile(const std::string& title,
                                                                const std::string& defaultName,
                                                                const std::vector<FileFilter>& filters,
                                                                int* filterIndex) {
  auto answer = TakeFront(fileAnswers, std::optional<std::string>());
  fileRequests.push_back({title, defaultName, true, filters, answer});
  // Only save requests use filterAnswers. An entry is popped even when filterIndex is null, so the
  // script stays in step with the save calls. When the queue is empty, *filterIndex keeps its
  // value.
  if (!filterAnswers.empty()) {
    if (filterIndex) *filterIndex = filterAnswers.front();
    filterAnswers.pop_front();
  }
  return answer;
}

std::optional<int> RecordingInteraction::chooseSlot(const std::string& title, const std::vector<bool>&) {
  slotRequests.push_back(title);
  // The title is recorded first. An empty queue answers nullopt, which means cancelled.
  return TakeFront(slotAnswers, std::optional<int>());
}

std::optional<std::pair<int, int>> RecordingInteraction::chooseImageSize(const std::string&, int width, int height) {
  imageSizeRequests.emplace_back(width, height);
  // When the queue is empty the proposal is accepted as it stands: a proposal of 800 by 600
  // returns {800, 600}. A queued nullopt cancels instead.
  return TakeFront(imageSizeAnswers, std::optional<std::pair<int, int>>(std::pair{width, height}));
}

std::unique_ptr<ProgressDisplay> RecordingInteraction::openProgress(const std::string& title) {
  // The log is shared with the returned display, so a test can still read it after the display has
  // been destroyed.
  auto log = std::make_shared<RecordedProgress>();
  log->title = title;
  progress.push_back(log);
  return std::make_unique<RecordingProgress>(log, *this);
}

int RecordingInteraction::countMessages(const std::string& text) const {
  return int(std::count_if(messages.begin(), messages.end(), [&](const auto& m) { return m.text == text; }));
}

bool RecordingInteraction::hasMessageContaining(const std::string& part) const {
  return std::any_of(messages.begin(), messages.end(),
                     [&](const auto& m) { return m.text.find(part) != std::string::npos; });
}

// Only the records are cleared. The scripts and defaultAnswer stay, so queued answers carry over
// to later calls.
void RecordingInteraction::clear() {
  messages.clear();
  questions.clear();
  fileRequests.clear();
  slotRequests.clear();
  imageSizeRequests.clear();
  progress.clear();
}

}  // namespace tsaa::check
