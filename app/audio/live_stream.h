// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Continuous streams for the live analyzer: an output plays the live
// generator for as long as it runs, an input hands everything it records to a
// lock-free ring. Each runs on its device's own thread (a blocking ALSA or
// PulseAudio loop, or JACK's process callback), which never locks, allocates
// or calls Qt while it streams.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/audio/abstract_device.h"
#include "app/base/said_texts.h"
#include "signal/live_generator.h"
#include "signal/spsc_ring.h"

namespace tsaa {

class LiveEndpoint {
 public:
  virtual ~LiveEndpoint() = default;
  // Opens the device and starts moving samples; false with the reason in `error`.
  virtual bool Start(SaidLine& error) = 0;
  // Stops and closes; safe to call twice.
  virtual void Stop() = 0;
  // The rate the stream really runs at (a JACK server's own).
  virtual int rate() const = 0;
  // Times the device itself lost samples (an ALSA or JACK xrun).
  uint64_t xruns() const { return xruns_.load(std::memory_order_relaxed); }

 protected:
  std::atomic<uint64_t> xruns_{0};
};

// The stream behind a device list entry at `rate`; null with a reason in
// `error` for an entry that cannot stream (a kind without live streams).
std::unique_ptr<LiveEndpoint> MakeLiveOutput(const DeviceInfo& entry, int rate, LiveGenerator& generator,
                                             SaidLine& error);
std::unique_ptr<LiveEndpoint> MakeLiveInput(const DeviceInfo& entry, int rate, StereoRing& ring, SaidLine& error);
// Both directions in one stream when the two entries allow it (the same JACK
// server); null otherwise.
std::unique_ptr<LiveEndpoint> MakeLiveDuplex(const DeviceInfo& output, const DeviceInfo& input,
                                             LiveGenerator& generator, StereoRing& ring);

// The kinds, for tests and for the factory above.
std::unique_ptr<LiveEndpoint> MakeAlsaLiveOutput(const std::string& pcm, int rate, LiveGenerator& generator);
std::unique_ptr<LiveEndpoint> MakeAlsaLiveInput(const std::string& pcm, int rate, StereoRing& ring);
std::unique_ptr<LiveEndpoint> MakePulseLiveOutput(const std::string& sink, int rate, LiveGenerator& generator);
std::unique_ptr<LiveEndpoint> MakePulseLiveInput(const std::string& source, int rate, StereoRing& ring);
// Ports: the full names to connect to ("" leaves a port unconnected).
std::unique_ptr<LiveEndpoint> MakeJackLiveOutput(const std::string& server, const std::string& leftPort,
                                                 const std::string& rightPort, LiveGenerator& generator);
std::unique_ptr<LiveEndpoint> MakeJackLiveInput(const std::string& server, const std::string& leftPort,
                                                const std::string& rightPort, StereoRing& ring);
// Ports to connect: out left, out right, in left, in right.
std::unique_ptr<LiveEndpoint> MakeJackLiveDuplex(const std::string& server, const std::string (&ports)[4],
                                                 LiveGenerator& generator, StereoRing& ring);

}  // namespace tsaa
