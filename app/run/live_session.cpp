// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/live_session.h"

#include <chrono>
#include <vector>

#include "app/audio/jack_device.h"
#include "app/run/live_texts.h"

namespace tsaa {
namespace {

// The ring holds two seconds: the analysis of a 262144 frame may take a while.
constexpr double kRingSeconds = 2.0;
// Frames popped from the ring per read; the worker's two channel buffers hold this many each.
constexpr size_t kChunk = 4096;

}  // namespace

// A JACK entry gives its server's rate when that rate is positive; any other entry, or a null one,
// leaves `asked` unchanged.
int LiveRate(const DeviceInfo* entry, int asked) {
  if (entry) {
    if (auto* jack = dynamic_cast<CJackDevice*>(entry->device); jack && jack->server().sampleRate > 0)
      return jack->server().sampleRate;
  }
  return asked;
}

LiveSession::~LiveSession() { Stop(); }

// Stop joins any running worker before the ring, processor and devices it uses are replaced below.
bool LiveSession::Start(const LiveSessionOptions& options, SaidLine& why) {
  Stop();
  output_.reset();
  input_.reset();
  generator_.reset();
  if (!options.input) {
    why = {said::kLiveNoInput, {}};
    return false;
  }
  // The input's JACK rate wins over the output's, which wins over the asked rate: a 44100 Hz JACK
  // input with 48000 asked runs at 44100.
  rate_ = LiveRate(options.input, LiveRate(options.output, options.rate));
  if (!IsLiveFftSize(options.analysis.fftSize)) {
    why = {said::kLiveFftSize, {}};
    return false;
  }
  if (options.output) {
    // Generator settings are checked only when something will be played.
    if (const std::optional<GeneratorProblem> problem = GeneratorSettingsProblem(options.generator, rate_)) {
      why = GeneratorProblemLine(*problem);
      return false;
    }
  }
  SaidLine error;
  const auto deviceFailed = [&] {
    why = std::move(error);
    return false;
  };
  // The ring holds kRingSeconds of frames, e.g. 96000 at 48000 Hz.
  ring_ = std::make_unique<StereoRing>(size_t(kRingSeconds * rate_));
  processor_ = std::make_unique<LiveProcessor>(double(rate_), options.analysis);
  wanted_ = options.analysis;
  settingsChanged_ = false;
  restarts_ = 0;
  if (options.output) generator_ = std::make_unique<LiveGenerator>(double(rate_), options.generator);
  // A duplex stream is tried first when playing; when none is made, the input opens alone and the
  // output is opened after it has started.
  if (generator_) input_ = MakeLiveDuplex(*options.output, *options.input, *generator_, *ring_);
  const bool duplex = input_ != nullptr;
  if (!duplex) input_ = MakeLiveInput(*options.input, rate_, *ring_, error);
  if (!input_ || !input_->Start(error)) {
    input_.reset();
    return deviceFailed();
  }
  if (generator_ && !duplex) {
    output_ = MakeLiveOutput(*options.output, rate_, *generator_, error);
    // On an output failure the started input is stopped again, so a false return leaves no device
    // running.
    if (!output_ || !output_->Start(error)) {
      output_.reset();
      input_->Stop();
      input_.reset();
      return deviceFailed();
    }
  }
  // The stop flag is cleared and the worker started only once every device runs.
  stop_ = false;
  worker_ = std::thread([this] { Work(); });
  return true;
}

// The worker is joined before the devices stop; stop_ stays set until the next Start clears it.
void LiveSession::Stop() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  if (output_) output_->Stop();
  if (input_) input_->Stop();
}

void LiveSession::ChangeGenerator(const GeneratorSettings& settings) {
  if (generator_) generator_->Change(settings);
}

void LiveSession::ChangeAnalysis(const LiveAnalysisSettings& settings) {
  std::lock_guard<std::mutex> hold(lock_);
  wanted_ = settings;
  settingsChanged_ = true;
}

// Needs ring_ and input_, so it holds only after a successful Start; the worker is its only
// caller.
uint64_t LiveSession::Gaps() const { return ring_->overruns() + input_->xruns() + (output_ ? output_->xruns() : 0); }

void LiveSession::Work() {
  std::vector<float> left(kChunk), right(kChunk);
  uint64_t seen = 0;
  while (!stop_) {
    // A gap (the ring full, a device's xrun) spoils every frame across it:
    // whatever came before it is dropped, up to what the ring holds now.
    const uint64_t gaps = Gaps();
    // Each change in the total triggers one restart: the ring is drained, pending processor frames
    // dropped and the count raised.
    if (gaps != seen) {
      seen = gaps;
      while (ring_->Pop(left.data(), right.data(), kChunk) > 0) {}
      std::lock_guard<std::mutex> hold(lock_);
      processor_->DropPending();
      ++restarts_;
      continue;
    }
    const size_t n = ring_->Pop(left.data(), right.data(), kChunk);
    if (n == 0) {
      // An empty ring is polled again after 5 ms rather than waited on.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    // The analysis runs under the lock: readers wait for at most one frame,
    // the device threads never.
    std::lock_guard<std::mutex> hold(lock_);
    // Settings from ChangeAnalysis are applied here, before the next feed, so only the worker
    // reconfigures the processor.
    if (settingsChanged_) {
      processor_->Configure(wanted_);
      settingsChanged_ = false;
    }
    processor_->Feed(std::span<const float>(left.data(), n), std::span<const float>(right.data(), n));
  }
}

LiveSnapshot LiveSession::Latest() const {
  LiveSnapshot s;
  std::lock_guard<std::mutex> hold(lock_);
  // Before any Start there is no processor and the snapshot stays all zero.
  if (!processor_) return s;
  s.rate = rate_;
  s.fft = processor_->settings().fftSize;
  s.frames = processor_->frames();
  s.displayFrames = processor_->displayFrames();
  s.latest = processor_->latest();
  s.overruns = ring_ ? ring_->overruns() : 0;
  s.droppedFrames = ring_ ? ring_->droppedFrames() : 0;
  s.inputXruns = input_ ? input_->xruns() : 0;
  s.outputXruns = output_ ? output_->xruns() : 0;
  s.restarts = restarts_;
  return s;
}

SpectrumData LiveSession::Spectrum(bool peaks) const {
  std::lock_guard<std::mutex> hold(lock_);
  // With no processor yet, an empty spectrum is returned; Summary below does the same with empty
  // figures.
  return processor_ ? processor_->Spectrum(peaks) : SpectrumData{};
}

LiveFrameFigures LiveSession::Summary() const {
  std::lock_guard<std::mutex> hold(lock_);
  return processor_ ? processor_->Median() : LiveFrameFigures{};
}

}  // namespace tsaa
