// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/audio/pulse_device.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <new>

#include "app/audio/device_events.h"

namespace tsaa {

namespace {

constexpr const char* kPrefix = "[PulseAudio] ";
constexpr const char* kOpenFailure = "Cannot open specified audio device for playback";
constexpr const char* kPlayFailure = "Cannot play memory buffer";
constexpr pa_usec_t kTargetLatencyUs = 200000;

pa_sample_format_t PulseFormat(int32_t code) {
  switch (code) {
    case kFormat8: return PA_SAMPLE_U8;
    case kFormat16: return PA_SAMPLE_S16LE;
    case kFormat24: return PA_SAMPLE_S24LE;
    case kFormat32: return PA_SAMPLE_S32LE;
    case kFormatFloat: return PA_SAMPLE_FLOAT32LE;
    default: return PA_SAMPLE_INVALID;
  }
}

// Holds the threaded main loop's lock for one scope.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

struct SinkListing {
  pa_threaded_mainloop* loop;
  std::vector<std::pair<std::string, std::string>> sinks;
  bool done = false;
};

void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  auto* listing = static_cast<SinkListing*>(userdata);
  if (eol != 0 || !info) {
    listing->done = true;
    pa_threaded_mainloop_signal(listing->loop, 0);
    return;
  }
  listing->sinks.emplace_back(info->name ? info->name : "",
                              info->description ? info->description : (info->name ? info->name : ""));
}

}  // namespace

CPulseDevice::CPulseDevice(DeviceEvents* notifyWindow) : CAbstractDevice(notifyWindow) {
  // The sinks are listed once; without a reachable server there are none.
  std::string error;
  if (!Connect(error)) return;
  SinkListing listing{loop_, {}, false};
  {
    LoopLock lock(loop_);
    if (pa_operation* op = pa_context_get_sink_info_list(context_, OnSinkInfo, &listing)) {
      while (!listing.done && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop_);
      pa_operation_unref(op);
    }
  }
  Disconnect();
  for (auto& [name, description] : listing.sinks) {
    if (sinks_.size() >= kMaxSinks) break;
    sinks_.push_back({name, description});
  }
}

CPulseDevice::~CPulseDevice() { CloseOutput(); }

int CPulseDevice::GetOutputInfo(int index, DeviceInfo& entry) {
  if (index < 0 || index >= int(sinks_.size())) return 0;
  FillDeviceInfo(entry, kPrefix, sinks_[index].description);
  entry.deviceId = index;
  entry.device = this;
  return 1;
}

void CPulseDevice::OnContextState(pa_context*, void* self) {
  pa_threaded_mainloop_signal(static_cast<CPulseDevice*>(self)->loop_, 0);
}

bool CPulseDevice::Connect(std::string& error) {
  if (context_) return true;
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) {
    error = pa_strerror(PA_ERR_INTERNAL);
    return false;
  }
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Tsaa");
  if (!context_) {
    error = pa_strerror(PA_ERR_INTERNAL);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    return false;
  }
  pa_context_set_state_callback(context_, OnContextState, this);
  bool ready = false;
  if (pa_threaded_mainloop_start(loop_) >= 0) {
    LoopLock lock(loop_);
    // Never start a server of our own: no server means no PulseAudio outputs.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      for (;;) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) {
          ready = true;
          break;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) break;
        pa_threaded_mainloop_wait(loop_);
      }
    }
    if (!ready) error = pa_strerror(pa_context_errno(context_));
  } else {
    error = pa_strerror(PA_ERR_INTERNAL);
  }
  if (!ready) Disconnect();
  return ready;
}

void CPulseDevice::Disconnect() {
  if (!loop_) return;
  if (context_) {
    {
      LoopLock lock(loop_);
      ReleaseStream();
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
    }
    pa_threaded_mainloop_stop(loop_);
    pa_context_unref(context_);
    context_ = nullptr;
  } else {
    pa_threaded_mainloop_stop(loop_);
  }
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
}

void CPulseDevice::CancelDrain() {
  if (!drainOp_) return;
  pa_operation_cancel(drainOp_);
  pa_operation_unref(drainOp_);
  drainOp_ = nullptr;
}

void CPulseDevice::ReleaseStream() {
  CancelDrain();
  if (!stream_) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_write_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
  streamBytes_ = 0;
}

int CPulseDevice::OpenOutput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible,
                             int deviceId) {
  if (deviceId < 0 || deviceId >= int(sinks_.size())) {
    SetError(kOpenFailure, pa_strerror(PA_ERR_NOENTITY));
    return 0;
  }
  const int32_t code = useExtensible ? FormatCodeOf(extensible) : FormatCodeOf(plain);
  const WaveFormatEx& header = useExtensible ? extensible.format : plain;
  pa_sample_spec sampleSpec{PulseFormat(code), header.nSamplesPerSec, uint8_t(header.nChannels)};
  if (code == 0 || header.nChannels < 1 || header.nChannels > 2 || !pa_sample_spec_valid(&sampleSpec)) {
    SetError(kOpenFailure, pa_strerror(PA_ERR_NOTSUPPORTED));
    return 0;
  }
  std::string error;
  if (!Connect(error)) {
    SetError(kOpenFailure, error.c_str());
    return 0;
  }
  const bool sameStream = code == code_ && int(header.nChannels) == channels_ &&
                          header.nSamplesPerSec == rate_ && sinks_[deviceId].name == sinkName_;
  if (!sameStream) {
    LoopLock lock(loop_);
    ReleaseStream();
  }
  code_ = code;
  channels_ = header.nChannels;
  rate_ = header.nSamplesPerSec;
  sinkName_ = sinks_[deviceId].name;
  return 1;
}

int CPulseDevice::CloseOutput() {
  ClaimCompletion(false);
  if (loop_) {
    {
      LoopLock lock(loop_);
      ReleaseStream();
      feeding_ = false;
      data_ = {};
      written_ = 0;
    }
    Disconnect();
  }
  code_ = 0;
  channels_ = 0;
  rate_ = 0;
  sinkName_.clear();
  return 1;
}

bool CPulseDevice::ClaimCompletion(bool stopping) {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == PlayState::Playing || (stopping && state_ == PlayState::Ended)) {
      // Not reported yet: the waiting thread leaves without sending.
      post = stopping;
      state_ = PlayState::Released;
    }
  }
  ended_.notify_all();
  if (waiter_.joinable()) waiter_.join();
  return post;
}

void CPulseDevice::WaitForEnd() {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [this] { return state_ != PlayState::Playing; });
  if (state_ != PlayState::Ended) return;
  state_ = PlayState::Reported;
  lock.unlock();
  if (notifyWindow) notifyWindow->Post(DeviceEvent::MM_WOM_DONE);
}

void CPulseDevice::MarkEnded() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == PlayState::Playing) state_ = PlayState::Ended;
  }
  ended_.notify_all();
}

void CPulseDevice::OnStreamState(pa_stream* stream, void* userdata) {
  auto* self = static_cast<CPulseDevice*>(userdata);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  // A stream that dies ends its Play, so that nobody waits for it forever;
  // the fault tells the run that the signal was not played out.
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
    self->Fail(pa_strerror(pa_context_errno(self->context_)));
    self->MarkEnded();
  }
  pa_threaded_mainloop_signal(self->loop_, 0);
}

void CPulseDevice::OnWrite(pa_stream*, size_t bytes, void* userdata) { static_cast<CPulseDevice*>(userdata)->Feed(bytes); }

void CPulseDevice::OnDrain(pa_stream*, int success, void* userdata) {
  auto* self = static_cast<CPulseDevice*>(userdata);
  if (self->drainOp_) {
    pa_operation_unref(self->drainOp_);
    self->drainOp_ = nullptr;
  }
  if (!success) self->Fail(pa_strerror(pa_context_errno(self->context_)));
  self->MarkEnded();
}

void CPulseDevice::Fail(const char* driverText) {
  bool playing = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    playing = state_ == PlayState::Playing;
  }
  // A stream let go on purpose is no failure.
  if (playing) RecordStreamFault(false, FaultText(kPlayFailure, driverText));
}

void CPulseDevice::Feed(size_t bytes) {
  if (!feeding_ || !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY || drainOp_) return;
  const size_t frameBytes = size_t(BytesPerSample(code_)) * size_t(channels_);
  size_t chunk = std::min(bytes, data_.size() - std::min(written_, data_.size()));
  chunk -= frameBytes ? chunk % frameBytes : 0;
  if (chunk > 0) {
    if (pa_stream_write(stream_, data_.data() + written_, chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
      Fail(pa_strerror(pa_context_errno(context_)));
      MarkEnded();
      return;
    }
    written_ += chunk;
  }
  if (written_ >= data_.size()) {
    feeding_ = false;
    // Everything is queued; the drain completes when the sink has played it.
    drainOp_ = pa_stream_drain(stream_, OnDrain, this);
    if (!drainOp_) {
      Fail(pa_strerror(pa_context_errno(context_)));
      MarkEnded();
    }
  }
}

int CPulseDevice::Play(const Waveform& waveform, const StreamFormat& format) {
  if (!context_) {
    SetError("Audio device has not been opened");
    return 0;
  }
  if (format.bits != code_ || format.channels != channels_ || waveform.count() < 0) {
    SetError("Cannot prepare memory buffer", pa_strerror(PA_ERR_INVALID));
    return 0;
  }
  // A Play over one still running ends the old one first, with its completion.
  if (ClaimCompletion(true) && notifyWindow) notifyWindow->Post(DeviceEvent::MM_WOM_DONE);

  const size_t frames = size_t(waveform.count());
  const size_t frameBytes = size_t(BytesPerSample(code_)) * size_t(channels_);
  std::vector<uint8_t> converted;
  try {
    converted.assign(frames * frameBytes, 0);
  } catch (const std::bad_alloc&) {
    SetError("Cannot prepare memory buffer", pa_strerror(PA_ERR_INTERNAL));
    return 0;
  }
  EncodeInterleaved(code_, channels_, {waveform.left(), frames}, {waveform.right(), frames}, converted);

  LoopLock lock(loop_);
  // The stream is kept for the next Play of the same size, as a sound buffer would be.
  // A stream the server has dropped cannot be reused.
  if (converted.size() != streamBytes_ || (stream_ && pa_stream_get_state(stream_) != PA_STREAM_READY))
    ReleaseStream();
  if (!stream_) {
    const pa_sample_spec sampleSpec{PulseFormat(code_), rate_, uint8_t(channels_)};
    pa_channel_map map;
    pa_channel_map_init_auto(&map, uint8_t(channels_), PA_CHANNEL_MAP_DEFAULT);
    stream_ = pa_stream_new(context_, "Test signal", &sampleSpec, &map);
    if (!stream_) {
      SetError(kPlayFailure, pa_strerror(pa_context_errno(context_)));
      return 0;
    }
    ++streamsCreated_;
    pa_stream_set_state_callback(stream_, OnStreamState, this);
    pa_stream_set_write_callback(stream_, OnWrite, this);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(kTargetLatencyUs, &sampleSpec));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    bool ready = false;
    if (pa_stream_connect_playback(stream_, sinkName_.c_str(), &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) >= 0) {
      for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY) {
          ready = true;
          break;
        }
        if (!PA_STREAM_IS_GOOD(state)) break;
        pa_threaded_mainloop_wait(loop_);
      }
    }
    if (!ready) {
      SetError(kPlayFailure, pa_strerror(pa_context_errno(context_)));
      ReleaseStream();
      return 0;
    }
    streamBytes_ = converted.size();
  } else {
    // Whatever a stopped Play left queued must not sound before the new signal.
    CancelDrain();
    if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
  }

  data_ = std::move(converted);
  written_ = 0;
  feeding_ = true;
  ClearStreamFault(false);
  {
    std::lock_guard<std::mutex> stateLock(mutex_);
    state_ = PlayState::Playing;
  }
  try {
    waiter_ = std::thread(&CPulseDevice::WaitForEnd, this);
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> stateLock(mutex_);
    state_ = PlayState::Idle;
    feeding_ = false;
    SetError(kPlayFailure, pa_strerror(PA_ERR_INTERNAL));
    return 0;
  }
  // The server asks for more through the write callback; start it off here,
  // since a reused stream has no pending request.
  const size_t writable = pa_stream_writable_size(stream_);
  Feed(writable == size_t(-1) ? 0 : writable);
  return 1;
}

int CPulseDevice::StopPlayback() {
  if (loop_) {
    // Stop feeding; what the server already holds plays on until CloseOutput.
    LoopLock lock(loop_);
    CancelDrain();
    feeding_ = false;
    data_ = {};
    written_ = 0;
  }
  if (ClaimCompletion(true) && notifyWindow) notifyWindow->Post(DeviceEvent::MM_WOM_DONE);
  return 1;
}

}  // namespace tsaa
