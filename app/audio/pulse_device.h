// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playback and recording through a PulseAudio server (or PipeWire's): one
// output entry per sink, one input entry per source, monitors included, so that
// a loopback can be made through the server alone. The whole converted signal
// is fed to one stream; a waiting thread per Play posts the completion once the
// stream has drained. A recording stream is made per StartRecording and read
// in small fragments until its buffer is full. Exactly one MM_WOM_DONE follows
// every Play and one MM_WIM_DATA every StartRecording: from the waiting thread,
// or from StopPlayback / StopRecording when that comes first; none after
// CloseOutput / CloseInput.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/audio/abstract_device.h"
#include "app/audio/device_events.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_operation;

namespace tsaa {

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

  int GetInputCount() override { return int(sources_.size()); }
  int GetInputInfo(int index, DeviceInfo& entry) override;
  int OpenInput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible, int deviceId,
                const StreamFormat& format) override;
  int CloseInput() override;
  int StartRecording(int frames) override;
  int StopRecording() override;
  std::unique_ptr<Waveform> GetRecording() override;

  int ServerRate(bool input, int deviceId) override;

  // The server's name of an entry ("loop", "loop.monitor"); "" when there is none.
  std::string SinkName(int index) const;
  std::string SourceName(int index) const;
  // Times the server dropped recorded data because it was not read in time,
  // during the last recording.
  int recordOverflows() const { return recordOverflows_; }

  // How many playback streams this device has created so far: a Play of the
  // same byte size as the previous one reuses its stream.
  int streamsCreated() const { return streamsCreated_; }

  static constexpr size_t kMaxSinks = 32;
  static constexpr size_t kMaxSources = 32;

 private:
  struct Entry {
    std::string name;
    std::string description;
  };

  // One buffer's completion: a waiting thread posts `event` once the buffer
  // ends, unless a stop claims it first.
  class Completion {
   public:
    explicit Completion(DeviceEvent event) : event_(event) {}
    ~Completion() { Claim(false); }
    bool Begin(DeviceEvents* window);  // false when no thread could be started
    void MarkEnded();                  // the buffer is done (from main-loop callbacks)
    bool Running();
    // Ends the waiting thread; true when the caller must post the event itself
    // (a stop of a buffer whose end was not reported yet).
    bool Claim(bool stopping);

   private:
    enum class State { Idle, Running, Ended, Reported, Released };
    void Wait();
    DeviceEvent event_;
    DeviceEvents* window_ = nullptr;
    std::mutex mutex_;  // taken inside main-loop callbacks, never the other way round
    std::condition_variable changed_;
    State state_ = State::Idle;
    std::thread waiter_;
  };

  bool Connect(std::string& error);
  void Disconnect();
  void DisconnectIfIdle();
  void ReleaseStream();        // with the main loop locked
  void ReleaseRecordStream();  // with the main loop locked
  void CancelDrain();          // with the main loop locked
  void Feed(size_t bytes);
  void Read();
  bool ValidFormat(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible, int32_t& code,
                   const WaveFormatEx*& header) const;
  // Keeps the driver's text as the direction's stream fault while its buffer runs.
  void Fail(bool input, const char* driverText);

  static void OnContextState(pa_context* context, void* self);
  static void OnStreamState(pa_stream* stream, void* self);
  static void OnRecordState(pa_stream* stream, void* self);
  static void OnWrite(pa_stream* stream, size_t bytes, void* self);
  static void OnRead(pa_stream* stream, size_t bytes, void* self);
  static void OnOverflow(pa_stream* stream, void* self);
  static void OnDrain(pa_stream* stream, int success, void* self);

  std::vector<Entry> sinks_;
  std::vector<Entry> sources_;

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
  bool outputOpen_ = false;
  Completion played_;

  pa_stream* recordStream_ = nullptr;
  std::string sourceName_;
  bool inputOpen_ = false;
  int32_t recordCode_ = 0;
  int recordChannels_ = 0;
  uint32_t recordRate_ = 0;
  std::vector<uint8_t> recorded_;  // the recording buffer, allocated by StartRecording
  size_t recordedBytes_ = 0;       // main-loop lock: how much of it is filled
  bool capturing_ = false;         // main-loop lock: the buffer still takes data
  bool hasRecording_ = false;      // a StartRecording whose buffer GetRecording has not taken
  int recordOverflows_ = 0;        // main-loop lock
  Completion recordedEvent_;
};

}  // namespace tsaa
