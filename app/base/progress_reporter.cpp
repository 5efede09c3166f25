// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/base/progress_reporter.h"

#include <QMetaObject>

#include "app/base/user_interaction.h"

namespace tsaa {

namespace {
// Adds 0.5 and truncates, so 42.5 shows as 43 and 42.4 as 42.
int32_t Rounded(float x) { return int32_t(x + 0.5f); }
}  // namespace

AnimationPlan PlanAnimation(float current, int32_t target, float seconds) {
  const float span = float(target) - current;
  // The negated comparison also rejects a NaN `seconds`, since every comparison with NaN is false.
  if (span <= 0.0f || !(seconds > 0.0f)) return {};
  AnimationPlan plan;
  plan.step = 1.0f;
  // For example, current 20, target 80 over 3 s gives span 60 and 3000 / 60 = 50 ms, below 100, so
  // the step becomes 60 * 0.1 / 3 = 2 percent every 100 ms: 30 ticks in 3 s. A span of 10 over 5 s
  // keeps step 1 at 500 ms.
  plan.intervalMs = Rounded(seconds * 1000.0f / span);
  if (plan.intervalMs < 100) {
    plan.step = span * 0.1f / seconds;
    plan.intervalMs = 100;
  }
  return plan;
}

float AnimationTick(float current, float step, int32_t target) {
  const float next = current + step;
  return next > float(target) ? float(target) : next;
}

ProgressReporter::ProgressReporter(UserInteraction& ui, std::function<void()> onCancel) : ui_(ui) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &ProgressReporter::Tick);
  if (onCancel) connect(this, &ProgressReporter::cancelRequested, this, std::move(onCancel));
}

ProgressReporter::~ProgressReporter() { Close(); }

void ProgressReporter::Open() {
  if (display_) return;
  display_ = ui_.openProgress("");
  display_->setCancelHandler([this] { RequestCancel(); });
  display_->enableCancel(false);
  shownPercent_ = -1;
  position_ = 0;
  current_ = 0.0f;
  startTime_ = std::chrono::steady_clock::now();
}

void ProgressReporter::SetText(const std::string& text) {
  if (display_) display_->setStatus(text);
}

void ProgressReporter::SetPercent(int32_t percent) {
  if (!display_ || percent == shownPercent_) return;
  shownPercent_ = percent;
  position_ = percent;
  display_->setPercent(percent);
}

void ProgressReporter::AnimateTo(int32_t target, float seconds) {
  // Stops a running animation first, so two timers never drive the bar at once.
  timer_.stop();
  // Starts from the last shown integer position, not from the previous animation's fractional
  // value.
  current_ = float(position_);
  target_ = target;
  const AnimationPlan plan = PlanAnimation(current_, target, seconds);
  step_ = plan.step;
  if (plan.intervalMs == 0) {
    // Nothing to run towards (or no time to do it in): show the target at once.
    if (float(target) > current_) current_ = float(target);
    // A target below the present position leaves the bar where it is instead of running back.
    SetPercent(Rounded(current_));
    return;
  }
  timer_.start(plan.intervalMs);
}

void ProgressReporter::StopAnimation() {
  // Once the target is reached, Tick has already stopped the timer itself.
  if (float(target_) > current_) timer_.stop();
}

void ProgressReporter::EnableCancel(bool enable) {
  if (display_) display_->enableCancel(enable);
}

void ProgressReporter::Close() {
  timer_.stop();
  if (!display_) return;
  // Clears the handler before closing, so the display no longer holds a callback that captures
  // this object.
  display_->setCancelHandler({});
  display_->close();
  display_.reset();
  // Elapsed time runs from the last Open to this Close.
  elapsedMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startTime_)
                   .count();
}

void ProgressReporter::RequestCancel() {
  // Queued, so the signal, and with it `onCancel`, is emitted later from this object's event loop,
  // never inside the caller's own stack.
  QMetaObject::invokeMethod(this, [this] { emit cancelRequested(); }, Qt::QueuedConnection);
}

void ProgressReporter::Tick() {
  current_ = AnimationTick(current_, step_, target_);
  SetPercent(Rounded(current_));
  // AnimationTick clamps to the target, so the comparison becomes true exactly at the target.
  if (current_ >= float(target_)) timer_.stop();
}

}  // namespace tsaa
