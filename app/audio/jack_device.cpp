// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/audio/jack_device.h"

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "app/audio/device_events.h"
#include "app/audio/device_texts.h"

namespace tsaa {

namespace {

constexpr const char* kPrefix = "[JACK] ";
constexpr const char* kClientName = "tsaa";
constexpr const char* kProbeName = "tsaa-probe";
constexpr const SaidText& kNotOpened = said::kDeviceNotOpened;
constexpr const SaidText& kPrepare = said::kCannotPrepareBuffer;
constexpr const SaidText& kUnprepare = said::kCannotUnprepareBuffer;
constexpr size_t kReportLimit = 8192;

// libjack reports through two global functions that print to stderr by
// default. Its messages are kept instead: the last one becomes part of the
// text of a failed open, and a missing server stays silent.
std::mutex g_messageLock;
std::string g_lastJackMessage;

void KeepJackMessage(const char* text) {
  std::lock_guard<std::mutex> hold(g_messageLock);
  g_lastJackMessage = text ? text : "";
}

void IgnoreJackInfo(const char*) {}

void InstallMessageSinks() {
  static std::once_flag once;
  std::call_once(once, [] {
    jack_set_error_function(&KeepJackMessage);
    jack_set_info_function(&IgnoreJackInfo);
  });
}

std::string TakeJackMessage() {
  std::lock_guard<std::mutex> hold(g_messageLock);
  return std::exchange(g_lastJackMessage, std::string());
}

// Our words on what went wrong, and libjack's own after them.
struct JackWords {
  SaidLine line;
  std::string detail;

  std::string English() const { return tsaa::English(line) + (detail.empty() ? "" : " (" + detail + ")"); }
};

SaidLine StatusText(jack_status_t status, const std::string& serverName) {
  if (status & JackServerFailed) return {said::kJackNotRunning, {serverName}};
  if (status & JackServerError) return {said::kJackCommunication, {serverName}};
  if (status & JackVersionError) return {said::kJackVersion, {}};
  if (status & JackShmFailure) return {said::kJackSharedMemory, {}};
  if (status & JackInitFailure) return {said::kJackInit, {}};
  if (status & JackNameNotUnique) return {said::kJackNameTaken, {}};
  return {said::kJackCannotConnect, {serverName}};
}

// Opens a client without ever starting a server; null with `error` set on failure.
jack_client_t* OpenClient(const char* name, const std::string& serverName, JackWords& error) {
  InstallMessageSinks();
  TakeJackMessage();
  jack_status_t status{};
  jack_client_t* client =
      jack_client_open(name, jack_options_t(JackNoStartServer | JackServerName), &status, serverName.c_str());
  if (!client) {
    error = {StatusText(status, serverName), {}};
    const std::string detail = TakeJackMessage();
    if (!(status & JackServerFailed)) error.detail = detail;
  }
  return client;
}

std::vector<std::string> PhysicalPorts(jack_client_t* client, unsigned long direction) {
  std::vector<std::string> names;
  const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | direction);
  if (!ports) return names;
  for (const char** p = ports; *p; ++p) names.emplace_back(*p);
  jack_free(ports);
  return names;
}

// The largest latency of the ports in the given mode, in frames.
int MaxLatency(jack_client_t* client, const std::vector<std::string>& ports, jack_latency_callback_mode_t mode,
               std::vector<std::string>& types) {
  jack_nframes_t worst = 0;
  types.clear();
  for (const std::string& name : ports) {
    jack_port_t* port = jack_port_by_name(client, name.c_str());
    if (!port) {
      types.emplace_back();
      continue;
    }
    const char* type = jack_port_type(port);
    types.emplace_back(type ? type : "");
    jack_latency_range_t range{};
    jack_port_get_latency_range(port, mode, &range);
    worst = std::max(worst, range.max);
  }
  return int(worst);
}

JackServerInfo Describe(jack_client_t* client, const std::string& serverName) {
  JackServerInfo info;
  info.reached = true;
  info.serverName = serverName;
  info.sampleRate = int(jack_get_sample_rate(client));
  info.bufferSize = int(jack_get_buffer_size(client));
  info.realtime = jack_is_realtime(client) != 0;
  // The server's capture ports are its outputs (they produce what it records).
  info.capturePorts = PhysicalPorts(client, JackPortIsOutput);
  info.playbackPorts = PhysicalPorts(client, JackPortIsInput);
  info.inputLatency = MaxLatency(client, info.capturePorts, JackCaptureLatency, info.captureTypes);
  info.outputLatency = MaxLatency(client, info.playbackPorts, JackPlaybackLatency, info.playbackTypes);
  return info;
}

// One direction's queues and who owns them. While `state` is kRunning the
// process callback owns the queues and moves them; otherwise the main thread
// does, and it takes them back from a running callback through Claim().
enum : int { kIdle = 0, kRunning = 1, kDone = 2 };

struct Direction {
  std::array<std::vector<float>, 2> data;
  std::atomic<size_t> position{0};
  std::atomic<int> state{kIdle};
  // Where the end of the current buffer is raised: the device that started it.
  std::atomic<DeviceEvents*> window{nullptr};
};

// The one client of the process and everything its callbacks touch. `client`,
// the ports and `users` belong to the main thread (the callback only reads the
// ports, which are fixed before the client is activated). The callbacks never
// lock, allocate or call Qt: they move samples, flip atomics and raise events.
struct SharedClient {
  jack_client_t* client = nullptr;
  std::string serverName;
  std::array<jack_port_t*, 2> inPorts{};
  std::array<jack_port_t*, 2> outPorts{};
  int users = 0;

  Direction play;
  Direction record;
  std::atomic<bool> inCallback{false};
  std::atomic<bool> serverGone{false};
  // Why the server dropped the client, written once before serverGone.
  char goneReason[256] = {};

  // The links of the client's four ports (in_left, in_right, out_left,
  // out_right) when it last closed, and the server they were made on.
  std::string savedServer;
  std::array<std::vector<std::string>, 4> savedLinks;
  bool wiringRestored = false;                           // this client started with the saved links
  std::array<int, 4> appliedAssignment{-1, -1, -1, -1};  // of the last ApplyChannels

  std::atomic<int64_t> cycles{0};
  std::atomic<int64_t> playFirstCycle{-1};
  std::atomic<int64_t> playDoneCycle{-1};
  std::atomic<int64_t> recordFirstCycle{-1};
  std::atomic<int64_t> recordDoneCycle{-1};
};

SharedClient& Shared() {
  static SharedClient shared;
  return shared;
}

CJackDevice::PropertiesHook g_propertiesHook = nullptr;

// Ends a running buffer from a callback; only one of the process callback and
// the shutdown callback wins, and only the winner raises the completion.
void EndFromCallback(Direction& d, DeviceEvent event) {
  int running = kRunning;
  if (!d.state.compare_exchange_strong(running, kDone, std::memory_order_acq_rel)) return;
  if (DeviceEvents* window = d.window.load(std::memory_order_acquire)) window->Raise(event);
}

// Main thread: takes a direction back from the callbacks. Afterwards the
// process callback no longer touches its queues. Returns the state it had.
int Claim(Direction& d) {
  SharedClient& s = Shared();
  const int was = d.state.exchange(kIdle, std::memory_order_seq_cst);
  // A cycle that already saw kRunning finishes within microseconds.
  while (s.inCallback.load(std::memory_order_seq_cst)) std::this_thread::yield();
  return was;
}

// One cycle of a direction, if it runs: `move(channel, at, n)` moves n frames
// from position `at`; the first cycle after the data ran out ends the buffer.
// Returns the frames moved.
template <class Move>
size_t Advance(Direction& d, int64_t cycle, jack_nframes_t frames, std::atomic<int64_t>& firstCycle,
               std::atomic<int64_t>& doneCycle, DeviceEvent event, Move move) {
  if (d.state.load(std::memory_order_seq_cst) != kRunning) return 0;
  const size_t at = d.position.load(std::memory_order_relaxed);
  const size_t size = std::min(d.data[0].size(), d.data[1].size());
  if (at >= size) {
    doneCycle.store(cycle, std::memory_order_relaxed);
    EndFromCallback(d, event);
    return 0;
  }
  const size_t n = std::min(size - at, size_t(frames));
  for (size_t c = 0; c < 2; ++c) move(c, at, n);
  if (at == 0) firstCycle.store(cycle, std::memory_order_relaxed);
  d.position.store(at + n, std::memory_order_release);
  return n;
}

// The buffer switch. Inputs first: a port connected back to one of our own
// outputs then reads what was played in the previous cycle.
int Process(jack_nframes_t frames, void*) {
  SharedClient& s = Shared();
  s.inCallback.store(true, std::memory_order_seq_cst);
  std::array<float*, 2> in{}, out{};
  for (size_t c = 0; c < 2; ++c) {
    in[c] = static_cast<float*>(jack_port_get_buffer(s.inPorts[c], frames));
    out[c] = static_cast<float*>(jack_port_get_buffer(s.outPorts[c], frames));
  }
  const int64_t cycle = s.cycles.fetch_add(1, std::memory_order_relaxed);
  Advance(s.record, cycle, frames, s.recordFirstCycle, s.recordDoneCycle, DeviceEvent::MM_WIM_DATA,
          [&](size_t c, size_t at, size_t n) {
            if (in[c]) std::memcpy(s.record.data[c].data() + at, in[c], n * sizeof(float));
          });
  const size_t played = Advance(s.play, cycle, frames, s.playFirstCycle, s.playDoneCycle, DeviceEvent::MM_WOM_DONE,
                                [&](size_t c, size_t at, size_t n) {
                                  if (out[c]) std::memcpy(out[c], s.play.data[c].data() + at, n * sizeof(float));
                                });
  // JACK keeps a port's buffer from cycle to cycle: whatever is not played in
  // this one is silence, never the previous block again.
  for (size_t c = 0; c < 2; ++c)
    if (out[c]) std::fill(out[c] + played, out[c] + frames, 0.0f);
  s.inCallback.store(false, std::memory_order_seq_cst);
  return 0;
}

// The server stopped or dropped the client. No callback will come again, so
// a buffer in flight ends here (with what it has) rather than never. Runs like
// a signal handler: atomics and a plain copy only.
void ServerGone(jack_status_t, const char* reason, void*) {
  SharedClient& s = Shared();
  if (!s.serverGone.load(std::memory_order_acquire)) {
    size_t n = 0;
    for (; reason && reason[n] && n + 1 < sizeof(s.goneReason); ++n) s.goneReason[n] = reason[n];
    s.goneReason[n] = '\0';
    s.serverGone.store(true, std::memory_order_release);
  }
  EndFromCallback(s.play, DeviceEvent::MM_WOM_DONE);
  EndFromCallback(s.record, DeviceEvent::MM_WIM_DATA);
}

// Main thread: gives the callback new queues to move (the old ones are
// swapped out into `data` and freed with it, here).
void Hand(Direction& d, std::array<std::vector<float>, 2>& data, std::atomic<int64_t>& firstCycle,
          std::atomic<int64_t>& doneCycle, DeviceEvents* window) {
  Claim(d);
  for (size_t c = 0; c < 2; ++c) d.data[c].swap(data[c]);
  d.position.store(0);
  firstCycle.store(-1);
  doneCycle.store(-1);
  d.window.store(window);
  d.state.store(kRunning, std::memory_order_seq_cst);
}

// Main thread, with the direction claimed.
void ClearQueues(Direction& d, std::array<std::vector<float>, 2>& freed) {
  for (size_t c = 0; c < 2; ++c) {
    freed[c].swap(d.data[c]);
    d.data[c].clear();
  }
  d.position.store(0, std::memory_order_relaxed);
  d.window.store(nullptr, std::memory_order_relaxed);
}

bool ServerGoneNow() { return Shared().serverGone.load(std::memory_order_acquire); }

JackWords StoppedText(const std::string& serverName) {
  SharedClient& s = Shared();
  JackWords words{{said::kJackStopped, {serverName}}, {}};
  if (s.serverGone.load(std::memory_order_acquire) && s.goneReason[0]) words.detail = s.goneReason;
  return words;
}

// Takes a reference on the shared client, starting it when nobody holds it.
bool Acquire(const std::string& serverName, JackWords& error) {
  SharedClient& s = Shared();
  if (s.client) {
    if (ServerGoneNow()) {
      error = StoppedText(s.serverName);
      return false;
    }
    ++s.users;
    return true;
  }
  jack_client_t* client = OpenClient(kClientName, serverName, error);
  if (!client) return false;
  const char* names[4] = {kJackInLeft, kJackInRight, kJackOutLeft, kJackOutRight};
  std::array<jack_port_t*, 4> ports{};
  for (size_t i = 0; i < 4; ++i) {
    ports[i] =
        jack_port_register(client, names[i], JACK_DEFAULT_AUDIO_TYPE, i < 2 ? JackPortIsInput : JackPortIsOutput, 0);
    if (!ports[i]) {
      error = {{said::kJackCannotRegister, {names[i]}}, {}};
      jack_client_close(client);
      return false;
    }
  }
  // Nothing runs the callbacks yet.
  s.inPorts = {ports[0], ports[1]};
  s.outPorts = {ports[2], ports[3]};
  std::array<std::vector<float>, 2> freed;
  for (Direction* d : {&s.play, &s.record}) {
    d->state.store(kIdle);
    ClearQueues(*d, freed);
  }
  s.goneReason[0] = '\0';
  s.serverGone.store(false);
  s.cycles.store(0);
  for (auto* count : {&s.playFirstCycle, &s.playDoneCycle, &s.recordFirstCycle, &s.recordDoneCycle}) count->store(-1);
  jack_set_process_callback(client, &Process, nullptr);
  jack_on_info_shutdown(client, &ServerGone, nullptr);
  if (jack_activate(client) != 0) {
    const std::string detail = TakeJackMessage();
    error = {{said::kJackCannotActivate, {}}, detail};
    jack_client_close(client);
    return false;
  }
  s.client = client;
  s.serverName = serverName;
  s.users = 1;
  s.wiringRestored = false;
  if (s.savedServer == serverName) {
    for (size_t i = 0; i < 4; ++i)
      for (const std::string& other : s.savedLinks[i]) {
        const bool input = i < 2;
        const char* own = jack_port_name(ports[i]);
        if (jack_connect(client, input ? other.c_str() : own, input ? own : other.c_str()) == 0)
          s.wiringRestored = true;
      }
  }
  return true;
}

std::vector<std::string> Links(jack_client_t* client, jack_port_t* port) {
  std::vector<std::string> names;
  if (const char** links = jack_port_get_all_connections(client, port)) {
    for (const char** l = links; *l; ++l) names.emplace_back(*l);
    jack_free(links);
  }
  return names;
}

void Release() {
  SharedClient& s = Shared();
  if (s.users <= 0 || --s.users > 0) return;
  jack_client_t* client = std::exchange(s.client, nullptr);
  if (client && !ServerGoneNow()) {
    s.savedServer = s.serverName;
    const std::array<jack_port_t*, 4> ports{s.inPorts[0], s.inPorts[1], s.outPorts[0], s.outPorts[1]};
    for (size_t i = 0; i < 4; ++i) s.savedLinks[i] = Links(client, ports[i]);
  }
  if (client) {
    jack_deactivate(client);
    jack_client_close(client);
  }
  // The callback has stopped: nothing else touches the queues now.
  std::array<std::vector<float>, 2> freed;
  for (Direction* d : {&s.play, &s.record}) {
    d->state.store(kIdle);
    ClearQueues(*d, freed);
  }
}

// Connects our port to `wanted` (empty: none) and drops its other connections
// to the server's physical ports; connections to other clients stay.
void Reconnect(jack_client_t* client, jack_port_t* own, bool ownIsInput, const std::string& wanted,
               const std::vector<std::string>& physical) {
  bool present = false;
  if (const char** links = jack_port_get_all_connections(client, own)) {
    for (const char** l = links; *l; ++l) {
      const std::string other = *l;
      if (other == wanted) {
        present = true;
      } else if (std::find(physical.begin(), physical.end(), other) != physical.end()) {
        if (ownIsInput)
          jack_disconnect(client, other.c_str(), jack_port_name(own));
        else
          jack_disconnect(client, jack_port_name(own), other.c_str());
      }
    }
    jack_free(links);
  }
  if (present || wanted.empty()) return;
  if (ownIsInput)
    jack_connect(client, wanted.c_str(), jack_port_name(own));
  else
    jack_connect(client, jack_port_name(own), wanted.c_str());
}

std::string PortAt(const std::vector<std::string>& ports, int index) {
  return index >= 0 && index < int(ports.size()) ? ports[size_t(index)] : std::string();
}

}  // namespace

std::string DefaultJackServer() {
  const char* name = std::getenv("JACK_DEFAULT_SERVER");
  return name && *name ? std::string(name) : std::string("default");
}

JackServerInfo ProbeJackServer(const std::string& serverName) {
  JackServerInfo info;
  info.serverName = serverName;
  JackWords error;
  jack_client_t* client = OpenClient(kProbeName, serverName, error);
  if (!client) {
    info.error = error.English();
    return info;
  }
  info = Describe(client, serverName);
  jack_client_close(client);
  return info;
}

std::string JackDriverReport(const std::string& serverName, const SayWords& words) {
  return JackDriverReport(ProbeJackServer(serverName), words);
}

std::string JackDriverReport(const JackServerInfo& info, const SayWords& words) {
  using namespace said;
  auto line = [&](const SaidText& t, std::initializer_list<std::string_view> arguments) {
    return WithArgumentsOf(words(t), arguments.begin(), arguments.size()) + "\n";
  };
  const auto number = [](int n) { return std::to_string(n); };
  std::string text = line(kReportDevice, {info.serverName}) + "\n" + words(kReportFeatures) + "\n";
  if (!info.reached) return text;
  text += line(kReportInputCount, {number(int(info.capturePorts.size()))});
  text += line(kReportOutputCount, {number(int(info.playbackPorts.size()))}) + "\n";
  text += line(kReportInputLatency, {number(info.inputLatency)});
  text += line(kReportOutputLatency, {number(info.outputLatency)});
  text += line(kReportBufferSize, {number(info.bufferSize)}) + "\n";
  text += line(kReportRealtime, {words(info.realtime ? kReportOn : kReportOff)});
  text += line(kReportRate, {number(info.sampleRate)});
  const std::string supported = words(kReportSupported), notSupported = words(kReportNotSupported);
  for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000}) {
    // The one four-digit rate keeps the column: one more space after its dash.
    const std::string said = (rate < 10000 ? " " : "") + (rate == info.sampleRate ? supported : notSupported);
    text += " " + line(kReportRateLine, {number(rate), said});
  }
  auto channels = [&](const SaidText& title, const std::vector<std::string>& ports,
                      const std::vector<std::string>& types) {
    text += words(title) + "\n";
    for (size_t i = 0; i < ports.size(); ++i) {
      if (i < types.size() && !types[i].empty())
        text += " " + line(kReportChannel, {number(int(i)), ports[i], types[i]});
      else
        text += " " + line(kReportChannelError, {number(int(i))});
    }
  };
  channels(kReportInputs, info.capturePorts, info.captureTypes);
  channels(kReportOutputs, info.playbackPorts, info.playbackTypes);
  if (text.size() > kReportLimit) {
    size_t n = kReportLimit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
  }
  return text;
}

CJackDevice::CJackDevice(DeviceEvents* notifyWindow) : CJackDevice(notifyWindow, DefaultJackServer()) {}

CJackDevice::CJackDevice(DeviceEvents* notifyWindow, std::string serverName)
    : CAbstractDevice(notifyWindow),
      serverName_(std::move(serverName)) {
  server_ = ProbeJackServer(serverName_);
}

CJackDevice::~CJackDevice() {
  CloseDirection(false);
  CloseDirection(true);
}

void CJackDevice::ShowProperties(int deviceId) {
  if (g_propertiesHook) g_propertiesHook(*this, deviceId);
}

void CJackDevice::SetPropertiesHook(PropertiesHook hook) { g_propertiesHook = hook; }

int CJackDevice::GetOutputInfo(int index, DeviceInfo& entry) {
  if (index != 0 || !server_.reached) return 0;
  FillDeviceInfo(entry, kPrefix, serverName_);
  // The server runs at one rate; that is the only one offered.
  std::memset(entry.rates, 0, sizeof(entry.rates));
  entry.rates[0] = server_.sampleRate;
  entry.deviceId = 0;
  entry.device = this;
  entry.isAsio = 1;
  return 1;
}

int CJackDevice::GetInputInfo(int index, DeviceInfo& entry) { return GetOutputInfo(index, entry); }

std::string CJackDevice::ClientName() {
  SharedClient& s = Shared();
  if (!s.client) return {};
  const char* name = jack_get_client_name(s.client);
  return name ? name : "";
}

int CJackDevice::SharedUsers() { return Shared().users; }

JackCycleCounts CJackDevice::CycleCounts() {
  SharedClient& s = Shared();
  JackCycleCounts counts;
  counts.cycles = s.cycles.load();
  counts.playFirstCycle = s.playFirstCycle.load();
  counts.playDoneCycle = s.playDoneCycle.load();
  counts.recordFirstCycle = s.recordFirstCycle.load();
  counts.recordDoneCycle = s.recordDoneCycle.load();
  return counts;
}

void CJackDevice::ApplyChannels() {
  SharedClient& s = Shared();
  if (!s.client || ServerGoneNow()) return;
  const std::vector<std::string> capture = PhysicalPorts(s.client, JackPortIsOutput);
  const std::vector<std::string> playback = PhysicalPorts(s.client, JackPortIsInput);
  auto chosen = [](const std::vector<std::string>& names, size_t c, const std::vector<std::string>& ports, int index) {
    return names.size() == 2 ? names[c] : PortAt(ports, index);
  };
  s.appliedAssignment = {inputLeft, inputRight, outputLeft, outputRight};
  Reconnect(s.client, s.inPorts[0], true, chosen(inputPorts, 0, capture, inputLeft), capture);
  Reconnect(s.client, s.inPorts[1], true, chosen(inputPorts, 1, capture, inputRight), capture);
  Reconnect(s.client, s.outPorts[0], false, chosen(outputPorts, 0, playback, outputLeft), playback);
  Reconnect(s.client, s.outPorts[1], false, chosen(outputPorts, 1, playback, outputRight), playback);
}

bool CJackDevice::Connected(bool input) const {
  const SharedClient& s = Shared();
  if (!s.client) return false;
  // Some servers (PipeWire's) make a link a moment after jack_connect has
  // returned: a link asked for just before gets a second to show.
  for (int wait = 0; wait < 100; ++wait) {
    for (jack_port_t* port : input ? s.inPorts : s.outPorts)
      if (jack_port_connected(port) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int CJackDevice::OpenDirection(bool input, uint32_t rate, int deviceId, const SaidText& failure) {
  CloseDirection(input);
  if (deviceId != 0 || !server_.reached) {
    SetError(failure, SaidLine{said::kNoJackServerListed, {serverName_}});
    return 0;
  }
  JackWords error;
  if (!Acquire(serverName_, error)) {
    SetError(failure, error.line, error.detail);
    return 0;
  }
  const uint32_t serverRate = jack_get_sample_rate(Shared().client);
  if (rate != serverRate) {
    Release();
    SetError(failure, SaidLine{said::kJackOtherRate, {serverName_, std::to_string(serverRate), std::to_string(rate)}});
    return 0;
  }
  // Ports chosen by name must exist; the server's own names are its to give.
  for (const std::vector<std::string>* names : {&inputPorts, &outputPorts})
    for (const std::string& name : *names)
      if (!jack_port_by_name(Shared().client, name.c_str())) {
        Release();
        SetError(failure, SaidLine{said::kNoJackPort, {name}});
        return 0;
      }
  (input ? inputOpen_ : outputOpen_) = true;
  ClearStreamFault(input);
  // The callbacks only raise events; the waker delivers them while a direction is open.
  if (notifyWindow) notifyWindow->StartWaker();
  // The links the user had are kept unless the assignment has changed since;
  // ports chosen by name always hold.
  const std::array<int, 4> assignment{inputLeft, inputRight, outputLeft, outputRight};
  if (!Shared().wiringRestored || assignment != Shared().appliedAssignment || inputPorts.size() == 2 ||
      outputPorts.size() == 2)
    ApplyChannels();
  return 1;
}

void CJackDevice::CloseDirection(bool input) {
  bool& open = input ? inputOpen_ : outputOpen_;
  if (!open) return;
  open = false;
  SharedClient& s = Shared();
  std::array<std::vector<float>, 2> freed;
  Direction& d = input ? s.record : s.play;
  Claim(d);
  ClearQueues(d, freed);
  Release();
  if (notifyWindow) notifyWindow->StopWaker();
}

DeviceFault CJackDevice::StreamFault(bool input) const {
  DeviceFault fault = CAbstractDevice::StreamFault(input);
  if (fault.empty() && (input ? inputOpen_ : outputOpen_) && ServerGoneNow()) {
    const JackWords stopped = StoppedText(serverName_);
    fault = FaultOf(input ? said::kRecordingStopped : said::kPlaybackStopped, stopped.line, stopped.detail);
  }
  return fault;
}

int CJackDevice::OpenOutput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible,
                            int deviceId) {
  (void)extensible;
  (void)useExtensible;
  outputRate_ = plain.nSamplesPerSec;
  outputChannels_ = plain.nChannels;
  return OpenDirection(false, plain.nSamplesPerSec, deviceId, said::kCannotOpenForPlayback);
}

int CJackDevice::CloseOutput() {
  CloseDirection(false);
  return 1;
}

int CJackDevice::Play(const Waveform& waveform, const StreamFormat& format) {
  (void)format;  // JACK plays floats whatever the stream's sample format
  if (!outputOpen_) {
    SetError(kNotOpened);
    return 0;
  }
  if (ServerGoneNow()) {
    const JackWords stopped = StoppedText(serverName_);
    SetError(said::kCannotPlayBuffer, stopped.line, stopped.detail);
    return 0;
  }
  SharedClient& s = Shared();
  if (s.play.state.load() == kRunning) {
    SetError(kPrepare, SaidLine{said::kPreviousBufferPlaying, {}});
    return 0;
  }
  if (!Connected(false)) {
    SetError(said::kCannotPlayBuffer,
             SaidLine{said::kNoPlaybackLinks, {ClientName() + ":" + kJackOutLeft, ClientName() + ":" + kJackOutRight}});
    return 0;
  }
  const size_t frames = size_t(std::max(waveform.count(), 0));
  std::array<std::vector<float>, 2> data;
  try {
    data[0].assign(waveform.left(), waveform.left() + frames);
    data[1].assign(waveform.right(), waveform.right() + frames);
  } catch (const std::bad_alloc&) {
    SetError(kPrepare, SaidLine{said::kOutOfMemory, {}});
    return 0;
  }
  Hand(s.play, data, s.playFirstCycle, s.playDoneCycle, notifyWindow);
  return 1;
}

int CJackDevice::StopPlayback() {
  SharedClient& s = Shared();
  DeviceEvents* window = s.play.window.load();
  // A buffer the callback has not ended yet owes its completion.
  if (Claim(s.play) == kRunning && window) window->Raise(DeviceEvent::MM_WOM_DONE);
  return 1;
}

int CJackDevice::ReleasePlayback() {
  SharedClient& s = Shared();
  std::array<std::vector<float>, 2> freed;
  Claim(s.play);
  ClearQueues(s.play, freed);
  return 1;
}

int CJackDevice::OpenInput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible,
                           int deviceId, const StreamFormat& format) {
  (void)extensible;
  (void)useExtensible;
  inputFormat = format;
  inputFormat.bytesPerSample = plain.wBitsPerSample / 8;
  return OpenDirection(true, plain.nSamplesPerSec, deviceId, said::kCannotOpenForRecording);
}

int CJackDevice::CloseInput() {
  CloseDirection(true);
  return 1;
}

int CJackDevice::StartRecording(int frames) {
  if (!inputOpen_) {
    SetError(kNotOpened);
    return 0;
  }
  if (frames < 0) {
    SetError(kPrepare, SaidLine{said::kNegativeLength, {}});
    return 0;
  }
  if (ServerGoneNow()) {
    const JackWords stopped = StoppedText(serverName_);
    SetError(said::kCannotStartRecording, stopped.line, stopped.detail);
    return 0;
  }
  SharedClient& s = Shared();
  if (s.record.state.load() == kRunning) {
    SetError(kPrepare, SaidLine{said::kPreviousRecordingRunning, {}});
    return 0;
  }
  if (!Connected(true)) {
    SetError(said::kCannotStartRecording,
             SaidLine{said::kNoCaptureLinks, {ClientName() + ":" + kJackInLeft, ClientName() + ":" + kJackInRight}});
    return 0;
  }
  std::array<std::vector<float>, 2> data;
  try {
    data[0].assign(size_t(frames), 0.0f);
    data[1].assign(size_t(frames), 0.0f);
  } catch (const std::bad_alloc&) {
    SetError(kPrepare, SaidLine{said::kOutOfMemory, {}});
    return 0;
  }
  Hand(s.record, data, s.recordFirstCycle, s.recordDoneCycle, notifyWindow);
  return 1;
}

int CJackDevice::StopRecording() {
  SharedClient& s = Shared();
  DeviceEvents* window = s.record.window.load();
  if (Claim(s.record) == kRunning && window) window->Raise(DeviceEvent::MM_WIM_DATA);
  return 1;
}

std::unique_ptr<Waveform> CJackDevice::GetRecording() {
  SharedClient& s = Shared();
  Claim(s.record);
  if (!s.record.window.load()) {
    SetError(kUnprepare, SaidLine{said::kNothingRecorded, {}});
    return nullptr;
  }
  // Both queues move together; the position is the length.
  const size_t frames = std::min({s.record.position.load(), s.record.data[0].size(), s.record.data[1].size()});
  std::array<std::vector<float>, 2> data;
  ClearQueues(s.record, data);
  auto recording = std::make_unique<Waveform>(int32_t(frames), float(inputFormat.sampleRate));
  std::copy_n(data[0].begin(), frames, recording->leftSpan().begin());
  std::copy_n(data[1].begin(), frames, recording->rightSpan().begin());
  return recording;
}

}  // namespace tsaa
