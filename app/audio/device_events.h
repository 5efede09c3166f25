// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Buffer-completion events of the sound devices. Devices finish their buffers on
// their own threads; the run advances only on the main thread, so every event
// travels as a queued call to an object that lives there.

#include <QObject>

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

 signals:
  void deviceEvent(tsaa::DeviceEvent event);
};

}  // namespace tsaa

Q_DECLARE_METATYPE(tsaa::DeviceEvent)
