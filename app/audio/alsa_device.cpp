// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/audio/alsa_device.h"

#include "app/audio/alsa_entries.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>
#include <system_error>
#include <utility>

#include "app/audio/device_events.h"
#include "app/audio/device_texts.h"

namespace tsaa {

namespace {

constexpr const char* kPrefix = "[ALSA] ";
constexpr const SaidText& kNotOpened = said::kDeviceNotOpened;
constexpr const SaidText& kPrepare = said::kCannotPrepareBuffer;
constexpr const SaidText& kUnprepare = said::kCannotUnprepareBuffer;

// Buffer and period of the device: large enough that a busy machine does not
// underrun, small enough that a stop request is noticed quickly.
constexpr unsigned kBufferTimeUs = 500000;
constexpr unsigned kPeriodTimeUs = 50000;
// The workers' longest wait on the device before they look at a stop request.
constexpr int kWaitMs = 50;
// How long a stop waits for the worker before it leaves the worker behind.
constexpr auto kStopWait = std::chrono::milliseconds(300);
constexpr const SaidText& kPlaybackFault = said::kPlaybackStopped;
constexpr const SaidText& kRecordingFault = said::kRecordingStopped;

// A close that timed out is ours to tell; any other failure is the driver's.
SaidLine CloseReport(int err) {
  return err == -ETIMEDOUT ? SaidLine{said::kDeviceNoAnswer, {}} : AsItIs(snd_strerror(err));
}

snd_pcm_format_t AlsaFormat(int32_t code) {
  switch (code) {
    case kFormat8: return SND_PCM_FORMAT_U8;
    case kFormat16: return SND_PCM_FORMAT_S16_LE;
    case kFormat24: return SND_PCM_FORMAT_S24_3LE;
    case kFormat32: return SND_PCM_FORMAT_S32_LE;
    case kFormatFloat: return SND_PCM_FORMAT_FLOAT_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
  }
}

// Opens `name` and fixes the hardware parameters, so that an unsupported mode
// fails here, at open time. Bit-transparent: none of ALSA's automatic sample
// format, channel or rate conversions.
int OpenPcm(snd_pcm_t** out, const std::string& name, bool capture, int32_t code, int channels, unsigned rate,
            bool transparent) {
  *out = nullptr;
  const snd_pcm_format_t format = AlsaFormat(code);
  if (format == SND_PCM_FORMAT_UNKNOWN || channels < 1 || channels > 2 || rate == 0) return -EINVAL;
  const int mode = transparent ? (SND_PCM_NO_AUTO_RESAMPLE | SND_PCM_NO_AUTO_CHANNELS | SND_PCM_NO_AUTO_FORMAT) : 0;
  snd_pcm_t* pcm = nullptr;
  int err = snd_pcm_open(&pcm, name.c_str(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, mode);
  if (err < 0) return err;

  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  unsigned bufferTime = kBufferTimeUs;
  unsigned periodTime = kPeriodTimeUs;
  if ((err = snd_pcm_hw_params_any(pcm, hw)) >= 0 &&
      (err = snd_pcm_hw_params_set_rate_resample(pcm, hw, transparent ? 0 : 1)) >= 0 &&
      (err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) >= 0 &&
      (err = snd_pcm_hw_params_set_format(pcm, hw, format)) >= 0 &&
      (err = snd_pcm_hw_params_set_channels(pcm, hw, unsigned(channels))) >= 0 &&
      (err = snd_pcm_hw_params_set_rate(pcm, hw, rate, 0)) >= 0) {
    // Best effort: a device that cannot meet these keeps its own sizes.
    snd_pcm_hw_params_t* trial = nullptr;
    snd_pcm_hw_params_alloca(&trial);
    snd_pcm_hw_params_copy(trial, hw);
    if (snd_pcm_hw_params_set_buffer_time_near(pcm, trial, &bufferTime, nullptr) >= 0 &&
        snd_pcm_hw_params_set_period_time_near(pcm, trial, &periodTime, nullptr) >= 0)
      snd_pcm_hw_params_copy(hw, trial);
    err = snd_pcm_hw_params(pcm, hw);
  }
  if (err >= 0 && !capture) {
    // Start only once the ring buffer is full (or at the final drain).
    snd_pcm_uframes_t bufferSize = 0, periodSize = 0;
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    if ((err = snd_pcm_get_params(pcm, &bufferSize, &periodSize)) >= 0 && (err = snd_pcm_sw_params_current(pcm, sw)) >= 0 &&
        (err = snd_pcm_sw_params_set_start_threshold(pcm, sw, bufferSize)) >= 0)
      err = snd_pcm_sw_params(pcm, sw);
  }
  if (err < 0) {
    snd_pcm_close(pcm);
    return err;
  }
  *out = pcm;
  return 0;
}

// After a transfer returned `err`: waits (at most kWaitMs) for the device when
// it had no room or no data, recovers from an xrun. Returns 0 to go on, or the
// error that ends the stream.
int Settle(snd_pcm_t* pcm, int err, bool capture) {
  if (err == -EAGAIN) {
    err = snd_pcm_wait(pcm, kWaitMs);
    if (err >= 0) return 0;
  }
  if (snd_pcm_recover(pcm, err, 1) < 0) return err;
  // A capture stream has to be started again after an overrun.
  if (capture && (err = snd_pcm_start(pcm)) < 0) return err;
  return 0;
}

// The first line of a hint description ("HDA Intel PCH, ALC892 Analog").
std::string FirstLine(const char* text) {
  if (!text) return {};
  std::string s(text);
  const size_t nl = s.find('\n');
  return nl == std::string::npos ? s : s.substr(0, nl);
}

}  // namespace

CAlsaDevice::CAlsaDevice(DeviceEvents* notifyWindow, bool allEntries) : CAbstractDevice(notifyWindow) {
  outputNames_.push_back({"default", "default"});
  inputNames_.push_back({"default", "default"});
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return;
  for (void** h = hints; *h; ++h) {
    char* name = snd_device_name_get_hint(*h, "NAME");
    char* desc = snd_device_name_get_hint(*h, "DESC");
    char* ioid = snd_device_name_get_hint(*h, "IOID");
    // "default" is entry 0 already.
    if (name && std::string(name) != "default" && (allEntries || IsAlsaDeviceEntry(name))) {
      std::string label = name;
      const std::string first = FirstLine(desc);
      if (!first.empty()) label += " (" + first + ")";
      const std::string io = ioid ? ioid : "";
      if (io.empty() || io == "Output") outputNames_.push_back({name, label});
      if (io.empty() || io == "Input") inputNames_.push_back({name, label});
    }
    std::free(name);
    std::free(desc);
    std::free(ioid);
  }
  snd_device_name_free_hint(hints);
}

CAlsaDevice::~CAlsaDevice() {
  Join(output_, false);
  Join(input_, false);
  Close(output_);
  Close(input_);
}

int CAlsaDevice::GetOutputInfo(int index, DeviceInfo& entry) {
  if (index < 0 || index >= int(outputNames_.size())) return 0;
  FillDeviceInfo(entry, kPrefix, outputNames_[index].label);
  entry.deviceId = index - 1;
  entry.device = this;
  return 1;
}

int CAlsaDevice::GetInputInfo(int index, DeviceInfo& entry) {
  if (index < 0 || index >= int(inputNames_.size())) return 0;
  FillDeviceInfo(entry, kPrefix, inputNames_[index].label);
  entry.deviceId = index - 1;
  entry.device = this;
  return 1;
}

std::string CAlsaDevice::PcmName(bool capture, int deviceId) const {
  const auto& names = capture ? inputNames_ : outputNames_;
  const size_t index = size_t(deviceId + 1);
  return deviceId >= -1 && index < names.size() ? names[index].pcmName : std::string();
}

void CAlsaDevice::PostEvent(DeviceEvent event) {
  if (notifyWindow) notifyWindow->Post(event);
}

void CAlsaDevice::Rearm(Transfer& t) {
  t.stop = false;
  std::lock_guard<std::mutex> hold(t.lock);
  t.finished = false;
  t.postOnExit = true;
  t.framesMoved = 0;
  t.positionError = 0;
  t.stopError = 0;
  t.fault = DeviceFault{};
}

bool CAlsaDevice::Finished(Transfer& t) {
  std::lock_guard<std::mutex> hold(t.lock);
  return t.finished;
}

void CAlsaDevice::Finish(Transfer& t, DeviceEvent event) {
  bool abandoned = false;
  {
    std::lock_guard<std::mutex> hold(t.lock);
    t.finished = true;
    abandoned = t.abandoned;
    if (!abandoned && t.postOnExit && t.notify) t.notify->Post(event);
  }
  t.ended.notify_all();
  if (abandoned && t.pcm) snd_pcm_close(std::exchange(t.pcm, nullptr));
}

bool CAlsaDevice::Join(Direction& dir, bool post) {
  if (!dir.worker.joinable()) return true;
  Transfer& t = *dir.t;
  t.stop = true;
  bool ended = false;
  {
    std::unique_lock<std::mutex> lock(t.lock);
    if (!post) t.postOnExit = false;
    ended = t.ended.wait_for(lock, kStopWait, [&] { return t.finished; });
    if (!ended) t.abandoned = true;
  }
  if (ended) {
    dir.worker.join();
    return true;
  }
  // The worker is stuck in the driver: it keeps the handle and the buffer and
  // closes them if it ever returns. The completion it owed is posted here.
  const bool input = &dir == &input_;
  dir.worker.detach();
  dir.t = std::make_shared<Transfer>();
  dir.hasBuffer = false;
  dir.transparent = false;
  RecordStreamFault(input, FaultOf(input ? kRecordingFault : kPlaybackFault, SaidLine{said::kDeviceNoAnswer, {}}));
  if (post) PostEvent(input ? DeviceEvent::MM_WIM_DATA : DeviceEvent::MM_WOM_DONE);
  return false;
}

int CAlsaDevice::Close(Direction& dir) {
  Transfer& t = *dir.t;
  t.buffer = {};
  dir.hasBuffer = false;
  dir.transparent = false;
  snd_pcm_t* pcm = std::exchange(t.pcm, nullptr);
  if (!pcm) return 0;
  // Closing stops the stream first, and a sound server that stopped answering
  // holds that until its requests time out: the close then goes on without us.
  struct Outcome {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    int err = 0;
  };
  auto outcome = std::make_shared<Outcome>();
  try {
    std::thread([pcm, outcome] {
      const int err = snd_pcm_close(pcm);
      std::lock_guard<std::mutex> hold(outcome->lock);
      outcome->err = err;
      outcome->finished = true;
      outcome->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return snd_pcm_close(pcm);
  }
  std::unique_lock<std::mutex> lock(outcome->lock);
  if (!outcome->done.wait_for(lock, kStopWait, [&] { return outcome->finished; })) return -ETIMEDOUT;
  return outcome->err;
}

DeviceFault CAlsaDevice::StreamFault(bool input) const {
  DeviceFault fault = CAbstractDevice::StreamFault(input);
  if (fault.empty()) {
    Transfer& t = *(input ? input_ : output_).t;
    std::lock_guard<std::mutex> hold(t.lock);
    fault = t.fault;
  }
  return fault;
}

int CAlsaDevice::Open(Direction& dir, bool capture, const WaveFormatEx& plain, const WaveFormatExtensible& extensible,
                      int useExtensible, int deviceId, const SaidText& failure) {
  // Reopening an open direction replaces it rather than leaking the handle.
  Join(dir, false);
  Close(dir);
  ClearStreamFault(capture);
  dir.t = std::make_shared<Transfer>();
  const std::vector<Entry>& names = capture ? inputNames_ : outputNames_;
  if (deviceId < -1 || deviceId + 1 >= int(names.size())) {
    SetError(failure, snd_strerror(-ENODEV));
    return 0;
  }
  const std::string& name = names[deviceId + 1].pcmName;
  snd_pcm_t* pcm = nullptr;
  int32_t code = 0;
  int channels = 0;
  bool transparent = false;
  if (useExtensible) {
    code = FormatCodeOf(extensible);
    channels = extensible.format.nChannels;
    transparent = OpenPcm(&pcm, name, capture, code, channels, extensible.format.nSamplesPerSec, true) >= 0;
  }
  if (!transparent) {
    code = FormatCodeOf(plain);
    channels = plain.nChannels;
    const int err = OpenPcm(&pcm, name, capture, code, channels, plain.nSamplesPerSec, false);
    if (err < 0) {
      SetError(failure, snd_strerror(err));
      return 0;
    }
  }
  // The workers wait on the device themselves, each time with a timeout.
  snd_pcm_nonblock(pcm, 1);
  dir.t->pcm = pcm;
  dir.t->frameBytes = size_t(BytesPerSample(code)) * size_t(channels);
  dir.t->notify = notifyWindow;
  dir.code = code;
  dir.channels = channels;
  dir.transparent = transparent;
  return 1;
}

int CAlsaDevice::OpenOutput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible,
                            int deviceId) {
  return Open(output_, false, plain, extensible, useExtensible, deviceId, said::kCannotOpenForPlayback);
}

int CAlsaDevice::CloseOutput() {
  Join(output_, false);
  const int err = Close(output_);
  if (err < 0) {
    SetError(said::kCannotCloseDevice, CloseReport(err));
    return 0;
  }
  return 1;
}

int CAlsaDevice::Play(const Waveform& waveform, const StreamFormat& format) {
  Transfer& t = *output_.t;
  if (!t.pcm) {
    SetError(kNotOpened);
    return 0;
  }
  if (output_.hasBuffer) {  // the previous buffer has not been released
    SetError(kPrepare, snd_strerror(-EBUSY));
    return 0;
  }
  // The buffer must have the layout the device was opened with.
  if (format.bits != output_.code || format.channels != output_.channels || waveform.count() < 0) {
    SetError(kPrepare, snd_strerror(-EINVAL));
    return 0;
  }
  const size_t frames = size_t(waveform.count());
  try {
    t.buffer.assign(frames * t.frameBytes, 0);
  } catch (const std::bad_alloc&) {
    t.buffer = {};
    SetError(kPrepare, snd_strerror(-ENOMEM));
    return 0;
  }
  EncodeInterleaved(output_.code, output_.channels, {waveform.left(), frames}, {waveform.right(), frames}, t.buffer);
  int err = snd_pcm_prepare(t.pcm);
  if (err < 0) {
    t.buffer = {};
    SetError(kPrepare, snd_strerror(err));
    return 0;
  }
  ClearStreamFault(false);
  Rearm(t);
  try {
    output_.worker = std::thread(&CAlsaDevice::PlayLoop, output_.t);
  } catch (const std::system_error& e) {
    t.buffer = {};
    SetError(said::kCannotPlayBuffer, snd_strerror(-e.code().value()));
    return 0;
  }
  output_.hasBuffer = true;
  return 1;
}

void CAlsaDevice::PlayLoop(std::shared_ptr<Transfer> shared) {
  Transfer& t = *shared;
  snd_pcm_t* pcm = t.pcm;
  const size_t total = t.frameBytes ? t.buffer.size() / t.frameBytes : 0;
  snd_pcm_uframes_t bufferSize = 0, periodSize = 0;
  if (snd_pcm_get_params(pcm, &bufferSize, &periodSize) < 0 || periodSize == 0) periodSize = 1024;
  size_t pos = 0;
  int failure = 0;
  while (pos < total && !t.stop) {
    const size_t n = std::min<size_t>(periodSize, total - pos);
    snd_pcm_sframes_t done = snd_pcm_writei(pcm, t.buffer.data() + pos * t.frameBytes, n);
    if (done < 0) {
      failure = Settle(pcm, int(done), false);
      if (failure < 0) break;
      continue;
    }
    pos += size_t(done);
  }
  {
    std::lock_guard<std::mutex> hold(t.lock);
    t.framesMoved = pos;
    if (failure < 0) t.fault = FaultOf(kPlaybackFault, snd_strerror(failure));
  }
  if (!t.stop && failure == 0) {
    // Wait out what is still queued in short steps, so that a stop request is
    // honoured; the final drain then has almost nothing left to play.
    while (!t.stop) {
      snd_pcm_sframes_t delay = 0;
      if (snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING || snd_pcm_delay(pcm, &delay) < 0 ||
          delay <= snd_pcm_sframes_t(periodSize))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!t.stop) {
      snd_pcm_nonblock(pcm, 0);
      snd_pcm_drain(pcm);
      snd_pcm_nonblock(pcm, 1);
    }
  }
  if (t.stop || failure < 0) snd_pcm_drop(pcm);
  Finish(t, DeviceEvent::MM_WOM_DONE);
}

int CAlsaDevice::StopPlayback() {
  if (!output_.t->pcm) {
    SetError(said::kCannotStopPlayback, snd_strerror(-EBADFD));
    return 0;
  }
  // The worker drops what is queued and posts the completion of the buffer.
  Join(output_, true);
  return 1;
}

int CAlsaDevice::ReleasePlayback() {
  if (output_.worker.joinable() && !Finished(*output_.t)) {
    SetError(kUnprepare, snd_strerror(-EBUSY));
    return 0;
  }
  if (output_.worker.joinable()) output_.worker.join();
  output_.t->buffer = {};
  output_.hasBuffer = false;
  return 1;
}

int CAlsaDevice::OpenInput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible,
                           int deviceId, const StreamFormat& format) {
  inputFormat = format;
  inputFormat.bytesPerSample = plain.wBitsPerSample / 8;
  recordedBytes_ = 0;
  return Open(input_, true, plain, extensible, useExtensible, deviceId, said::kCannotOpenForRecording);
}

int CAlsaDevice::CloseInput() {
  Join(input_, false);
  const int err = Close(input_);
  recordedBytes_ = 0;
  if (err < 0) {
    SetError(said::kCannotCloseDevice, CloseReport(err));
    return 0;
  }
  return 1;
}

int CAlsaDevice::StartRecording(int frames) {
  Transfer& t = *input_.t;
  if (!t.pcm) {
    SetError(kNotOpened);
    return 0;
  }
  if (input_.hasBuffer) {  // the previous recording has not been collected
    SetError(kPrepare, snd_strerror(-EBUSY));
    return 0;
  }
  if (frames < 0) {
    SetError(kPrepare, snd_strerror(-EINVAL));
    return 0;
  }
  try {
    t.buffer.assign(size_t(frames) * t.frameBytes, 0);
  } catch (const std::bad_alloc&) {
    t.buffer = {};
    SetError(kPrepare, snd_strerror(-ENOMEM));
    return 0;
  }
  int err = snd_pcm_prepare(t.pcm);
  if (err < 0) {
    t.buffer = {};
    SetError(said::kCannotQueueBuffer, snd_strerror(err));
    return 0;
  }
  recordedBytes_ = 0;
  ClearStreamFault(true);
  Rearm(t);
  if ((err = snd_pcm_start(t.pcm)) < 0) {
    t.buffer = {};
    SetError(said::kCannotStartRecording, snd_strerror(err));
    return 0;
  }
  try {
    input_.worker = std::thread(&CAlsaDevice::RecordLoop, input_.t);
  } catch (const std::system_error& e) {
    snd_pcm_drop(t.pcm);
    t.buffer = {};
    SetError(said::kCannotStartRecording, snd_strerror(-e.code().value()));
    return 0;
  }
  input_.hasBuffer = true;
  return 1;
}

void CAlsaDevice::RecordLoop(std::shared_ptr<Transfer> shared) {
  Transfer& t = *shared;
  snd_pcm_t* pcm = t.pcm;
  const size_t total = t.frameBytes ? t.buffer.size() / t.frameBytes : 0;
  snd_pcm_uframes_t bufferSize = 0, periodSize = 0;
  if (snd_pcm_get_params(pcm, &bufferSize, &periodSize) < 0 || periodSize == 0) periodSize = 1024;
  size_t pos = 0;
  int failure = 0;
  while (pos < total && !t.stop) {
    const size_t n = std::min<size_t>(periodSize, total - pos);
    snd_pcm_sframes_t done = snd_pcm_readi(pcm, t.buffer.data() + pos * t.frameBytes, n);
    if (done < 0) {
      failure = Settle(pcm, int(done), true);
      if (failure < 0) break;
      continue;
    }
    pos += size_t(done);
  }
  int positionError = 0;
  if (t.stop && pos < total) {
    // Stopped early: keep what has been captured up to this moment.
    const snd_pcm_sframes_t avail = snd_pcm_avail(pcm);
    if (avail < 0 && avail != -EPIPE) {
      positionError = int(avail);
    } else if (avail > 0) {
      const size_t n = std::min<size_t>(size_t(avail), total - pos);
      const snd_pcm_sframes_t done = snd_pcm_readi(pcm, t.buffer.data() + pos * t.frameBytes, n);
      if (done > 0) pos += size_t(done);
    }
  }
  {
    std::lock_guard<std::mutex> hold(t.lock);
    t.framesMoved = pos;
    t.positionError = positionError;
    if (failure < 0) t.fault = FaultOf(kRecordingFault, snd_strerror(failure));
  }
  const int err = snd_pcm_drop(pcm);
  {
    std::lock_guard<std::mutex> hold(t.lock);
    if (err < 0) t.stopError = err;
  }
  Finish(t, DeviceEvent::MM_WIM_DATA);
}

int CAlsaDevice::StopRecording() {
  if (!input_.t->pcm) {
    SetError(said::kCannotGetPosition, snd_strerror(-EBADFD));
    return 0;
  }
  if (!input_.hasBuffer) {  // nothing was started: the position is 0
    recordedBytes_ = 0;
    return 1;
  }
  if (!Join(input_, true)) return 1;  // left behind: the fault tells why
  Transfer& t = *input_.t;
  recordedBytes_ = t.framesMoved * t.frameBytes;
  if (t.positionError < 0) {
    SetError(said::kCannotGetPosition, snd_strerror(t.positionError));
    return 0;
  }
  if (t.stopError < 0) {
    SetError(said::kCannotStopRecording, snd_strerror(t.stopError));
    return 0;
  }
  return 1;
}

std::unique_ptr<Waveform> CAlsaDevice::GetRecording() {
  Transfer& t = *input_.t;
  if (!input_.hasBuffer) {
    SetError(kUnprepare, snd_strerror(-EINVAL));
    return nullptr;
  }
  if (input_.worker.joinable() && !Finished(t)) {
    SetError(kUnprepare, snd_strerror(-EBUSY));
    return nullptr;
  }
  if (input_.worker.joinable()) {
    input_.worker.join();
    // The buffer filled up by itself: it holds everything up to here.
    recordedBytes_ = std::max(recordedBytes_, t.framesMoved * t.frameBytes);
  }
  const size_t bufferFrames = t.frameBytes ? t.buffer.size() / t.frameBytes : 0;
  const size_t frames = std::min(t.frameBytes ? recordedBytes_ / t.frameBytes : 0, bufferFrames);
  auto recording = std::make_unique<Waveform>(int32_t(frames), float(inputFormat.sampleRate));
  DecodeInterleaved(input_.code, input_.channels, std::span<const uint8_t>(t.buffer.data(), frames * t.frameBytes),
                    recording->leftSpan(), recording->rightSpan());
  t.buffer = {};
  input_.hasBuffer = false;
  return recording;
}

}  // namespace tsaa
