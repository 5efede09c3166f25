// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A running live analyzer: the generator on the chosen output (or nothing
// played), the chosen input streamed into a lock-free ring, and a worker
// thread that analyses what arrives. Callers read snapshots from any thread;
// the device threads never wait for them.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/audio/abstract_device.h"
#include "app/audio/live_stream.h"
#include "app/base/said_texts.h"
#include "app/graphs/live_processor.h"
#include "signal/live_generator.h"
#include "signal/spsc_ring.h"

namespace tsaa {

struct LiveSessionOptions {
  const DeviceInfo* output = nullptr;  // null: nothing is played
  const DeviceInfo* input = nullptr;
  int rate = 48000;
  GeneratorSettings generator;
  LiveAnalysisSettings analysis;
};

struct LiveSnapshot {
  int rate = 0;
  int fft = 0;
  int64_t frames = 0;         // analysed for figures
  int64_t displayFrames = 0;  // added to the display spectrum
  LiveFrameFigures latest{};
  // Times the ring was full (the analysis fell behind) and the frames lost
  // then, and the devices' own xruns.
  uint64_t overruns = 0;
  uint64_t droppedFrames = 0;
  uint64_t inputXruns = 0;
  uint64_t outputXruns = 0;
  // Times the frames started afresh after such a gap.
  uint64_t restarts = 0;
};

// The rate a stream on this entry runs at: a JACK server's own, else `asked`.
int LiveRate(const DeviceInfo* entry, int asked);

class LiveSession {
 public:
  LiveSession() = default;
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;
  ~LiveSession();

  // Opens the devices and starts; false with the reason in `why` (the
  // listener words it: see app/run/live_texts.h).
  bool Start(const LiveSessionOptions& options, SaidLine& why);
  void Stop();
  bool running() const { return worker_.joinable(); }

  void ChangeGenerator(const GeneratorSettings& settings);
  void ChangeAnalysis(const LiveAnalysisSettings& settings);

  LiveSnapshot Latest() const;
  SpectrumData Spectrum(bool peaks) const;
  // Each figure's median over the run's frames.
  LiveFrameFigures Summary() const;
  int rate() const { return rate_; }

 private:
  void Work();
  uint64_t Gaps() const;

  int rate_ = 0;
  std::unique_ptr<LiveGenerator> generator_;
  std::unique_ptr<StereoRing> ring_;
  std::unique_ptr<LiveEndpoint> output_, input_;
  std::unique_ptr<LiveProcessor> processor_;  // the worker's; read under lock_
  mutable std::mutex lock_;
  LiveAnalysisSettings wanted_;
  bool settingsChanged_ = false;
  uint64_t restarts_ = 0;  // under lock_
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace tsaa
