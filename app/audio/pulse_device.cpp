// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/audio/pulse_device.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "app/audio/device_events.h"
#include "app/audio/device_texts.h"

namespace tsaa {

namespace {

// Passed to FillDeviceInfo with each entry's description in GetOutputInfo and GetInputInfo.
constexpr const char* kPrefix = "[PulseAudio] ";
// These error texts go to SetError and FaultOf. Opening and the later play or record step each get
// their own text, in each direction.
constexpr const SaidText& kOpenFailure = said::kCannotOpenForPlayback;
constexpr const SaidText& kPlayFailure = said::kCannotPlayBuffer;
constexpr const SaidText& kRecordOpenFailure = said::kCannotOpenForRecording;
constexpr const SaidText& kRecordFailure = said::kCannotStartRecording;
// The playback target length, 0.2 s, turned into bytes by pa_usec_to_bytes in Play. For example,
// 48000 Hz stereo S16LE has 4-byte frames, so 48000 × 4 × 0.2 = 38400 bytes.
constexpr pa_usec_t kTargetLatencyUs = 200000;
// Recorded data arrives in fragments this long. PipeWire sizes its graph's
// period after the shortest latency a stream asks for; short periods lose
// whole blocks on a busy machine, so the fragment stays as long as half the
// playback latency.
constexpr pa_usec_t kRecordFragmentUs = kTargetLatencyUs / 2;

// Maps the app's format code to a little-endian PulseAudio sample format. Any other code gives
// PA_SAMPLE_INVALID, which pa_sample_spec_valid rejects in ValidFormat, so such a format is
// refused before any stream is made.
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
  // Locks in the constructor and unlocks in the destructor, so every early return inside a locked
  // scope, as in Play, still unlocks. Copying is deleted so one lock is never released twice.
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

// What one listing of sinks or sources brings back: names, descriptions and rates.
struct Listing {
  // OnInfo signals this loop when the listing ends, which wakes the thread waiting in Finish.
  pa_threaded_mainloop* loop;
  // Holds one (name, description) pair per sink or source, in the server's order.
  std::vector<std::pair<std::string, std::string>> entries;
  // Holds one rate per entry, in the same order as entries.
  std::vector<uint32_t> rates;
  // Set by OnInfo at the end of the list; Finish stops waiting once it is true.
  bool done = false;
};

// Used for both sink and source listings and runs on the main-loop thread. It is called once per
// entry, then once with eol nonzero and no info: at the end, or on error. Both cases end the
// listing and wake the waiter.
template <class Info>
void OnInfo(pa_context*, const Info* info, int eol, void* userdata) {
  auto* listing = static_cast<Listing*>(userdata);
  if (eol != 0 || !info) {
    listing->done = true;
    pa_threaded_mainloop_signal(listing->loop, 0);
    return;
  }
  // Without a description, the name stands in for it; with neither, both strings are empty. For
  // example, the name "loop" with no description gives ("loop", "loop").
  listing->entries.emplace_back(info->name ? info->name : "",
                                info->description ? info->description : (info->name ? info->name : ""));
  listing->rates.push_back(info->sample_spec.rate);
}

// The server's own choice for everything but the playback target length and
// the recording fragment size.
pa_buffer_attr BufferAttributes(uint32_t tlength, uint32_t fragsize) {
  // uint32_t(-1) is PulseAudio's marker for "let the server choose" in each field.
  pa_buffer_attr attr;
  attr.maxlength = uint32_t(-1);
  attr.tlength = tlength;
  attr.prebuf = uint32_t(-1);
  attr.minreq = uint32_t(-1);
  attr.fragsize = fragsize;
  return attr;
}

// With the main loop locked: true once a connecting stream is ready, false when it failed.
bool WaitUntilReady(pa_threaded_mainloop* loop, pa_stream* stream) {
  // The caller holds the lock. pa_threaded_mainloop_wait releases it while sleeping, and
  // OnStreamState or OnRecordState signal on every state change, so each change is checked again.
  // Unconnected and creating still count as good and keep the loop waiting; failed or terminated
  // return false.
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) return true;
    if (!PA_STREAM_IS_GOOD(state)) return false;
    pa_threaded_mainloop_wait(loop);
  }
}

// Runs one introspection operation to its end, with the main loop locked.
void Finish(pa_threaded_mainloop* loop, pa_operation* op, const bool& done) {
  // Waits while the callback has not set done and the operation still runs, so a failed or
  // cancelled operation does not hang the caller. A null op could not start: done stays false and
  // the caller sees an empty listing.
  if (!op) return;
  while (!done && pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
  pa_operation_unref(op);
}

}  // namespace

// Connects only to list sinks and sources, then disconnects again; streams connect later through
// OpenOutput or OpenInput. Without a server, both lists stay empty and the counts are 0.
CPulseDevice::CPulseDevice(DeviceEvents* notifyWindow)
    : CAbstractDevice(notifyWindow),
      played_(DeviceEvent::MM_WOM_DONE),
      recordedEvent_(DeviceEvent::MM_WIM_DATA) {
  // Sinks and sources are listed once; without a reachable server there are none.
  std::string error;
  if (!Connect(error)) return;
  // The listings live on this frame; callbacks fill them only while Finish waits under the lock.
  Listing sinks{loop_, {}, {}, false};
  Listing sources{loop_, {}, {}, false};
  {
    LoopLock lock(loop_);
    // Sinks are listed first, then sources, each waited out in turn within one hold of the lock.
    Finish(loop_, pa_context_get_sink_info_list(context_, OnInfo<pa_sink_info>, &sinks), sinks.done);
    Finish(loop_, pa_context_get_source_info_list(context_, OnInfo<pa_source_info>, &sources), sources.done);
  }
  // Called after the lock scope, since Disconnect takes the lock itself and then stops the loop
  // thread.
  Disconnect();
  // Entries past kMaxSinks are dropped. An entry's index here is the deviceId that GetOutputInfo
  // hands out. The listed rates are not kept; ServerRate asks the server again.
  for (auto& [name, description] : sinks.entries) {
    if (sinks_.size() >= kMaxSinks) break;
    sinks_.push_back({name, description});
  }
  for (auto& [name, description] : sources.entries) {
    if (sources_.size() >= kMaxSources) break;
    sources_.push_back({name, description});
  }
}

// Each close claims its completion and joins its waiting thread; the second close finds both
// directions idle and disconnects.
CPulseDevice::~CPulseDevice() {
  CloseInput();
  CloseOutput();
}

int CPulseDevice::GetOutputInfo(int index, DeviceInfo& entry) {
  // An out-of-range index returns 0 and leaves entry untouched. deviceId is the index into sinks_,
  // which OpenOutput checks against the same range.
  if (index < 0 || index >= int(sinks_.size())) return 0;
  FillDeviceInfo(entry, kPrefix, sinks_[index].description);
  entry.deviceId = index;
  entry.device = this;
  return 1;
}

int CPulseDevice::GetInputInfo(int index, DeviceInfo& entry) {
  if (index < 0 || index >= int(sources_.size())) return 0;
  FillDeviceInfo(entry, kPrefix, sources_[index].description);
  entry.deviceId = index;
  entry.device = this;
  return 1;
}

// Returns an empty name for an index out of range; ServerRate takes that as "no such entry".
std::string CPulseDevice::SinkName(int index) const {
  return index >= 0 && index < int(sinks_.size()) ? sinks_[size_t(index)].name : std::string();
}

std::string CPulseDevice::SourceName(int index) const {
  return index >= 0 && index < int(sources_.size()) ? sources_[size_t(index)].name : std::string();
}

int CPulseDevice::ServerRate(bool input, int deviceId) {
  const std::string name = input ? SourceName(deviceId) : SinkName(deviceId);
  if (name.empty()) return 0;
  // Asked now, not at listing time: the server may have changed its rate since.
  std::string error;
  // Notes whether a connection already existed, so a connection made only for this query is torn
  // down again, while an open output or input keeps its own.
  const bool wasConnected = context_ != nullptr;
  if (!Connect(error)) return 0;
  Listing listing{loop_, {}, {}, false};
  {
    LoopLock lock(loop_);
    // A name the server no longer knows reaches OnInfo only as the end call, so rates stays empty
    // and the result is 0.
    Finish(loop_,
           input ? pa_context_get_source_info_by_name(context_, name.c_str(), OnInfo<pa_source_info>, &listing)
                 : pa_context_get_sink_info_by_name(context_, name.c_str(), OnInfo<pa_sink_info>, &listing),
           listing.done);
  }
  if (!wasConnected) Disconnect();
  return listing.rates.empty() ? 0 : int(listing.rates.front());
}

// Runs on the main-loop thread at each context state change. It only wakes Connect's wait loop,
// which reads the state itself.
void CPulseDevice::OnContextState(pa_context*, void* self) {
  pa_threaded_mainloop_signal(static_cast<CPulseDevice*>(self)->loop_, 0);
}

bool CPulseDevice::Connect(std::string& error) {
  // An existing context means the device is already connected. OpenOutput, OpenInput and
  // ServerRate therefore share one loop and one context.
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
  // Set before the loop starts and the context connects, so no state change goes unsignalled.
  pa_context_set_state_callback(context_, OnContextState, this);
  bool ready = false;
  // The loop thread must run before connecting; the connect and the wait below need its lock.
  if (pa_threaded_mainloop_start(loop_) >= 0) {
    LoopLock lock(loop_);
    // Never start a server of our own: no server means no PulseAudio outputs.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      // Follows the same pattern as WaitUntilReady: every signalled change is checked again,
      // intermediate states keep waiting, and failed or terminated break out with ready false.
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
    // The context's error is read here, before Disconnect frees the context.
    if (!ready) error = pa_strerror(pa_context_errno(context_));
  } else {
    error = pa_strerror(PA_ERR_INTERNAL);
  }
  // Disconnect frees the loop and context after the lock is dropped. loop_ and context_ end up
  // null, so the next Connect starts over.
  if (!ready) Disconnect();
  return ready;
}

void CPulseDevice::Disconnect() {
  // No loop means nothing is connected.
  if (!loop_) return;
  if (context_) {
    {
      // Both streams and the state callback are let go under the lock, before the disconnect, so
      // no callback reaches this object afterwards.
      LoopLock lock(loop_);
      ReleaseStream();
      ReleaseRecordStream();
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
    }
    // pa_threaded_mainloop_stop must be called without the loop lock held. The context is unreffed
    // and the loop freed only once the thread has stopped.
    pa_threaded_mainloop_stop(loop_);
    pa_context_unref(context_);
    context_ = nullptr;
  } else {
    pa_threaded_mainloop_stop(loop_);
  }
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
}

// Both directions share one connection: closing one keeps it while the other is still open.
void CPulseDevice::DisconnectIfIdle() {
  if (!outputOpen_ && !inputOpen_) Disconnect();
}

// A cancelled operation's callback is not called, so OnDrain does not run for this drain. Callers
// that cancel either release the stream, start a new Play, or claim the completion themselves.
void CPulseDevice::CancelDrain() {
  if (!drainOp_) return;
  pa_operation_cancel(drainOp_);
  pa_operation_unref(drainOp_);
  drainOp_ = nullptr;
}

// The drain goes first, since it refers to the stream. Callbacks are cleared before the disconnect
// so its TERMINATED state does not reach OnStreamState as a failure. streamBytes_ returns to 0, so
// the next Play builds a new stream.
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

// Picks the extensible or the plain header by useExtensible and returns its code and header even
// when the check fails. Only mono or stereo is accepted, and only what pa_sample_spec_valid
// accepts; for example, 44100 Hz stereo kFormat16 passes, while six channels do not.
bool CPulseDevice::ValidFormat(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible,
                               int32_t& code, const WaveFormatEx*& header) const {
  code = useExtensible ? FormatCodeOf(extensible) : FormatCodeOf(plain);
  header = useExtensible ? &extensible.format : &plain;
  const pa_sample_spec sampleSpec{PulseFormat(code), header->nSamplesPerSec, uint8_t(header->nChannels)};
  return code != 0 && header->nChannels >= 1 && header->nChannels <= 2 && pa_sample_spec_valid(&sampleSpec);
}

int CPulseDevice::OpenOutput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible,
                             int deviceId) {
  // deviceId is checked before any connection is made.
  if (deviceId < 0 || deviceId >= int(sinks_.size())) {
    SetError(kOpenFailure, pa_strerror(PA_ERR_NOENTITY));
    return 0;
  }
  int32_t code = 0;
  const WaveFormatEx* format = nullptr;
  if (!ValidFormat(plain, extensible, useExtensible, code, format)) {
    SetError(kOpenFailure, pa_strerror(PA_ERR_NOTSUPPORTED));
    return 0;
  }
  const WaveFormatEx& header = *format;
  std::string error;
  if (!Connect(error)) {
    SetError(kOpenFailure, error.c_str());
    return 0;
  }
  // A stream with the same code, channels, rate and sink is kept across a reopen. Any change
  // releases it, so Play builds one with the new sample spec.
  const bool sameStream = code == code_ && int(header.nChannels) == channels_ &&
                          header.nSamplesPerSec == rate_ && sinks_[deviceId].name == sinkName_;
  if (!sameStream) {
    LoopLock lock(loop_);
    ReleaseStream();
  }
  // Only settings are stored here; Play creates the stream.
  code_ = code;
  channels_ = header.nChannels;
  rate_ = header.nSamplesPerSec;
  sinkName_ = sinks_[deviceId].name;
  outputOpen_ = true;
  return 1;
}

int CPulseDevice::CloseOutput() {
  // A Play still running is released without a report. One that has already ended lets its waiting
  // thread post before the join returns. Either way, nothing comes after CloseOutput.
  played_.Claim(false);
  outputOpen_ = false;
  if (loop_) {
    {
      LoopLock lock(loop_);
      ReleaseStream();
      feeding_ = false;
      data_ = {};
      written_ = 0;
    }
    DisconnectIfIdle();
  }
  // These are reset so the next OpenOutput cannot match sameStream.
  code_ = 0;
  channels_ = 0;
  rate_ = 0;
  sinkName_.clear();
  return 1;
}

// Running goes to Released. With stopping true, Ended also goes to Released and the caller posts
// the event; with stopping false, Ended is left for the waiter to post. Idle, Reported and
// Released stay as they are. The join happens outside the mutex so the waiter can take it; a stop
// after Reported returns false, keeping each report single.
bool CPulseDevice::Completion::Claim(bool stopping) {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == State::Running || (stopping && state_ == State::Ended)) {
      // Not reported yet: the waiting thread leaves without sending.
      post = stopping;
      state_ = State::Released;
    }
  }
  changed_.notify_all();
  if (waiter_.joinable()) waiter_.join();
  return post;
}

// Claim first joins any earlier waiter, because a joinable std::thread cannot be assigned. Running
// is set before the thread starts so Wait does not return at once. If the thread cannot be
// created, the state returns to Idle.
bool CPulseDevice::Completion::Begin(DeviceEvents* window) {
  Claim(false);
  window_ = window;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = State::Running;
  }
  try {
    waiter_ = std::thread(&Completion::Wait, this);
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = State::Idle;
    return false;
  }
  return true;
}

// Sleeps until the state leaves Running; only Ended is reported, while Released means a stop or
// close claimed the buffer. The lock is dropped so Post runs without the mutex held.
void CPulseDevice::Completion::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return state_ != State::Running; });
  if (state_ != State::Ended) return;
  state_ = State::Reported;
  lock.unlock();
  if (window_) window_->Post(event_);
}

// Fail uses this to tell a fault in a running buffer from a stream let go on purpose.
bool CPulseDevice::Completion::Running() {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::Running;
}

// Only Running moves to Ended, so later calls, such as a drain finishing after a failure, change
// nothing.
void CPulseDevice::Completion::MarkEnded() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == State::Running) state_ = State::Ended;
  }
  changed_.notify_all();
}

// Runs on the main-loop thread. Failure or termination records the fault while played_ runs, then
// MarkEnded lets the waiter post. The signal also wakes WaitUntilReady in Play.
void CPulseDevice::OnStreamState(pa_stream* stream, void* userdata) {
  auto* self = static_cast<CPulseDevice*>(userdata);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  // A stream that dies ends its Play, so that nobody waits for it forever;
  // the fault tells the run that the signal was not played out.
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
    self->Fail(false, pa_strerror(pa_context_errno(self->context_)));
    self->played_.MarkEnded();
  }
  pa_threaded_mainloop_signal(self->loop_, 0);
}

// The server asks for bytes here; Feed queues at most that many.
void CPulseDevice::OnWrite(pa_stream*, size_t bytes, void* userdata) { static_cast<CPulseDevice*>(userdata)->Feed(bytes); }

// A failed drain still ends the Play, with a fault; its operation reference is dropped here.
void CPulseDevice::OnDrain(pa_stream*, int success, void* userdata) {
  auto* self = static_cast<CPulseDevice*>(userdata);
  if (self->drainOp_) {
    pa_operation_unref(self->drainOp_);
    self->drainOp_ = nullptr;
  }
  if (!success) self->Fail(false, pa_strerror(pa_context_errno(self->context_)));
  self->played_.MarkEnded();
}

// input picks recordedEvent_ and kRecordFailure; otherwise played_ and kPlayFailure are used.
void CPulseDevice::Fail(bool input, const char* driverText) {
  // A stream let go on purpose is no failure.
  if ((input ? recordedEvent_ : played_).Running())
    RecordStreamFault(input, FaultOf(input ? kRecordFailure : kPlayFailure, driverText));
}

// Called with the loop locked, from OnWrite or Play. It returns early while not feeding, while the
// stream is not ready, or once a drain is pending, so a late write request after the last chunk
// does nothing.
void CPulseDevice::Feed(size_t bytes) {
  if (!feeding_ || !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY || drainOp_) return;
  const size_t frameBytes = size_t(BytesPerSample(code_)) * size_t(channels_);
  // The chunk is limited both by the request and by what remains; the inner min keeps the
  // subtraction from wrapping. For example, with 38400 bytes, 36000 written and 8192 asked for,
  // the chunk is 2400.
  size_t chunk = std::min(bytes, data_.size() - std::min(written_, data_.size()));
  // Rounds down to whole frames: a request of 8191 with 4-byte frames gives 8188, and the rest
  // goes in a later request. A frame size of 0 skips the modulo.
  chunk -= frameBytes ? chunk % frameBytes : 0;
  if (chunk > 0) {
    // PA_SEEK_RELATIVE appends after what is already queued. With no free callback, PulseAudio
    // copies the bytes.
    if (pa_stream_write(stream_, data_.data() + written_, chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
      Fail(false, pa_strerror(pa_context_errno(context_)));
      played_.MarkEnded();
      return;
    }
    written_ += chunk;
  }
  // Once everything is written, feeding stops and one drain is requested; a set drainOp_ blocks
  // any further Feed. An empty signal gets here on the first Feed, since 0 >= 0.
  if (written_ >= data_.size()) {
    feeding_ = false;
    // Everything is queued; the drain completes when the sink has played it.
    drainOp_ = pa_stream_drain(stream_, OnDrain, this);
    if (!drainOp_) {
      Fail(false, pa_strerror(pa_context_errno(context_)));
      played_.MarkEnded();
    }
  }
}

// Checks the arguments, claims the previous Play, converts the samples, then, under the lock,
// builds or reuses the stream, begins the completion and starts feeding.
int CPulseDevice::Play(const Waveform& waveform, const StreamFormat& format) {
  if (!context_) {
    SetError(said::kDeviceNotOpened);
    return 0;
  }
  // The format must match what OpenOutput stored; format.bits is compared against code_.
  if (format.bits != code_ || format.channels != channels_ || waveform.count() < 0) {
    SetError(said::kCannotPrepareBuffer, pa_strerror(PA_ERR_INVALID));
    return 0;
  }
  // A Play over one still running ends the old one first, with its completion.
  if (played_.Claim(true) && notifyWindow) notifyWindow->Post(DeviceEvent::MM_WOM_DONE);

  // count was checked non-negative above, so the size_t conversion keeps its value.
  const size_t frames = size_t(waveform.count());
  const size_t frameBytes = size_t(BytesPerSample(code_)) * size_t(channels_);
  std::vector<uint8_t> converted;
  try {
    // Conversion happens before the loop lock is taken, so the main-loop callbacks are not held up
    // while samples are encoded.
    converted.assign(frames * frameBytes, 0);
  } catch (const std::bad_alloc&) {
    SetError(said::kCannotPrepareBuffer, pa_strerror(PA_ERR_INTERNAL));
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
    // A write request that arrives during the connect finds feeding_ false and is ignored; Play
    // feeds the writable size itself further down.
    pa_stream_set_state_callback(stream_, OnStreamState, this);
    pa_stream_set_write_callback(stream_, OnWrite, this);
    // Sets the target length to 0.2 s in bytes for this spec; fragsize is left to the server,
    // since playback does not use it.
    const pa_buffer_attr attr =
        BufferAttributes(uint32_t(pa_usec_to_bytes(kTargetLatencyUs, &sampleSpec)), uint32_t(-1));
    const bool ready =
        pa_stream_connect_playback(stream_, sinkName_.c_str(), &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) >= 0 &&
        WaitUntilReady(loop_, stream_);
    if (!ready) {
      SetError(kPlayFailure, pa_strerror(pa_context_errno(context_)));
      ReleaseStream();
      return 0;
    }
    // Remembers the byte size this stream is kept for.
    streamBytes_ = converted.size();
  } else {
    // Whatever a stopped Play left queued must not sound before the new signal.
    CancelDrain();
    // Drops the queued audio; the operation is unreffed at once because no callback is needed.
    if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
  }

  // data_ holds the samples until the Play ends or stops; Feed writes out of it.
  data_ = std::move(converted);
  written_ = 0;
  // Cleared so a fault from the previous Play does not show on this one.
  ClearStreamFault(false);
  // Begin must come before Feed: a short or empty signal can end within the first Feed, and
  // MarkEnded acts only while the completion is Running.
  if (!played_.Begin(notifyWindow)) {
    SetError(kPlayFailure, pa_strerror(PA_ERR_INTERNAL));
    return 0;
  }
  feeding_ = true;
  // The server asks for more through the write callback; start it off here,
  // since a reused stream has no pending request.
  const size_t writable = pa_stream_writable_size(stream_);
  // pa_stream_writable_size returns (size_t)-1 on error, and that is fed as 0. Zero still starts
  // the drain for an empty signal; otherwise the write callback takes over.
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
  // Returns true only when this Play's end had not been reported yet, so its single MM_WOM_DONE
  // comes from here instead of the waiting thread.
  if (played_.Claim(true) && notifyWindow) notifyWindow->Post(DeviceEvent::MM_WOM_DONE);
  return 1;
}

int CPulseDevice::OpenInput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible,
                            int deviceId, const StreamFormat& format) {
  // A running capture or an uncollected recording is closed first, and its buffer is thrown away.
  if (hasRecording_ || capturing_) CloseInput();
  if (deviceId < 0 || deviceId >= int(sources_.size())) {
    SetError(kRecordOpenFailure, pa_strerror(PA_ERR_NOENTITY));
    return 0;
  }
  int32_t code = 0;
  const WaveFormatEx* header = nullptr;
  if (!ValidFormat(plain, extensible, useExtensible, code, header)) {
    SetError(kRecordOpenFailure, pa_strerror(PA_ERR_NOTSUPPORTED));
    return 0;
  }
  std::string error;
  if (!Connect(error)) {
    SetError(kRecordOpenFailure, error.c_str());
    return 0;
  }
  // Keeps the caller's format, with bytesPerSample set from the chosen code; the stream itself is
  // made by each StartRecording.
  inputFormat = format;
  inputFormat.bytesPerSample = BytesPerSample(code);
  recordCode_ = code;
  recordChannels_ = header->nChannels;
  recordRate_ = header->nSamplesPerSec;
  sourceName_ = sources_[size_t(deviceId)].name;
  inputOpen_ = true;
  return 1;
}

int CPulseDevice::CloseInput() {
  // Works like CloseOutput: a running recording is released unreported, while one already ended is
  // posted before the join returns.
  recordedEvent_.Claim(false);
  inputOpen_ = false;
  if (loop_) {
    {
      LoopLock lock(loop_);
      ReleaseRecordStream();
      capturing_ = false;
    }
    DisconnectIfIdle();
  }
  // The buffer is freed only after the stream is gone, since Read writes into it under the loop
  // lock.
  recorded_ = {};
  recordedBytes_ = 0;
  hasRecording_ = false;
  recordCode_ = 0;
  recordChannels_ = 0;
  recordRate_ = 0;
  sourceName_.clear();
  return 1;
}

// Callbacks are cleared before the disconnect, so its TERMINATED state does not reach
// OnRecordState as a failure and no further read lands in recorded_.
void CPulseDevice::ReleaseRecordStream() {
  if (!recordStream_) return;
  pa_stream_set_state_callback(recordStream_, nullptr, nullptr);
  pa_stream_set_read_callback(recordStream_, nullptr, nullptr);
  pa_stream_set_overflow_callback(recordStream_, nullptr, nullptr);
  pa_stream_disconnect(recordStream_);
  pa_stream_unref(recordStream_);
  recordStream_ = nullptr;
}

// capturing_ is cleared so Read keeps nothing more; the bytes already captured stay for
// GetRecording.
void CPulseDevice::OnRecordState(pa_stream* stream, void* userdata) {
  auto* self = static_cast<CPulseDevice*>(userdata);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  // A stream that dies ends its recording with what it has.
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
    self->Fail(true, pa_strerror(pa_context_errno(self->context_)));
    self->capturing_ = false;
    self->recordedEvent_.MarkEnded();
  }
  pa_threaded_mainloop_signal(self->loop_, 0);
}

// Ignores the byte count; Read empties everything readable.
void CPulseDevice::OnRead(pa_stream*, size_t, void* userdata) { static_cast<CPulseDevice*>(userdata)->Read(); }

// The server dropped recorded data nobody read in time: the recording has a gap.
void CPulseDevice::OnOverflow(pa_stream*, void* userdata) {
  auto* self = static_cast<CPulseDevice*>(userdata);
  ++self->recordOverflows_;
  self->Fail(true, "the sound server dropped recorded data that was not read in time");
}

// Needs the loop locked. Each fragment is dropped after use, even after capture ends, so data past
// the buffer's end is discarded instead of left queued.
void CPulseDevice::Read() {
  while (recordStream_ && pa_stream_readable_size(recordStream_) > 0) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(recordStream_, &data, &bytes) < 0) {
      Fail(true, pa_strerror(pa_context_errno(context_)));
      capturing_ = false;
      recordedEvent_.MarkEnded();
      return;
    }
    // A zero length means nothing is queued, and no drop may follow it.
    if (bytes == 0) return;
    if (capturing_) {
      // Clipped to the room left. For example, a 96000-byte buffer with 94000 filled and a
      // 19200-byte fragment gives n = 2000; the buffer is then full, and the rest of the fragment
      // is discarded.
      const size_t n = std::min(bytes, recorded_.size() - recordedBytes_);
      // A hole in the server's buffer is silence of its length, so that what
      // follows keeps its place in time.
      if (data)
        std::memcpy(recorded_.data() + recordedBytes_, data, n);
      else
        std::memset(recorded_.data() + recordedBytes_, 0, n);
      recordedBytes_ += n;
      // A full buffer ends the capture, and the waiting thread then posts MM_WIM_DATA.
      if (recordedBytes_ >= recorded_.size()) {
        capturing_ = false;
        recordedEvent_.MarkEnded();
      }
    }
    pa_stream_drop(recordStream_);
  }
}

// Checks the state and allocates outside the lock, then builds and connects a new stream, begins
// the completion, and only then turns capturing on.
int CPulseDevice::StartRecording(int frames) {
  if (!inputOpen_ || !context_) {
    SetError(said::kDeviceNotOpened);
    return 0;
  }
  // hasRecording_ stays set until GetRecording takes the buffer.
  if (hasRecording_) {  // the previous recording has not been collected
    SetError(said::kCannotPrepareBuffer, pa_strerror(PA_ERR_BUSY));
    return 0;
  }
  if (frames < 0) {
    SetError(said::kCannotPrepareBuffer, pa_strerror(PA_ERR_INVALID));
    return 0;
  }
  const size_t frameBytes = size_t(BytesPerSample(recordCode_)) * size_t(recordChannels_);
  std::vector<uint8_t> buffer;
  try {
    // The size is frames × bytes per sample × channels: with 2-byte samples in stereo, 48000
    // frames take 192000 bytes.
    buffer.assign(size_t(frames) * frameBytes, 0);
  } catch (const std::bad_alloc&) {
    SetError(said::kCannotPrepareBuffer, pa_strerror(PA_ERR_INTERNAL));
    return 0;
  }
  LoopLock lock(loop_);
  // Any leftover record stream is let go; each recording gets a new one.
  ReleaseRecordStream();
  const pa_sample_spec sampleSpec{PulseFormat(recordCode_), recordRate_, uint8_t(recordChannels_)};
  pa_channel_map map;
  pa_channel_map_init_auto(&map, uint8_t(recordChannels_), PA_CHANNEL_MAP_DEFAULT);
  recordStream_ = pa_stream_new(context_, "Recording", &sampleSpec, &map);
  if (!recordStream_) {
    SetError(kRecordFailure, pa_strerror(pa_context_errno(context_)));
    return 0;
  }
  // The buffer moves in only after the stream exists, so a failed pa_stream_new leaves the
  // previous state intact.
  recorded_ = std::move(buffer);
  recordedBytes_ = 0;
  recordOverflows_ = 0;
  // Stays false while connecting, so fragments read before Begin are dropped and none land before
  // the completion runs.
  capturing_ = false;
  pa_stream_set_state_callback(recordStream_, OnRecordState, this);
  pa_stream_set_read_callback(recordStream_, OnRead, this);
  pa_stream_set_overflow_callback(recordStream_, OnOverflow, this);
  // The fragment is half the playback latency; tlength is left to the server.
  // PA_STREAM_ADJUST_LATENCY has the server set the source's latency from fragsize.
  const pa_buffer_attr attr =
      BufferAttributes(uint32_t(-1), uint32_t(pa_usec_to_bytes(kRecordFragmentUs, &sampleSpec)));
  const bool ready =
      pa_stream_connect_record(recordStream_, sourceName_.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) >= 0 &&
      WaitUntilReady(loop_, recordStream_);
  if (!ready) {
    SetError(kRecordFailure, pa_strerror(pa_context_errno(context_)));
    ReleaseRecordStream();
    recorded_ = {};
    return 0;
  }
  ClearStreamFault(true);
  if (!recordedEvent_.Begin(notifyWindow)) {
    SetError(kRecordFailure, pa_strerror(PA_ERR_INTERNAL));
    ReleaseRecordStream();
    recorded_ = {};
    return 0;
  }
  // A zero-frame recording has nothing to capture: it is marked ended at once, so its MM_WIM_DATA
  // is still posted.
  capturing_ = !recorded_.empty();
  if (!capturing_) recordedEvent_.MarkEnded();
  // Set only after every step has succeeded, so a failed start leaves StartRecording callable
  // again.
  hasRecording_ = true;
  return 1;
}

int CPulseDevice::StopRecording() {
  // Without an open input this is an error; without a started recording it succeeds with nothing
  // to post.
  if (!inputOpen_) {
    SetError(said::kCannotGetPosition, pa_strerror(PA_ERR_BADSTATE));
    return 0;
  }
  if (!hasRecording_) return 1;  // nothing was started: the position is 0
  {
    // Keep what has come in up to this moment; nothing more is added.
    LoopLock lock(loop_);
    // Takes whatever is still queued before capture ends, then releases the stream so nothing more
    // arrives.
    Read();
    capturing_ = false;
    ReleaseRecordStream();
  }
  // Posts MM_WIM_DATA here only if the waiting thread has not reported it yet.
  if (recordedEvent_.Claim(true) && notifyWindow) notifyWindow->Post(DeviceEvent::MM_WIM_DATA);
  return 1;
}

std::unique_ptr<Waveform> CPulseDevice::GetRecording() {
  if (!hasRecording_) {
    SetError(said::kCannotUnprepareBuffer, pa_strerror(PA_ERR_INVALID));
    return nullptr;
  }
  size_t bytes = 0;
  // With no loop, bytes stays 0 and the waveform is empty.
  if (loop_) {
    LoopLock lock(loop_);
    capturing_ = false;
    ReleaseRecordStream();
    // Read under the lock, because Read updates recordedBytes_ on the main-loop thread.
    bytes = recordedBytes_;
  }
  // Joins the waiting thread; GetRecording posts nothing itself.
  recordedEvent_.Claim(false);
  const size_t frameBytes = size_t(BytesPerSample(recordCode_)) * size_t(recordChannels_);
  // Only whole frames are decoded, and the min keeps the count within the buffer. For example,
  // 1003 bytes with 4-byte frames give 250 frames, and the leftover 3 bytes are dropped.
  const size_t frames = frameBytes ? std::min(bytes, recorded_.size()) / frameBytes : 0;
  // The waveform takes its rate from inputFormat.sampleRate, not from recordRate_.
  auto recording = std::make_unique<Waveform>(int32_t(frames), float(inputFormat.sampleRate));
  DecodeInterleaved(recordCode_, recordChannels_, std::span<const uint8_t>(recorded_.data(), frames * frameBytes),
                    recording->leftSpan(), recording->rightSpan());
  // The buffer is freed and hasRecording_ cleared, so the next StartRecording is allowed.
  recorded_ = {};
  recordedBytes_ = 0;
  hasRecording_ = false;
  return recording;
}

}  // namespace tsaa
