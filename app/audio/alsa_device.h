// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playback and recording through ALSA. Entry 0 of each list is ALSA's "default"
// device (deviceId -1); the PCM devices ALSA's name hints offer follow. Each
// direction moves its single buffer on a worker thread, which posts the
// completion event when the buffer is done, has been stopped or has failed
// (the failure is then kept as the stream fault). The worker never waits on
// the device without a timeout; a worker that still does not end soon after a
// stop request (a sound server that stopped answering) is left behind with
// its handle, and the direction counts as closed.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/audio/abstract_device.h"

typedef struct _snd_pcm snd_pcm_t;

namespace tsaa {

enum class DeviceEvent;

class CAlsaDevice : public CAbstractDevice {
 public:
  // Without `allEntries` the converters and mixers ALSA lists beside the devices are left out.
  explicit CAlsaDevice(DeviceEvents* notifyWindow, bool allEntries = false);
  ~CAlsaDevice() override;

  int GetOutputCount() override { return int(outputNames_.size()); }
  int GetOutputInfo(int index, DeviceInfo& entry) override;
  int OpenOutput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible,
                 int deviceId) override;
  int CloseOutput() override;
  int Play(const Waveform& waveform, const StreamFormat& format) override;
  int StopPlayback() override;
  int ReleasePlayback() override;

  int GetInputCount() override { return int(inputNames_.size()); }
  int GetInputInfo(int index, DeviceInfo& entry) override;
  int OpenInput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible, int deviceId,
                const StreamFormat& format) override;
  int CloseInput() override;
  int StartRecording(int frames) override;
  int StopRecording() override;
  std::unique_ptr<Waveform> GetRecording() override;

  // The PCM name behind an entry's deviceId ("" for none).
  std::string PcmName(bool capture, int deviceId) const;

  // Whether the open output / input took the bit-transparent path.
  bool outputTransparent() const { return output_.transparent; }
  bool inputTransparent() const { return input_.transparent; }

 private:
  // What a direction's worker touches: shared with it, so that a worker stuck
  // in a driver can keep it after the device has let go.
  struct Transfer {
    snd_pcm_t* pcm = nullptr;
    size_t frameBytes = 0;
    std::vector<uint8_t> buffer;
    DeviceEvents* notify = nullptr;
    std::atomic<bool> stop{false};
    std::mutex lock;  // guards what follows
    std::condition_variable ended;
    bool finished = false;
    bool postOnExit = true;
    bool abandoned = false;  // the worker closes the handle itself and posts nothing
    size_t framesMoved = 0;
    int positionError = 0;
    int stopError = 0;
    DeviceFault fault;  // a failure while moving the buffer
  };

  // One direction: the shared transfer and the thread moving its buffer.
  struct Direction {
    std::shared_ptr<Transfer> t = std::make_shared<Transfer>();
    int32_t code = 0;
    int channels = 0;
    bool transparent = false;
    bool hasBuffer = false;
    std::thread worker;
  };

  struct Entry {
    std::string pcmName;  // what snd_pcm_open takes
    std::string label;    // what the list shows after the prefix
  };

  int Open(Direction& dir, bool capture, const WaveFormatEx& plain, const WaveFormatExtensible& extensible,
           int useExtensible, int deviceId, const SaidText& failure);
  // Ends the worker; `post` false keeps it from posting its completion event.
  // False when the worker had to be left behind (the direction is closed then).
  bool Join(Direction& dir, bool post);
  static int Close(Direction& dir);
  static bool Finished(Transfer& t);
  // A new buffer's worker is about to start: no stop, no outcome yet.
  static void Rearm(Transfer& t);
  static void PlayLoop(std::shared_ptr<Transfer> t);
  static void RecordLoop(std::shared_ptr<Transfer> t);
  static void Finish(Transfer& t, DeviceEvent event);
  void PostEvent(DeviceEvent event);

 public:
  DeviceFault StreamFault(bool input) const override;

 private:

  std::vector<Entry> outputNames_;
  std::vector<Entry> inputNames_;
  Direction output_;
  Direction input_;
  size_t recordedBytes_ = 0;
};

}  // namespace tsaa
