// SPDX-License-Identifier: GPL-3.0-or-later
// Live streams on PulseAudio: the generator played on a sink (a thread renders
// a block and hands it over with a blocking write, so the server sets the
// pace), and a source recorded into the ring with blocking reads.

#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/audio/live_stream.h"

namespace tsaa {
namespace {

constexpr size_t kBlockFrames = 1024;

class PulseLiveOutput : public LiveEndpoint {
 public:
  PulseLiveOutput(std::string sink, int rate, LiveGenerator& generator)
      : sink_(std::move(sink)), rate_(rate), generator_(generator) {}
  ~PulseLiveOutput() override { Stop(); }

  bool Start(std::string& error) override {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(rate_), 2};
    // About 80 ms queued in the server: changes are heard soon, dropouts are rare.
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(80000, &spec));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    int err = 0;
    stream_ = pa_simple_new(nullptr, "tsaa", PA_STREAM_PLAYBACK, sink_.empty() ? nullptr : sink_.c_str(),
                            "live generator", &spec, nullptr, &attr, &err);
    if (!stream_) {
      error = std::string("Cannot play on the PulseAudio sink: ") + pa_strerror(err);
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
    while (!stop_) {
      generator_.Render(left_.data(), right_.data(), kBlockFrames);
      for (size_t i = 0; i < kBlockFrames; ++i) {
        interleaved_[2 * i] = left_[i];
        interleaved_[2 * i + 1] = right_[i];
      }
      int err = 0;
      if (pa_simple_write(stream_, interleaved_.data(), interleaved_.size() * sizeof(float), &err) < 0) {
        // The stream broke (the server went away): counted, and no spinning.
        xruns_.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }

  std::string sink_;
  int rate_;
  LiveGenerator& generator_;
  pa_simple* stream_ = nullptr;
  std::vector<float> left_, right_, interleaved_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class PulseLiveInput : public LiveEndpoint {
 public:
  PulseLiveInput(std::string source, int rate, StereoRing& ring)
      : source_(std::move(source)), rate_(rate), ring_(ring) {}
  ~PulseLiveInput() override { Stop(); }

  bool Start(std::string& error) override {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(rate_), 2};
    // Fragments of about 20 ms: the ring gets the samples soon after they arrive.
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = uint32_t(pa_usec_to_bytes(20000, &spec));
    int err = 0;
    stream_ = pa_simple_new(nullptr, "tsaa", PA_STREAM_RECORD, source_.empty() ? nullptr : source_.c_str(),
                            "live analyzer", &spec, nullptr, &attr, &err);
    if (!stream_) {
      error = std::string("Cannot record from the PulseAudio source: ") + pa_strerror(err);
      return false;
    }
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
    while (!stop_) {
      int err = 0;
      if (pa_simple_read(stream_, interleaved_.data(), interleaved_.size() * sizeof(float), &err) < 0) {
        xruns_.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      ring_.PushInterleaved(interleaved_.data(), kBlockFrames);
    }
  }

  std::string source_;
  int rate_;
  StereoRing& ring_;
  pa_simple* stream_ = nullptr;
  std::vector<float> interleaved_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<LiveEndpoint> MakePulseLiveInput(const std::string& source, int rate, StereoRing& ring) {
  return std::make_unique<PulseLiveInput>(source, rate, ring);
}

std::unique_ptr<LiveEndpoint> MakePulseLiveOutput(const std::string& sink, int rate, LiveGenerator& generator) {
  return std::make_unique<PulseLiveOutput>(sink, rate, generator);
}

}  // namespace tsaa
