// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/audio/device_events.h"

#include <QMetaObject>

namespace tsaa {

namespace {
constexpr int kWakerIntervalMs = 5;
size_t Slot(DeviceEvent event) { return event == DeviceEvent::MM_WOM_DONE ? 0 : 1; }
}  // namespace

DeviceEvents::DeviceEvents(QObject* parent) : QObject(parent) {
  qRegisterMetaType<tsaa::DeviceEvent>();
  waker_.setInterval(kWakerIntervalMs);
  connect(&waker_, &QTimer::timeout, this, &DeviceEvents::Deliver);
}

void DeviceEvents::Post(DeviceEvent event) {
  // Queued even when called on the main thread, as a posted window message
  // would be: the handler never runs inside the device operation that posted.
  QMetaObject::invokeMethod(
      this, [this, event] { emit deviceEvent(event); }, Qt::QueuedConnection);
}

void DeviceEvents::Raise(DeviceEvent event) { raised_[Slot(event)].fetch_add(1, std::memory_order_release); }

void DeviceEvents::StartWaker() {
  if (wakerUsers_++ == 0) waker_.start();
}

void DeviceEvents::StopWaker() {
  if (wakerUsers_ > 0 && --wakerUsers_ == 0) {
    waker_.stop();
    // Whatever was raised before the source stopped is still owed.
    Deliver();
  }
}

void DeviceEvents::Deliver() {
  for (DeviceEvent event : {DeviceEvent::MM_WOM_DONE, DeviceEvent::MM_WIM_DATA}) {
    for (int n = raised_[Slot(event)].exchange(0, std::memory_order_acquire); n > 0; --n) Post(event);
  }
}

}  // namespace tsaa
