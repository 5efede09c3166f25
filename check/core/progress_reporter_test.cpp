// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/base/progress_reporter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <thread>

#include "support/core_app.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

// Each timer test calls this first, so that an application exists before events are processed.
QCoreApplication& App() { return check::CoreApp(); }

template <class Pred>
bool RunUntil(Pred done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Ticks of a plan until the target is reached.
int TicksToTarget(float current, int target, const AnimationPlan& plan, std::vector<int>* shown = nullptr) {
  int ticks = 0;
  // The 10000-tick cap ends the loop even if a plan's step never reaches the target.
  while (current < float(target) && ticks < 10000) {
    current = AnimationTick(current, plan.step, target);
    // Records each shown percentage rounded to the nearest integer, as the bar would display it.
    if (shown) shown->push_back(int(current + 0.5f));
    ++ticks;
  }
  return ticks;
}

struct PlanCase {
  float from;
  int target;
  float seconds;
  int intervalMs;
  float step;
  int ticks;
};

TEST(ProgressReporter, AnimationPlans) {
  // The cases show the rule: the interval is the time per percent, but never below 100 ms. Faster
  // plans keep 100 ms and enlarge the step to span × 0.1 / seconds, for example 80 × 0.1 / 2 = 4.
  // In the third case, 100 % over 10 s is exactly 100 ms per percent.
  const PlanCase cases[] = {
      {5, 85, 20.0f, 250, 1.0f, 80},  // one percent per 250 ms
      {5, 85, 2.0f, 100, 4.0f, 20},   // 25 ms per percent is too fast: 4 % every 100 ms
      {0, 100, 10.0f, 100, 1.0f, 100},
  };
  for (const PlanCase& c : cases) {
    const AnimationPlan plan = PlanAnimation(c.from, c.target, c.seconds);
    EXPECT_EQ(plan.intervalMs, c.intervalMs) << c.target << " over " << c.seconds;
    EXPECT_FLOAT_EQ(plan.step, c.step);
    EXPECT_EQ(TicksToTarget(c.from, c.target, plan), c.ticks);
  }
  // 7.9 s over 80 % is 98.75 ms per percent: rounded to 99, still below 100,
  // so the step becomes 80 * 0.1 / 7.9 at 100 ms.
  const AnimationPlan slow = PlanAnimation(5, 85, 7.9f);
  EXPECT_EQ(slow.intervalMs, 100);
  EXPECT_NEAR(slow.step, 8.0 / 7.9, 1e-6);
  // 2 * testsLength / rate in a recording-only run: 60 s over 80 % = 750 ms.
  EXPECT_EQ(PlanAnimation(5, 85, 60.0f).intervalMs, 750);
  // The last tick stops exactly at the target.
  std::vector<int> shown;
  TicksToTarget(5, 85, PlanAnimation(5, 85, 7.9f), &shown);
  EXPECT_EQ(shown.back(), 85);
  // Nothing to animate.
  EXPECT_EQ(PlanAnimation(85, 85, 2.0f).intervalMs, 0);
  EXPECT_EQ(PlanAnimation(90, 85, 2.0f).intervalMs, 0);
  EXPECT_EQ(PlanAnimation(5, 85, 0.0f).intervalMs, 0);
}

TEST(ProgressReporter, TimerRunsTheBarToItsTarget) {
  App();
  check::RecordingInteraction ui;
  ProgressReporter reporter(ui);
  reporter.Open();
  reporter.SetPercent(5);
  // Steps of 4 from 5 give 9, 13, …, 85: twenty ticks of 100 ms. The run therefore takes about 2
  // s, and the 1.8 s bound leaves room for timer slack.
  reporter.AnimateTo(85, 2.0f);
  EXPECT_TRUE(reporter.animating());
  EXPECT_EQ(reporter.intervalMs(), 100);
  EXPECT_FLOAT_EQ(reporter.step(), 4.0f);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunUntil([&] { return !reporter.animating(); }, 10.0));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(took, 1.8);
  ASSERT_EQ(ui.progress.size(), 1u);
  // The first recorded percentage is the 5 set by SetPercent before the animation started.
  std::vector<int> expected{5};
  for (int p = 9; p <= 85; p += 4) expected.push_back(p);
  EXPECT_EQ(ui.progress[0]->percents, expected);
  EXPECT_EQ(reporter.shownPercent(), 85);
}

TEST(ProgressReporter, StopAnimationHaltsTheBar) {
  App();
  check::RecordingInteraction ui;
  ProgressReporter reporter(ui);
  reporter.Open();
  reporter.SetPercent(5);
  reporter.AnimateTo(85, 20.0f);
  EXPECT_EQ(reporter.intervalMs(), 250);
  RunUntil([&] { return reporter.shownPercent() >= 7; }, 5.0);
  reporter.StopAnimation();
  EXPECT_FALSE(reporter.animating());
  const int stoppedAt = reporter.shownPercent();
  // Pumps events for 0.6 s, more than two 250 ms intervals, so that a timer still running would
  // have moved the bar.
  RunUntil([] { return false; }, 0.6);
  EXPECT_EQ(reporter.shownPercent(), stoppedAt);
  // Setting a percentage directly still reaches the window after the animation has stopped.
  reporter.SetPercent(85);
  EXPECT_EQ(ui.progress[0]->percents.back(), 85);
}

TEST(ProgressReporter, SamePercentRepaintsOnceAndOpenDisablesCancel) {
  App();
  check::RecordingInteraction ui;
  ProgressReporter reporter(ui);
  // Before Open there is no progress window, so nothing is recorded.
  reporter.SetPercent(10);  // no window: nothing
  EXPECT_TRUE(ui.progress.empty());
  reporter.Open();
  reporter.Open();  // a second Open keeps the window
  ASSERT_EQ(ui.progress.size(), 1u);
  reporter.SetText("Generating test signals...");
  reporter.SetPercent(50);
  reporter.SetPercent(50);
  reporter.EnableCancel(true);
  reporter.Close();
  const auto& log = *ui.progress[0];
  // The repeated 50 is recorded only once.
  EXPECT_EQ(log.percents, std::vector<int>{50});
  EXPECT_EQ(log.statuses, std::vector<std::string>{"Generating test signals..."});
  // Open disables cancelling, which is recorded as false, and EnableCancel(true) then adds true.
  EXPECT_EQ(log.cancelStates, (std::vector<bool>{false, true}));
  EXPECT_TRUE(log.closed);
  EXPECT_FALSE(reporter.isOpen());
  EXPECT_GE(reporter.elapsedMs(), 0);
}

TEST(ProgressReporter, CancelArrivesQueuedOnTheMainThread) {
  App();
  check::RecordingInteraction ui;
  int cancels = 0;
  std::thread::id where;
  ProgressReporter reporter(ui, [&] {
    ++cancels;
    where = std::this_thread::get_id();
  });
  reporter.Open();
  // A request from another thread does not call the callback at once; it is delivered later
  // through the event loop.
  std::thread presser([&] { reporter.RequestCancel(); });
  presser.join();
  EXPECT_EQ(cancels, 0);  // not called from the pressing thread
  reporter.RequestCancel();
  EXPECT_EQ(cancels, 0);  // queued even on the main thread
  // Both requests arrive, so two requests give two calls, and both run on the main thread once
  // events are processed.
  ASSERT_TRUE(RunUntil([&] { return cancels == 2; }, 2.0));
  EXPECT_EQ(where, std::this_thread::get_id());
}

}  // namespace
}  // namespace tsaa
