// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress window of every long operation, as its users drive it: status
// text, percentage, a bar that can run on its own by timer towards a target
// (while the sound card plays nothing marks the progress of a buffer), and a
// Cancel button whose press reaches the owner as a queued cancel event.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tsaa {

class ProgressDisplay;
class UserInteraction;

// The timer of one AnimateTo: every `intervalMs` the bar moves by `step` percent.
struct AnimationPlan {
  int intervalMs = 0;  // 0: no timer (nothing to animate)
  float step = 0.0f;
};

// interval = rounded(seconds * 1000 / (target - current)) with step 1; below
// 100 ms the step grows to (target - current) * 0.1 / seconds at 100 ms.
// A target not above `current`, or no time, plans no timer.
AnimationPlan PlanAnimation(float current, int32_t target, float seconds);
// One tick: current + step, limited to target.
float AnimationTick(float current, float step, int32_t target);

class ProgressReporter : public QObject {
  Q_OBJECT

 public:
  // `onCancel` is what the Cancel button means to the owner; it always runs
  // later, from the event loop of the thread this object lives on.
  explicit ProgressReporter(UserInteraction& ui, std::function<void()> onCancel = {});
  ~ProgressReporter() override;
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  // Shows the window with Cancel disabled and the bar at 0; nothing when open.
  void Open();
  void SetText(const std::string& text);
  // Repaints only when the value changes.
  void SetPercent(int32_t percent);
  // Lets the bar run from its present position to `target` over `seconds`.
  void AnimateTo(int32_t target, float seconds);
  // Stops the animation if the bar has not reached its target.
  void StopAnimation();
  void EnableCancel(bool enable);
  // Closes the window and keeps the elapsed time; nothing when closed.
  void Close();

  // The Cancel button. Safe from any thread: the cancel event is queued.
  void RequestCancel();

  bool isOpen() const { return display_ != nullptr; }
  bool animating() const { return timer_.isActive(); }
  int32_t shownPercent() const { return shownPercent_; }
  float current() const { return current_; }
  int intervalMs() const { return timer_.interval(); }
  float step() const { return step_; }
  int64_t elapsedMs() const { return elapsedMs_; }

 signals:
  void cancelRequested();

 private:
  void Tick();

  UserInteraction& ui_;
  std::unique_ptr<ProgressDisplay> display_;
  QTimer timer_;  // the animation timer
  int32_t shownPercent_ = -1;
  int32_t position_ = 0;  // the bar's position
  float current_ = 0.0f;
  float step_ = 0.0f;
  int32_t target_ = 0;
  std::chrono::steady_clock::time_point startTime_;
  int64_t elapsedMs_ = 0;
};

}  // namespace tsaa
