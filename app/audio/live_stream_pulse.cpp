// SPDX-License-Identifier: GPL-3.0-or-later
// Live streams on PulseAudio: the generator played on a sink (a thread renders
// a block and hands it over with a blocking write, so the server sets the
// pace), or a source recorded into the ring with blocking reads.

#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/audio/device_texts.h"
#include "app/audio/live_stream.h"

namespace tsaa {
namespace {

constexpr size_t kBlockFrames = 1024;

class PulseLive : public LiveEndpoint {
 public:
  // Plays `generator` on a sink, or records a source into `ring`.
  PulseLive(std::string device, int rate, LiveGenerator* generator, StereoRing* ring)
      : device_(std::move(device)),
        rate_(rate),
        generator_(generator),
        ring_(ring) {}
  ~PulseLive() override { Stop(); }

  bool Start(SaidLine& error) override {
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, uint32_t(rate_), 2};
    // Playback keeps about 80 ms queued in the server (changes are heard soon,
    // dropouts are rare); recording hands over fragments of about 20 ms.
    pa_buffer_attr attr{};
    attr.maxlength = attr.prebuf = attr.minreq = attr.tlength = attr.fragsize = uint32_t(-1);
    if (generator_)
      attr.tlength = uint32_t(pa_usec_to_bytes(80000, &sampleFormat));
    else
      attr.fragsize = uint32_t(pa_usec_to_bytes(20000, &sampleFormat));
    int err = 0;
    stream_ = pa_simple_new(nullptr, "tsaa", generator_ ? PA_STREAM_PLAYBACK : PA_STREAM_RECORD,
                            device_.empty() ? nullptr : device_.c_str(),
                            generator_ ? "live generator" : "live analyzer", &sampleFormat, nullptr, &attr, &err);
    if (!stream_) {
      error = {generator_ ? said::kPulseCannotPlay : said::kPulseCannotRecord, {pa_strerror(err)}};
      return false;
    }
    left_.assign(kBlockFrames, 0.0f);
    right_.assign(kBlockFrames, 0.0f);
    interleaved_.assign(2 * kBlockFrames, 0.0f);
    stop_ = false;
    thread_ = std::thread([this] { Loop(); });
    return true;
  }

  void Stop() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (stream_) pa_simple_free(stream_);
    stream_ = nullptr;
  }

  int rate() const override { return rate_; }

 private:
  void Loop() {
    const size_t bytes = interleaved_.size() * sizeof(float);
    while (!stop_) {
      if (generator_) {
        generator_->Render(left_.data(), right_.data(), kBlockFrames);
        for (size_t i = 0; i < kBlockFrames; ++i) {
          interleaved_[2 * i] = left_[i];
          interleaved_[2 * i + 1] = right_[i];
        }
      }
      int err = 0;
      const int done = generator_ ? pa_simple_write(stream_, interleaved_.data(), bytes, &err)
                                  : pa_simple_read(stream_, interleaved_.data(), bytes, &err);
      if (done < 0) {
        // The stream broke (the server went away): counted, and no spinning.
        xruns_.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      if (ring_) ring_->PushInterleaved(interleaved_.data(), kBlockFrames);
    }
  }

  std::string device_;
  int rate_;
  LiveGenerator* generator_;
  StereoRing* ring_;
  pa_simple* stream_ = nullptr;
  std::vector<float> left_, right_, interleaved_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<LiveEndpoint> MakePulseLiveOutput(const std::string& sink, int rate, LiveGenerator& generator) {
  return std::make_unique<PulseLive>(sink, rate, &generator, nullptr);
}

std::unique_ptr<LiveEndpoint> MakePulseLiveInput(const std::string& source, int rate, StereoRing& ring) {
  return std::make_unique<PulseLive>(source, rate, nullptr, &ring);
}

}  // namespace tsaa
