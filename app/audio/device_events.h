// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Buffer-completion events of the sound devices. Devices finish their buffers on
// their own threads; the run advances only on the main thread, so every event
// travels to an object that lives there. Ordinary device threads post a queued
// call; a real-time thread may only count the event in an atomic, and a timer
// on the main thread (the waker) delivers what was counted.

#include <QObject>
#include <QTimer>

#include <array>
#include <atomic>

namespace tsaa {

enum class DeviceEvent {
  MM_WOM_DONE = 0x3BD,  // the playback buffer has been played (or stopped)
  MM_WIM_DATA = 0x3C0,  // the recording buffer is full (or recording was stopped)
};

// Create it on the main thread and keep it alive longer than every device that
// posts to it (the device manager stops its devices' threads when it goes).
class DeviceEvents : public QObject {
  Q_OBJECT

 public:
  explicit DeviceEvents(QObject* parent = nullptr);

  // Thread-safe: may be called from any thread; deviceEvent is emitted later,
  // on the thread this object lives on, from its event loop.
  void Post(DeviceEvent event);

  // Safe on a real-time thread and in a signal-like callback: no lock, no
  // allocation, no Qt. The waker delivers the event within a few milliseconds,
  // playback completions before recording ones.
  void Raise(DeviceEvent event);

  // Main thread: a real-time source may raise events from now on until the
  // matching StopWaker (counted), so the waker runs meanwhile.
  void StartWaker();
  void StopWaker();
  bool wakerRunning() const { return waker_.isActive(); }

 signals:
  void deviceEvent(tsaa::DeviceEvent event);

 private:
  void Deliver();

  std::array<std::atomic<int>, 2> raised_{};  // playback, recording
  int wakerUsers_ = 0;
  QTimer waker_;
};

}  // namespace tsaa

Q_DECLARE_METATYPE(tsaa::DeviceEvent)
