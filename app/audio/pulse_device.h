// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playback through PulseAudio: one output entry per sink, no inputs. The whole
// converted signal is fed to one stream; a waiting thread per Play posts the
// completion once the stream has drained. Exactly one MM_WOM_DONE follows every
// Play: from the waiting thread, or from StopPlayback when that comes first;
// none after CloseOutput.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/audio/abstract_device.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_operation;

namespace tsaa {

enum class DeviceEvent;

class CPulseDevice : public CAbstractDevice {
 public:
  explicit CPulseDevice(DeviceEvents* notifyWindow);
  ~CPulseDevice() override;

  int GetOutputCount() override { return int(sinks_.size()); }
  int GetOutputInfo(int index, DeviceInfo& entry) override;
  int OpenOutput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible,
                 int deviceId) override;
  int CloseOutput() override;
  int Play(const Waveform& waveform, const StreamFormat& format) override;
  int StopPlayback() override;
  int ReleasePlayback() override { return 1; }

  int GetInputCount() override { return 0; }
  int GetInputInfo(int, DeviceInfo&) override { return 0; }
  int OpenInput(const WaveFormatEx&, const WaveFormatExtensible&, int, int, const StreamFormat&) override { return 0; }
  int CloseInput() override { return 0; }
  int StartRecording(int) override { return 0; }
  int StopRecording() override { return 0; }
  std::unique_ptr<Waveform> GetRecording() override { return nullptr; }

  // The sink behind an entry's deviceId ("" for none).
  std::string SinkName(int deviceId) const {
    return deviceId >= 0 && size_t(deviceId) < sinks_.size() ? sinks_[size_t(deviceId)].name : std::string();
  }

  // How many playback streams this device has created so far: a Play of the
  // same byte size as the previous one reuses its stream.
  int streamsCreated() const { return streamsCreated_; }

  static constexpr size_t kMaxSinks = 32;

 private:
  struct Sink {
    std::string name;
    std::string description;
  };
  enum class PlayState { Idle, Playing, Ended, Reported, Released };

  bool Connect(std::string& error);
  void Disconnect();
  void ReleaseStream();  // with the main loop locked
  void CancelDrain();    // with the main loop locked
  void Feed(size_t bytes);
  void MarkEnded();
  // Keeps the driver's text as the stream fault when a Play is running.
  void Fail(const char* driverText);
  // Ends the waiting thread; returns true when the caller must post the completion.
  bool ClaimCompletion(bool stopping);
  void WaitForEnd();

  static void OnContextState(pa_context* context, void* self);
  static void OnStreamState(pa_stream* stream, void* self);
  static void OnWrite(pa_stream* stream, size_t bytes, void* self);
  static void OnDrain(pa_stream* stream, int success, void* self);

  std::vector<Sink> sinks_;

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_operation* drainOp_ = nullptr;
  std::string sinkName_;
  int32_t code_ = 0;
  int channels_ = 0;
  uint32_t rate_ = 0;
  size_t streamBytes_ = 0;      // byte size of the signal the stream was made for
  std::vector<uint8_t> data_;   // converted samples of the current Play
  size_t written_ = 0;
  bool feeding_ = false;        // main-loop lock: the current Play still has data to queue
  int streamsCreated_ = 0;

  std::mutex mutex_;  // guards state_; taken inside main-loop callbacks, never the other way round
  std::condition_variable ended_;
  PlayState state_ = PlayState::Idle;
  std::thread waiter_;
};

}  // namespace tsaa
