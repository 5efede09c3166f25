// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The only way the headless core talks to the user. The desktop program answers
// with Qt dialogs, tsaa-cli with stderr and command-line choices, tests with
// scripted answers (RecordingInteraction).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/said_texts.h"

namespace tsaa {

enum class MessageIcon { Warning, Information, Error, Question, None };

struct FileFilter {
  std::string label;     // e.g. "WAV files (*.wav)"
  std::string patterns;  // e.g. "*.wav"
};

class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  virtual void setStatus(const std::string& text) = 0;
  virtual void setPercent(int percent) = 0;  // 0..100, the bar and "%d %%"
  virtual void enableCancel(bool enable) = 0;
  virtual void close() = 0;
  // The window's Cancel button calls `handler` on the main thread; the owner of
  // the operation decides what cancelling means. Displays without a button ignore it.
  virtual void setCancelHandler(std::function<void()> handler) { (void)handler; }
  // `t` in the language of whoever watches the window (as UserInteraction::words).
  virtual std::string words(const SaidText& t) const { return t.english; }
};

class UserInteraction {
 public:
  virtual ~UserInteraction() = default;
  // `t` in the language this listener speaks. English unless a listener
  // speaks the loaded language (the desktop program does).
  virtual std::string words(const SaidText& t) const { return t.english; }
  // A modal message box; caption "Error", "Warning", "Info", "File error", ...
  virtual void message(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
  // OK/Cancel question; true for OK.
  virtual bool askOkCancel(const std::string& text, const std::string& caption) = 0;
  // Yes/No question; true for Yes.
  virtual bool askYesNo(const std::string& text, const std::string& caption) = 0;
  // Empty optional when the user cancels.
  virtual std::optional<std::string> chooseOpenFile(const std::string& title, const std::vector<FileFilter>& filters,
                                                    int* filterIndex = nullptr) = 0;
  virtual std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& defaultName,
                                                    const std::vector<FileFilter>& filters,
                                                    int* filterIndex = nullptr) = 0;
  // Slot 0..3, or empty when cancelled. `occupied` tells which slots hold results.
  virtual std::optional<int> chooseSlot(const std::string& title, const std::vector<bool>& occupied) = 0;
  // The two channels (0-based, left and right) to take from a file of `channels` > 2
  // channels; empty when cancelled. Without a way to ask: the first two.
  virtual std::optional<std::pair<int, int>> chooseChannelPair(const std::string& title, int channels) {
    (void)title;
    (void)channels;
    return std::pair{0, 1};
  }
  // The width and height of a picture to save, proposed as given; empty when
  // cancelled. Without a way to ask: the proposal.
  virtual std::optional<std::pair<int, int>> chooseImageSize(const std::string& title, int width, int height) {
    (void)title;
    return std::pair{width, height};
  }
  // A progress window; owned by the caller, closed when destroyed.
  virtual std::unique_ptr<ProgressDisplay> openProgress(const std::string& title) = 0;
  // A long job has written `path`: `text` says so and the user may open the
  // file (a report) or, for any file, its folder. Without a way to offer: nothing.
  virtual void offerToOpen(const std::string& text, const std::string& path) {
    (void)text;
    (void)path;
  }
};

// `line` in the language `ui` speaks, its figures filled in.
inline std::string Words(const UserInteraction& ui, const SaidLine& line) {
  return Filled(ui.words(line.text), line.arguments);
}

}  // namespace tsaa
