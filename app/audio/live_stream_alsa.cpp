// SPDX-License-Identifier: GPL-3.0-or-later
// Live streams through ALSA (and through it the sound servers' "default"): a
// thread per direction moves one period at a time with blocking reads or
// writes, recovering from xruns and counting them.

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "app/audio/device_texts.h"
#include "app/audio/live_stream.h"

namespace tsaa {
namespace {

// A period of 1024 frames and 4 periods are only requested (a buffer near 4096 frames); the device
// may settle on other sizes.
constexpr unsigned kPeriodFrames = 1024;
constexpr unsigned kPeriods = 4;

// Each object streams in one direction, chosen by capture_. Start configures the PCM and then
// starts the thread that runs the loop, and Stop joins that thread before closing the PCM.
class AlsaLive : public LiveEndpoint {
 public:
  AlsaLive(std::string pcm, bool capture, int rate, LiveGenerator* generator, StereoRing* ring)
      : name_(std::move(pcm)),
        capture_(capture),
        rate_(rate),
        generator_(generator),
        ring_(ring) {}
  // Stopping here joins the thread, which uses this object's members, before they are destroyed.
  ~AlsaLive() override { Stop(); }

  bool Start(SaidLine& error) override {
    // An empty PCM name is refused before any open is attempted.
    if (name_.empty()) {
      error = {said::kAlsaDeviceGone, {}};
      return false;
    }
    const snd_pcm_stream_t dir = capture_ ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
    int err = snd_pcm_open(&pcm_, name_.c_str(), dir, 0);
    if (err < 0) return Fail(error, {said::kAlsaCannotOpen, {}}, err);
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_hw_params_any(pcm_, hw);
    snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    // Float where the device takes it, else the widest integers it does.
    for (snd_pcm_format_t f : {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S16_LE})
      if (snd_pcm_hw_params_set_format(pcm_, hw, f) >= 0) {
        // The first format the device accepts wins. If all three are refused, format_ stays
        // UNKNOWN and Start fails below.
        format_ = f;
        break;
      }
    if (format_ == SND_PCM_FORMAT_UNKNOWN) return Fail(error, {said::kAlsaNoFormat, {}}, -EINVAL);
    // Stereo is preferred. With mono, channels_ is 1: capture then pushes no right channel, and
    // playback writes only the left channel the generator rendered.
    if (snd_pcm_hw_params_set_channels(pcm_, hw, 2) >= 0)
      channels_ = 2;
    else if (snd_pcm_hw_params_set_channels(pcm_, hw, 1) >= 0)
      channels_ = 1;
    else
      return Fail(error, {said::kAlsaNoChannels, {}}, -EINVAL);
    // The rate must be exact (direction argument 0), so a device that cannot run at rate_ fails
    // and names that rate instead of running near it.
    if ((err = snd_pcm_hw_params_set_rate(pcm_, hw, unsigned(rate_), 0)) < 0)
      return Fail(error, {said::kAlsaOtherRate, {std::to_string(rate_)}}, err);
    // The _near calls may change both values and their results are not checked; the period that
    // applies is read back after snd_pcm_hw_params.
    snd_pcm_uframes_t period = kPeriodFrames, buffer = kPeriodFrames * kPeriods;
    snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, nullptr);
    snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer);
    if ((err = snd_pcm_hw_params(pcm_, hw)) < 0) return Fail(error, {said::kAlsaCannotSetUp, {}}, err);
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    // Floor of 64 frames: if the device reports a 32-frame period, each read or write still asks
    // for 64.
    period_ = std::max<size_t>(64, period);
    left_.assign(period_, 0.0f);
    right_.assign(period_, 0.0f);
    // Sized for 4 bytes per sample, the widest format; S16 uses half. E.g. 1024 frames × 2
    // channels × 4 = 8192 bytes.
    raw_.assign(period_ * size_t(channels_) * 4, 0);
    if ((err = snd_pcm_prepare(pcm_)) < 0) return Fail(error, {said::kAlsaCannotPrepare, {}}, err);
    // Reset before the thread starts, so a Start after an earlier Stop runs its loop.
    stop_ = false;
    thread_ = std::thread([this] { capture_ ? CaptureLoop() : PlaybackLoop(); });
    return true;
  }

  // The thread is joined before the PCM is dropped and closed, so the loop is never inside a read
  // or write on a closed handle. A second call finds no joinable thread and a null pcm_, so it
  // does nothing.
  void Stop() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (pcm_) {
      snd_pcm_drop(pcm_);
      snd_pcm_close(pcm_);
    }
    pcm_ = nullptr;
  }

  int rate() const override { return rate_; }

 private:
  // `what` takes the library's text as its last argument.
  bool Fail(SaidLine& error, SaidLine what, int err) {
    // The library's text for `err` becomes the last argument of the message.
    what.arguments.emplace_back(snd_strerror(err));
    error = std::move(what);
    // Closes the half-configured PCM and clears pcm_, so a later Stop does not close it again.
    if (pcm_) snd_pcm_close(pcm_);
    pcm_ = nullptr;
    return false;
  }

  void Recover(int err) {
    // Only -EPIPE (over- or underrun) and -ESTRPIPE (suspend) are counted. Every error is still
    // handed to snd_pcm_recover, with its messages silenced by the 1.
    if (err == -EPIPE || err == -ESTRPIPE) xruns_.fetch_add(1, std::memory_order_relaxed);
    // A device that is gone cannot recover: wait rather than spin.
    if (snd_pcm_recover(pcm_, err, 1) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  void CaptureLoop() {
    while (!stop_) {
      // A read may return fewer frames than period_. Only `got` frames are converted and pushed.
      const snd_pcm_sframes_t got = snd_pcm_readi(pcm_, raw_.data(), period_);
      if (got < 0) {
        Recover(int(got));
        continue;
      }
      FromRaw(size_t(got));
      ring_->Push(left_.data(), channels_ == 2 ? right_.data() : nullptr, size_t(got));
    }
  }

  void PlaybackLoop() {
    while (!stop_) {
      generator_->Render(left_.data(), right_.data(), period_);
      ToRaw(period_);
      size_t done = 0;
      // Retries partial writes from the frame reached. E.g. stereo S16 with 300 frames done starts
      // at byte 300 × 2 × 2 = 1200. After a failed write and recovery, the same remaining frames
      // are written again.
      while (done < period_ && !stop_) {
        const snd_pcm_sframes_t put =
            snd_pcm_writei(pcm_, raw_.data() + done * size_t(channels_) * SampleBytes(), period_ - done);
        if (put < 0) {
          Recover(int(put));
          continue;
        }
        done += size_t(put);
      }
    }
  }

  // Only S16 takes 2 bytes a sample; float and S32 take 4.
  size_t SampleBytes() const { return format_ == SND_PCM_FORMAT_S16_LE ? 2 : 4; }

  // Splits the interleaved raw_ into left_ and right_, scaling integers into [-1, 1). S32 is
  // divided by 2^31, S16 by 32768; e.g. S16 16384 becomes 0.5 and -32768 becomes -1.0.
  void FromRaw(size_t frames) {
    const int c = channels_;
    for (size_t i = 0; i < frames; ++i)
      for (int ch = 0; ch < c; ++ch) {
        const size_t at = i * size_t(c) + size_t(ch);
        float v = 0.0f;
        if (format_ == SND_PCM_FORMAT_FLOAT_LE)
          std::memcpy(&v, raw_.data() + at * 4, 4);
        else if (format_ == SND_PCM_FORMAT_S32_LE) {
          int32_t s;
          std::memcpy(&s, raw_.data() + at * 4, 4);
          v = float(double(s) / 2147483648.0);
        } else {
          int16_t s;
          std::memcpy(&s, raw_.data() + at * 2, 2);
          v = float(s) / 32768.0f;
        }
        (ch == 0 ? left_ : right_)[i] = v;
      }
  }

  // Samples are clamped to [-1, 1] before conversion. Full scale 1.0 becomes 2^31 for S32 and
  // 32768 for S16, one past the largest value, so the integer clamps turn it into 2147483647 and
  // 32767.
  void ToRaw(size_t frames) {
    const int c = channels_;
    for (size_t i = 0; i < frames; ++i)
      for (int ch = 0; ch < c; ++ch) {
        const size_t at = i * size_t(c) + size_t(ch);
        const float v = std::clamp((ch == 0 ? left_ : right_)[i], -1.0f, 1.0f);
        if (format_ == SND_PCM_FORMAT_FLOAT_LE) {
          std::memcpy(raw_.data() + at * 4, &v, 4);
        } else if (format_ == SND_PCM_FORMAT_S32_LE) {
          const int32_t s = int32_t(std::clamp(double(v) * 2147483648.0, -2147483648.0, 2147483647.0));
          std::memcpy(raw_.data() + at * 4, &s, 4);
        } else {
          const int16_t s = int16_t(std::clamp(std::lround(double(v) * 32768.0), -32768L, 32767L));
          std::memcpy(raw_.data() + at * 2, &s, 2);
        }
      }
  }

  std::string name_;
  bool capture_;
  int rate_;
  LiveGenerator* generator_;
  StereoRing* ring_;
  snd_pcm_t* pcm_ = nullptr;
  // UNKNOWN also marks that no format has been chosen yet.
  snd_pcm_format_t format_ = SND_PCM_FORMAT_UNKNOWN;
  int channels_ = 2;
  // The frames moved per read or write, after the device's choice and the 64-frame floor.
  size_t period_ = kPeriodFrames;
  std::vector<float> left_, right_;
  std::vector<uint8_t> raw_;
  // Atomic because Stop writes it from another thread while the loop reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<LiveEndpoint> MakeAlsaLiveOutput(const std::string& pcm, int rate, LiveGenerator& generator) {
  return std::make_unique<AlsaLive>(pcm, false, rate, &generator, nullptr);
}

std::unique_ptr<LiveEndpoint> MakeAlsaLiveInput(const std::string& pcm, int rate, StereoRing& ring) {
  return std::make_unique<AlsaLive>(pcm, true, rate, nullptr, &ring);
}

}  // namespace tsaa
