// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playback and recording through ALSA. Entry 0 of each list is ALSA's "default"
// device (deviceId -1); the PCM devices ALSA's name hints offer follow. Each
// direction moves its single buffer on a worker thread, which posts the
// completion event when the buffer is done or has been stopped.

#include <atomic>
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
  // One direction: its PCM handle, the one buffer and the thread moving it.
  struct Direction {
    snd_pcm_t* pcm = nullptr;
    int32_t code = 0;
    int channels = 0;
    size_t frameBytes = 0;
    bool transparent = false;
    std::vector<uint8_t> buffer;
    bool hasBuffer = false;
    std::thread worker;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> postOnExit{true};
    size_t framesMoved = 0;  // written by the worker, read after it is joined
    int positionError = 0;   // likewise
    int stopError = 0;       // likewise
  };

  struct Entry {
    std::string pcmName;  // what snd_pcm_open takes
    std::string label;    // what the list shows after the prefix
  };

  int Open(Direction& dir, bool capture, const WaveFormatEx& plain, const WaveFormatExtensible& extensible,
           int useExtensible, int deviceId, const char* failure);
  // Ends the worker; `post` false keeps it from posting its completion event.
  static void Join(Direction& dir, bool post);
  static int Close(Direction& dir);
  void PlayLoop();
  void RecordLoop();
  void PostEvent(DeviceEvent event);

  std::vector<Entry> outputNames_;
  std::vector<Entry> inputNames_;
  Direction output_;
  Direction input_;
  size_t recordedBytes_ = 0;
};

}  // namespace tsaa
