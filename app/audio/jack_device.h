// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playback and recording through a JACK server. The process holds one JACK
// client at a time, shared by both directions and every CJackDevice
// (reference-counted: the first open starts it, the last close stops it).
// The client has two input and two output ports; the channel assignment (or
// ports chosen by name) says what they are connected to. The links the client
// had when it closed are made again when it starts anew, so that wiring a
// user did by hand survives from the level adjustment to the run. A buffer
// whose ports connect to nothing is refused. Audio moves between per-port float queues and the port
// buffers in the process callback, which never locks, allocates or calls Qt:
// the queues change hands through atomics, and the end of a buffer, noticed in
// the first callback after its data ran out, is raised as an atomic count that
// the events' waker delivers on the main thread. A server that goes away ends
// the buffers in flight and leaves its text as the stream fault. JACK carries 32-bit float samples, so no sample
// conversion happens here: the stream format's code does not matter, only the rate, which must be the server's.

#include <cstdint>
#include <string>
#include <vector>

#include "app/audio/abstract_device.h"
#include "app/base/said_texts.h"

namespace tsaa {

// What one look at a JACK server shows; `reached` false when no server answered.
struct JackServerInfo {
  bool reached = false;
  std::string serverName;
  std::string error;  // why it was not reached
  int sampleRate = 0;
  int bufferSize = 0;
  bool realtime = false;
  int inputLatency = 0;                    // frames, the largest capture latency of the capture ports
  int outputLatency = 0;                   // frames, the largest playback latency of the playback ports
  std::vector<std::string> capturePorts;   // physical ports the server records from
  std::vector<std::string> playbackPorts;  // physical ports the server plays to
  std::vector<std::string> captureTypes;   // the port type of each, as JACK names it
  std::vector<std::string> playbackTypes;
};

// The server the program talks to: $JACK_DEFAULT_SERVER, else "default".
std::string DefaultJackServer();

// Connects to `serverName` without ever starting a server, reads what the
// server tells and disconnects.
JackServerInfo ProbeJackServer(const std::string& serverName);

// The driver report of the properties dialog and of `tsaa-cli jack-report`,
// at most 8192 bytes, its labels in `words`. When no server answers it ends
// after "Features:\n".
std::string JackDriverReport(const std::string& serverName, const SayWords& words = EnglishWords);
std::string JackDriverReport(const JackServerInfo& info, const SayWords& words = EnglishWords);

// The client's own port names (after "<client name>:").
inline constexpr const char* kJackInLeft = "in_left";
inline constexpr const char* kJackInRight = "in_right";
inline constexpr const char* kJackOutLeft = "out_left";
inline constexpr const char* kJackOutRight = "out_right";

// Process cycles of the shared client and where the current queues stood:
// the cycle that moved their first samples and the one that noticed their end
// (-1 while not yet). For checks of the completion rule.
struct JackCycleCounts {
  int64_t cycles = 0;
  int64_t playFirstCycle = -1;
  int64_t playDoneCycle = -1;
  int64_t recordFirstCycle = -1;
  int64_t recordDoneCycle = -1;
};

class CJackDevice : public CAbstractDevice {
 public:
  // Looks once for the server (never starting one); without it the kind lists nothing.
  explicit CJackDevice(DeviceEvents* notifyWindow);
  // The same for a named server.
  CJackDevice(DeviceEvents* notifyWindow, std::string serverName);
  ~CJackDevice() override;

  // Opens the properties dialog through the hook below; nothing without one.
  void ShowProperties(int deviceId) override;

  int GetOutputCount() override { return server_.reached ? 1 : 0; }
  int GetOutputInfo(int index, DeviceInfo& entry) override;
  int OpenOutput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible,
                 int deviceId) override;
  int CloseOutput() override;
  int Play(const Waveform& waveform, const StreamFormat& format) override;
  int StopPlayback() override;
  int ReleasePlayback() override;

  int GetInputCount() override { return server_.reached ? 1 : 0; }
  int GetInputInfo(int index, DeviceInfo& entry) override;
  int OpenInput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible, int deviceId,
                const StreamFormat& format) override;
  int CloseInput() override;
  int StartRecording(int frames) override;
  int StopRecording() override;
  std::unique_ptr<Waveform> GetRecording() override;
  DeviceFault StreamFault(bool input) const override;

  // What the server told when the device looked for it.
  const JackServerInfo& server() const { return server_; }

  // Channel assignment: indexes into the server's capture and playback ports.
  int inputLeft = 0;
  int inputRight = 1;
  int outputLeft = 0;
  int outputRight = 1;
  void ResetChannels() { inputLeft = 0, inputRight = 1, outputLeft = 0, outputRight = 1; }
  // Ports chosen by their full JACK names (left, right), any client's, in
  // place of the assignment above; empty: the assignment.
  std::vector<std::string> inputPorts;
  std::vector<std::string> outputPorts;
  // Connects the running client's ports to the ports of the current assignment
  // (and only to those). Nothing when the client does not run.
  void ApplyChannels();

  // The name JACK gave the running shared client ("" when it does not run).
  static std::string ClientName();
  // How many opens hold the shared client now.
  static int SharedUsers();
  static JackCycleCounts CycleCounts();

  // The desktop program installs the dialog here; the core has no windows.
  using PropertiesHook = void (*)(CJackDevice& device, int deviceId);
  static void SetPropertiesHook(PropertiesHook hook);

 private:
  int OpenDirection(bool input, uint32_t rate, int deviceId, const SaidText& failure);
  void CloseDirection(bool input);
  // Whether one of the client's ports of that direction has a link.
  bool Connected(bool input) const;

  std::string serverName_;
  JackServerInfo server_;
  bool outputOpen_ = false;  // this object holds a reference to the shared client
  bool inputOpen_ = false;
  uint32_t outputRate_ = 0;
  int outputChannels_ = 0;
};

}  // namespace tsaa
