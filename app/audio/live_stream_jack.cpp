// SPDX-License-Identifier: GPL-3.0-or-later
// Live streams through JACK: one client whose process callback pushes what
// its input ports received into the ring and renders the generator straight
// into its output ports. Both directions share the client, so that one cycle
// always separates what is played from what comes back through the server.
// The stream runs at the server's rate.

#include <jack/jack.h>

#include "app/audio/device_texts.h"
#include "app/audio/live_stream.h"

namespace tsaa {
namespace {

class JackLive : public LiveEndpoint {
 public:
  // Output ports when `generator` is given, input ports when `ring` is.
  JackLive(std::string server, std::string outLeft, std::string outRight, std::string inLeft, std::string inRight,
           LiveGenerator* generator, StereoRing* ring)
      : server_(std::move(server)),
        wanted_{std::move(outLeft), std::move(outRight), std::move(inLeft), std::move(inRight)},
        generator_(generator),
        ring_(ring) {}
  ~JackLive() override { Stop(); }

  bool Start(SaidLine& error) override {
    jack_status_t status{};
    client_ =
        jack_client_open("tsaa-live", jack_options_t(JackNoStartServer | JackServerName), &status, server_.c_str());
    if (!client_) {
      error = {said::kJackCannotConnect, {server_}};
      return false;
    }
    const char* names[4] = {"out_left", "out_right", "in_left", "in_right"};
    for (int p = 0; p < 4; ++p) {
      const bool output = p < 2;
      if (output ? !generator_ : !ring_) continue;
      ports_[p] = jack_port_register(client_, names[p], JACK_DEFAULT_AUDIO_TYPE,
                                     output ? JackPortIsOutput : JackPortIsInput, 0);
      if (!ports_[p]) return Fail(error, said::kJackCannotRegisterPorts);
    }
    jack_set_process_callback(client_, &JackLive::Process, this);
    jack_set_xrun_callback(client_, &JackLive::Xrun, this);
    if (jack_activate(client_) != 0) return Fail(error, said::kJackCannotActivate);
    for (int p = 0; p < 4; ++p) {
      if (!ports_[p] || wanted_[p].empty()) continue;
      if (p < 2)
        jack_connect(client_, jack_port_name(ports_[p]), wanted_[p].c_str());
      else
        jack_connect(client_, wanted_[p].c_str(), jack_port_name(ports_[p]));
    }
    return true;
  }

  void Stop() override {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
    client_ = nullptr;
  }

  int rate() const override { return client_ ? int(jack_get_sample_rate(client_)) : 0; }

 private:
  bool Fail(SaidLine& error, const SaidText& what) {
    error = {what, {}};
    Stop();
    return false;
  }

  static int Process(jack_nframes_t frames, void* self) {
    auto* me = static_cast<JackLive*>(self);
    auto buffer = [&](int p) { return static_cast<float*>(jack_port_get_buffer(me->ports_[p], frames)); };
    if (me->ring_) me->ring_->Push(buffer(2), buffer(3), frames);
    if (me->generator_) me->generator_->Render(buffer(0), buffer(1), frames);
    return 0;
  }

  static int Xrun(void* self) {
    static_cast<JackLive*>(self)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }

  std::string server_;
  std::string wanted_[4];  // out left, out right, in left, in right
  LiveGenerator* generator_;
  StereoRing* ring_;
  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[4] = {nullptr, nullptr, nullptr, nullptr};
};

}  // namespace

std::unique_ptr<LiveEndpoint> MakeJackLiveOutput(const std::string& server, const std::string& leftPort,
                                                 const std::string& rightPort, LiveGenerator& generator) {
  return std::make_unique<JackLive>(server, leftPort, rightPort, "", "", &generator, nullptr);
}

std::unique_ptr<LiveEndpoint> MakeJackLiveInput(const std::string& server, const std::string& leftPort,
                                                const std::string& rightPort, StereoRing& ring) {
  return std::make_unique<JackLive>(server, "", "", leftPort, rightPort, nullptr, &ring);
}

std::unique_ptr<LiveEndpoint> MakeJackLiveDuplex(const std::string& server, const std::string (&ports)[4],
                                                 LiveGenerator& generator, StereoRing& ring) {
  return std::make_unique<JackLive>(server, ports[0], ports[1], ports[2], ports[3], &generator, &ring);
}

}  // namespace tsaa
