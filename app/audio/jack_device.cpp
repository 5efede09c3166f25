// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/audio/jack_device.h"

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "app/audio/device_events.h"

namespace tsaa {

namespace {

constexpr const char* kPrefix = "[JACK] ";
constexpr const char* kClientName = "tsaa";
constexpr const char* kProbeName = "tsaa-probe";
constexpr const char* kNotOpened = "Audio device has not been opened";
constexpr const char* kPrepare = "Cannot prepare memory buffer";
constexpr const char* kUnprepare = "Cannot unprepare memory buffer";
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

std::string StatusText(jack_status_t status, const std::string& serverName) {
  std::string text;
  if (status & JackServerFailed)
    text = "JACK server \"" + serverName + "\" is not running";
  else if (status & JackServerError)
    text = "Communication error with JACK server \"" + serverName + "\"";
  else if (status & JackVersionError)
    text = "The JACK server speaks another protocol version";
  else if (status & JackShmFailure)
    text = "Cannot access the JACK server's shared memory";
  else if (status & JackInitFailure)
    text = "Cannot initialise the JACK client";
  else if (status & JackNameNotUnique)
    text = "The JACK client name is taken";
  else
    text = "Cannot connect to JACK server \"" + serverName + "\"";
  return text;
}

// Opens a client without ever starting a server; null with `error` set on failure.
jack_client_t* OpenClient(const char* name, const std::string& serverName, std::string& error) {
  InstallMessageSinks();
  TakeJackMessage();
  jack_status_t status{};
  jack_client_t* client = jack_client_open(name, jack_options_t(JackNoStartServer | JackServerName), &status,
                                           serverName.c_str());
  if (!client) {
    error = StatusText(status, serverName);
    const std::string detail = TakeJackMessage();
    if (!detail.empty() && !(status & JackServerFailed)) error += " (" + detail + ")";
  }
  return client;
}

std::vector<std::string> PhysicalPorts(jack_client_t* client, unsigned long direction) {
  std::vector<std::string> names;
  const char** ports =
      jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | direction);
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

// One direction's queue of one port: the whole buffer and how far the process
// callback has moved it.
struct Queue {
  std::vector<float> data;
  size_t position = 0;
  bool active = false;
};

// The one client of the process and everything its process callback touches.
// `client`, the ports and `users` belong to the main thread (the callback only
// reads the ports, which are fixed before the client is activated); the rest
// is guarded by `lock`.
struct SharedClient {
  std::mutex lock;
  jack_client_t* client = nullptr;
  std::string serverName;
  std::array<jack_port_t*, 2> inPorts{};
  std::array<jack_port_t*, 2> outPorts{};
  int users = 0;

  bool playing = false;
  bool recording = false;
  bool serverGone = false;
  std::array<Queue, 2> outQueues;
  std::array<Queue, 2> inQueues;
  // Where the end of the current playback and recording buffer is posted:
  // the device that started it.
  DeviceEvents* playWindow = nullptr;
  DeviceEvents* recordWindow = nullptr;
  JackCycleCounts counts;
};

SharedClient& Shared() {
  static SharedClient shared;
  return shared;
}

CJackDevice::PropertiesHook g_propertiesHook = nullptr;

// The buffer switch. Inputs first: a port connected back to one of our own
// outputs then reads what was played in the previous cycle.
int Process(jack_nframes_t frames, void*) {
  SharedClient& s = Shared();
  std::array<float*, 2> in{}, out{};
  for (size_t c = 0; c < 2; ++c) {
    in[c] = static_cast<float*>(jack_port_get_buffer(s.inPorts[c], frames));
    out[c] = static_cast<float*>(jack_port_get_buffer(s.outPorts[c], frames));
  }
  DeviceEvents* postPlayed = nullptr;
  DeviceEvents* postRecorded = nullptr;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    const int64_t cycle = s.counts.cycles++;
    bool inputDone = false, outputDone = false;
    if (s.recording) {
      for (size_t c = 0; c < 2; ++c) {
        Queue& q = s.inQueues[c];
        if (!q.active || !in[c]) continue;
        if (q.position >= q.data.size()) {
          inputDone = true;
          continue;
        }
        const size_t n = std::min(q.data.size() - q.position, size_t(frames));
        std::memcpy(q.data.data() + q.position, in[c], n * sizeof(float));
        if (q.position == 0) s.counts.recordFirstCycle = cycle;
        q.position += n;
      }
    }
    for (size_t c = 0; c < 2; ++c) {
      if (!out[c]) continue;
      size_t n = 0;
      Queue& q = s.outQueues[c];
      if (s.playing && q.active) {
        if (q.position >= q.data.size()) {
          outputDone = true;
        } else {
          n = std::min(q.data.size() - q.position, size_t(frames));
          std::memcpy(out[c], q.data.data() + q.position, n * sizeof(float));
          if (q.position == 0) s.counts.playFirstCycle = cycle;
          q.position += n;
        }
      }
      // JACK keeps a port's buffer from cycle to cycle: whatever is not
      // played in this one is silence, never the previous block again.
      std::fill(out[c] + n, out[c] + frames, 0.0f);
    }
    if (outputDone && s.playing) {
      s.playing = false;
      s.counts.playDoneCycle = cycle;
      postPlayed = s.playWindow;
    }
    if (inputDone && s.recording) {
      s.recording = false;
      s.counts.recordDoneCycle = cycle;
      postRecorded = s.recordWindow;
    }
  }
  if (postPlayed) postPlayed->Post(DeviceEvent::MM_WOM_DONE);
  if (postRecorded) postRecorded->Post(DeviceEvent::MM_WIM_DATA);
  return 0;
}

// The server stopped or dropped the client. No callback will come again, so
// a buffer in flight ends here (with what it has) rather than never.
void ServerGone(jack_status_t, const char*, void*) {
  SharedClient& s = Shared();
  DeviceEvents* postPlayed = nullptr;
  DeviceEvents* postRecorded = nullptr;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.serverGone = true;
    if (std::exchange(s.playing, false)) postPlayed = s.playWindow;
    if (std::exchange(s.recording, false)) postRecorded = s.recordWindow;
  }
  if (postPlayed) postPlayed->Post(DeviceEvent::MM_WOM_DONE);
  if (postRecorded) postRecorded->Post(DeviceEvent::MM_WIM_DATA);
}

void ClearQueues(std::array<Queue, 2>& queues, std::array<std::vector<float>, 2>& freed) {
  for (size_t c = 0; c < 2; ++c) {
    freed[c].swap(queues[c].data);
    queues[c].data.clear();
    queues[c].position = 0;
    queues[c].active = false;
  }
}

bool ServerGoneNow() {
  SharedClient& s = Shared();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.serverGone;
}

// Takes a reference on the shared client, starting it when nobody holds it.
bool Acquire(const std::string& serverName, std::string& error) {
  SharedClient& s = Shared();
  if (s.client) {
    if (ServerGoneNow()) {
      error = "JACK server \"" + s.serverName + "\" has stopped";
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
    ports[i] = jack_port_register(client, names[i], JACK_DEFAULT_AUDIO_TYPE,
                                  i < 2 ? JackPortIsInput : JackPortIsOutput, 0);
    if (!ports[i]) {
      error = std::string("Cannot register JACK port ") + names[i];
      jack_client_close(client);
      return false;
    }
  }
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.inPorts = {ports[0], ports[1]};
    s.outPorts = {ports[2], ports[3]};
    s.playing = s.recording = s.serverGone = false;
    std::array<std::vector<float>, 2> freedIn, freedOut;
    ClearQueues(s.inQueues, freedIn);
    ClearQueues(s.outQueues, freedOut);
    s.counts = JackCycleCounts{};
    s.playWindow = s.recordWindow = nullptr;
  }
  jack_set_process_callback(client, &Process, nullptr);
  jack_on_info_shutdown(client, &ServerGone, nullptr);
  if (jack_activate(client) != 0) {
    const std::string detail = TakeJackMessage();
    error = "Cannot activate the JACK client" + (detail.empty() ? std::string() : " (" + detail + ")");
    jack_client_close(client);
    return false;
  }
  s.client = client;
  s.serverName = serverName;
  s.users = 1;
  return true;
}

void Release() {
  SharedClient& s = Shared();
  if (s.users <= 0 || --s.users > 0) return;
  jack_client_t* client = std::exchange(s.client, nullptr);
  if (client) {
    jack_deactivate(client);
    jack_client_close(client);
  }
  // The callback has stopped: nothing else touches the queues now.
  std::lock_guard<std::mutex> hold(s.lock);
  s.playing = s.recording = false;
  s.playWindow = s.recordWindow = nullptr;
  std::array<std::vector<float>, 2> freedIn, freedOut;
  ClearQueues(s.inQueues, freedIn);
  ClearQueues(s.outQueues, freedOut);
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

void Append(std::string& text, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& text, const char* fmt, ...) {
  char line[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof(line), fmt, args);
  va_end(args);
  text += line;
}

}  // namespace

std::string DefaultJackServer() {
  const char* name = std::getenv("JACK_DEFAULT_SERVER");
  return name && *name ? std::string(name) : std::string("default");
}

JackServerInfo ProbeJackServer(const std::string& serverName) {
  JackServerInfo info;
  info.serverName = serverName;
  jack_client_t* client = OpenClient(kProbeName, serverName, info.error);
  if (!client) return info;
  info = Describe(client, serverName);
  jack_client_close(client);
  return info;
}

std::string JackDriverReport(const std::string& serverName) { return JackDriverReport(ProbeJackServer(serverName)); }

std::string JackDriverReport(const JackServerInfo& info) {
  std::string text;
  Append(text, "Device: %s\n\n", info.serverName.c_str());
  text += "Features:\n";
  if (!info.reached) return text;
  Append(text, "Input channels: %d\n", int(info.capturePorts.size()));
  Append(text, "Output channels: %d\n\n", int(info.playbackPorts.size()));
  Append(text, "Input latency: %d\n", info.inputLatency);
  Append(text, "Output latency: %d\n", info.outputLatency);
  Append(text, "Buffer size: %d\n\n", info.bufferSize);
  Append(text, "Real-time mode - %s\n", info.realtime ? "on" : "off");
  Append(text, "Sample rate: %d Hz\n", info.sampleRate);
  static constexpr std::pair<int, const char*> kRates[] = {
      {8000, " 8000 Hz -  %s\n"},     {11025, " 11025 Hz - %s\n"}, {16000, " 16000 Hz - %s\n"},
      {22050, " 22050 Hz - %s\n"},    {32000, " 32000 Hz - %s\n"}, {44100, " 44100 Hz - %s\n"},
      {48000, " 48000 Hz - %s\n"},    {88200, " 88200 Hz - %s\n"}, {96000, " 96000 Hz - %s\n"},
      {176400, " 176400 Hz - %s\n"}, {192000, " 192000 Hz - %s\n"}};
  for (const auto& [rate, fmt] : kRates) Append(text, fmt, rate == info.sampleRate ? "supported" : "not supported");
  auto channels = [&](const char* title, const std::vector<std::string>& ports, const std::vector<std::string>& types) {
    text += title;
    for (size_t i = 0; i < ports.size(); ++i) {
      if (i < types.size() && !types[i].empty())
        Append(text, " channel: %d (%s) - %s\n", int(i), ports[i].c_str(), types[i].c_str());
      else
        Append(text, " channel: %d - error\n", int(i));
    }
  };
  channels("Input channels:\n", info.capturePorts, info.captureTypes);
  channels("Output channels:\n", info.playbackPorts, info.playbackTypes);
  if (text.size() > kReportLimit) {
    size_t n = kReportLimit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
  }
  return text;
}

CJackDevice::CJackDevice(DeviceEvents* notifyWindow) : CJackDevice(notifyWindow, DefaultJackServer()) {}

CJackDevice::CJackDevice(DeviceEvents* notifyWindow, std::string serverName)
    : CAbstractDevice(notifyWindow), serverName_(std::move(serverName)) {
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
  std::lock_guard<std::mutex> hold(s.lock);
  return s.counts;
}

void CJackDevice::ApplyChannels() {
  SharedClient& s = Shared();
  if (!s.client || ServerGoneNow()) return;
  const std::vector<std::string> capture = PhysicalPorts(s.client, JackPortIsOutput);
  const std::vector<std::string> playback = PhysicalPorts(s.client, JackPortIsInput);
  Reconnect(s.client, s.inPorts[0], true, PortAt(capture, inputLeft), capture);
  Reconnect(s.client, s.inPorts[1], true, PortAt(capture, inputRight), capture);
  Reconnect(s.client, s.outPorts[0], false, PortAt(playback, outputLeft), playback);
  Reconnect(s.client, s.outPorts[1], false, PortAt(playback, outputRight), playback);
}

int CJackDevice::OpenDirection(bool input, uint32_t rate, int deviceId, const char* failure) {
  CloseDirection(input);
  if (deviceId != 0 || !server_.reached) {
    SetError(failure, ("No JACK server \"" + serverName_ + "\" was found when the device lists were built").c_str());
    return 0;
  }
  std::string error;
  if (!Acquire(serverName_, error)) {
    SetError(failure, error.c_str());
    return 0;
  }
  const uint32_t serverRate = jack_get_sample_rate(Shared().client);
  if (rate != serverRate) {
    Release();
    char text[256];
    std::snprintf(text, sizeof(text), "JACK server \"%s\" runs at %u Hz; %u Hz cannot be used", serverName_.c_str(),
                  serverRate, rate);
    SetError(failure, text);
    return 0;
  }
  (input ? inputOpen_ : outputOpen_) = true;
  ApplyChannels();
  return 1;
}

void CJackDevice::CloseDirection(bool input) {
  bool& open = input ? inputOpen_ : outputOpen_;
  if (!open) return;
  open = false;
  SharedClient& s = Shared();
  std::array<std::vector<float>, 2> freed;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (input) {
      s.recording = false;
      s.recordWindow = nullptr;
      ClearQueues(s.inQueues, freed);
    } else {
      s.playing = false;
      s.playWindow = nullptr;
      ClearQueues(s.outQueues, freed);
    }
  }
  Release();
}

int CJackDevice::OpenOutput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible,
                            int deviceId) {
  (void)extensible;
  (void)useExtensible;
  outputRate_ = plain.nSamplesPerSec;
  outputChannels_ = plain.nChannels;
  return OpenDirection(false, plain.nSamplesPerSec, deviceId, "Cannot open specified audio device for playback");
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
    SetError("Cannot play memory buffer", ("JACK server \"" + serverName_ + "\" has stopped").c_str());
    return 0;
  }
  const size_t frames = size_t(std::max(waveform.count(), 0));
  std::array<std::vector<float>, 2> data;
  try {
    data[0].assign(waveform.left(), waveform.left() + frames);
    data[1].assign(waveform.right(), waveform.right() + frames);
  } catch (const std::bad_alloc&) {
    SetError(kPrepare, "Out of memory");
    return 0;
  }
  SharedClient& s = Shared();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.playing) {
    SetError(kPrepare, "The previous buffer is still playing");
    return 0;
  }
  // The old buffers are swapped out and freed with `data`, after the lock.
  for (size_t c = 0; c < 2; ++c) {
    s.outQueues[c].data.swap(data[c]);
    s.outQueues[c].position = 0;
    s.outQueues[c].active = true;
  }
  s.counts.playFirstCycle = s.counts.playDoneCycle = -1;
  s.playWindow = notifyWindow;
  s.playing = true;
  return 1;
}

int CJackDevice::StopPlayback() {
  SharedClient& s = Shared();
  bool was;
  DeviceEvents* window;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    was = std::exchange(s.playing, false);
    window = s.playWindow;
  }
  if (was && window) window->Post(DeviceEvent::MM_WOM_DONE);
  return 1;
}

int CJackDevice::ReleasePlayback() {
  SharedClient& s = Shared();
  std::array<std::vector<float>, 2> freed;
  std::lock_guard<std::mutex> hold(s.lock);
  s.playing = false;
  ClearQueues(s.outQueues, freed);
  return 1;
}

int CJackDevice::OpenInput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible,
                           int deviceId, const StreamFormat& format) {
  (void)extensible;
  (void)useExtensible;
  inputFormat = format;
  inputFormat.bytesPerSample = plain.wBitsPerSample / 8;
  return OpenDirection(true, plain.nSamplesPerSec, deviceId, "Cannot open specified audio device for recording");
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
    SetError(kPrepare, "Negative buffer length");
    return 0;
  }
  if (ServerGoneNow()) {
    SetError("Cannot start recording", ("JACK server \"" + serverName_ + "\" has stopped").c_str());
    return 0;
  }
  std::array<std::vector<float>, 2> data;
  try {
    data[0].assign(size_t(frames), 0.0f);
    data[1].assign(size_t(frames), 0.0f);
  } catch (const std::bad_alloc&) {
    SetError(kPrepare, "Out of memory");
    return 0;
  }
  SharedClient& s = Shared();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.recording) {
    SetError(kPrepare, "The previous recording is still running");
    return 0;
  }
  for (size_t c = 0; c < 2; ++c) {
    s.inQueues[c].data.swap(data[c]);
    s.inQueues[c].position = 0;
    s.inQueues[c].active = true;
  }
  s.counts.recordFirstCycle = s.counts.recordDoneCycle = -1;
  s.recordWindow = notifyWindow;
  s.recording = true;
  return 1;
}

int CJackDevice::StopRecording() {
  SharedClient& s = Shared();
  bool was;
  DeviceEvents* window;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    was = std::exchange(s.recording, false);
    window = s.recordWindow;
  }
  if (was && window) window->Post(DeviceEvent::MM_WIM_DATA);
  return 1;
}

std::unique_ptr<Waveform> CJackDevice::GetRecording() {
  SharedClient& s = Shared();
  std::array<std::vector<float>, 2> data;
  size_t frames = 0;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.inQueues[0].active) {
      SetError(kUnprepare, "Nothing has been recorded");
      return nullptr;
    }
    s.recording = false;
    // Both queues move together; the left one's position is the length.
    frames = std::min({s.inQueues[0].position, s.inQueues[0].data.size(), s.inQueues[1].data.size()});
    ClearQueues(s.inQueues, data);
  }
  auto recording = std::make_unique<Waveform>(int32_t(frames), float(inputFormat.sampleRate));
  std::copy_n(data[0].begin(), frames, recording->leftSpan().begin());
  std::copy_n(data[1].begin(), frames, recording->rightSpan().begin());
  return recording;
}

}  // namespace tsaa
