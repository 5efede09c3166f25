// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/audio/device_events.h"

#include <QMetaObject>

namespace tsaa {

DeviceEvents::DeviceEvents(QObject* parent) : QObject(parent) { qRegisterMetaType<tsaa::DeviceEvent>(); }

void DeviceEvents::Post(DeviceEvent event) {
  // Queued even when called on the main thread, as a posted window message
  // would be: the handler never runs inside the device operation that posted.
  QMetaObject::invokeMethod(
      this, [this, event] { emit deviceEvent(event); }, Qt::QueuedConnection);
}

}  // namespace tsaa
