// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The interface every sound device kind implements, its list entry and the
// wave-format descriptors the device manager hands to it when a direction opens.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "app/audio/device_fault.h"
#include "signal/stream_format.h"
#include "signal/waveform.h"

namespace tsaa {

class DeviceEvents;
class CAbstractDevice;

// A wave-format header with the fields and meanings of the classic PCM
// descriptor, so that a device can tell plain from extensible requests.
struct WaveFormatEx {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
};

struct FormatGuid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
  bool operator==(const FormatGuid&) const = default;
};

struct WaveFormatExtensible {
  WaveFormatEx format;
  uint16_t wValidBitsPerSample = 0;
  uint32_t dwChannelMask = 0;
  FormatGuid SubFormat;
};

inline constexpr uint16_t kWaveFormatPcm = 1;
inline constexpr uint16_t kWaveFormatIeeeFloat = 3;
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
inline constexpr uint32_t kSpeakerFrontLeftRight = 3;
inline constexpr FormatGuid kSubtypePcm{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr FormatGuid kSubtypeIeeeFloat{0x00000003, 0x0000, 0x0010,
                                              {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Builds both descriptors from a stream format and stores the bytes per sample
// back into it (4 for float). Both descriptors describe the same stream.
void BuildWaveFormats(StreamFormat& format, WaveFormatEx& plain, WaveFormatExtensible& extensible);

// The format code (8, 16, 24, 32, 33) a descriptor asks for, 0 if none of them.
// An extensible header is read through its sub-format and valid bits.
int32_t FormatCodeOf(const WaveFormatEx& plain);
int32_t FormatCodeOf(const WaveFormatExtensible& extensible);

// One entry of a device list.
struct DeviceInfo {
  char name[128] = {};
  int32_t bits[16] = {};
  int32_t rates[16] = {};
  int32_t deviceId = 0;
  CAbstractDevice* device = nullptr;  // not owned
  int32_t isAsio = 0;
};

// Appends `prefix` + `deviceName` to entry.name, cut to fit with its
// terminator (never inside a UTF-8 sequence), and fills the fixed lists of
// format codes and rates.
void FillDeviceInfo(DeviceInfo& entry, const std::string& prefix, const std::string& deviceName);

// Every int operation returns nonzero for success and 0 for failure; a failure
// leaves its fault in LastFault(). All calls come from the main thread; completion
// events go to notifyWindow, which delivers them on the main thread.
class CAbstractDevice {
 public:
  explicit CAbstractDevice(DeviceEvents* notifyWindow) : notifyWindow(notifyWindow) {}
  CAbstractDevice(const CAbstractDevice&) = delete;
  CAbstractDevice& operator=(const CAbstractDevice&) = delete;
  virtual ~CAbstractDevice() = default;

  virtual void ShowProperties(int deviceId) { (void)deviceId; }

  virtual int GetOutputCount() = 0;
  virtual int GetOutputInfo(int index, DeviceInfo& entry) = 0;
  virtual int OpenOutput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible,
                         int deviceId) = 0;
  virtual int CloseOutput() = 0;
  // Converts the whole waveform into one buffer and plays it once; exactly one
  // MM_WOM_DONE follows a successful Play.
  virtual int Play(const Waveform& waveform, const StreamFormat& format) = 0;
  virtual int StopPlayback() = 0;
  virtual int ReleasePlayback() = 0;

  virtual int GetInputCount() = 0;
  virtual int GetInputInfo(int index, DeviceInfo& entry) = 0;
  virtual int OpenInput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int useExtensible,
                        int deviceId, const StreamFormat& format) = 0;
  virtual int CloseInput() = 0;
  // One buffer of `frames` stereo frames; exactly one MM_WIM_DATA follows a
  // successful StartRecording (buffer full or StopRecording).
  virtual int StartRecording(int frames) = 0;
  virtual int StopRecording() = 0;
  // What was recorded, at the input rate; frees the recording buffer. Null on failure.
  virtual std::unique_ptr<Waveform> GetRecording() = 0;

  // The rate a sound server runs the entry's sink or source at, when the
  // device goes through one that would convert another rate silently; 0 when
  // the device takes the stream's rate as it is or cannot tell.
  virtual int ServerRate(bool input, int deviceId) {
    (void)input;
    (void)deviceId;
    return 0;
  }

  const DeviceFault& LastFault() const { return lastFault_; }
  // The last failure in English.
  const char* LastError() const { return lastError_.c_str(); }

  // Why the running stream of a direction failed (empty while it did not).
  // A failure on the device's own threads is kept here until the next open
  // or start of that direction; the buffer's completion event still follows,
  // and the run asks this before it trusts what was played or recorded.
  virtual DeviceFault StreamFault(bool input) const;

 protected:
  // Per direction; thread-safe, but not for a real-time thread.
  void RecordStreamFault(bool input, DeviceFault fault);
  void ClearStreamFault(bool input);

  void SetError(DeviceFault fault) {
    lastError_ = English(fault);
    lastFault_ = std::move(fault);
  }
  void SetError(const SaidText& sentence) { SetError(FaultOf(sentence)); }
  // The driver's report is a library's text, passed on as it is.
  void SetError(const SaidText& sentence, const char* driverText) { SetError(FaultOf(sentence, driverText)); }
  void SetError(const SaidText& sentence, SaidLine report, std::string detail = {}) {
    SetError(FaultOf(sentence, std::move(report), std::move(detail)));
  }
  // A sentence no language changes (the fakes of the tests).
  void SetError(const char* sentence) { SetError(DeviceFault{AsItIs(sentence), false, {}, {}}); }
  void SetError(const char* sentence, const char* driverText) {
    SetError(DeviceFault{AsItIs(sentence), true, AsItIs(driverText ? driverText : ""), {}});
  }

  DeviceEvents* notifyWindow;
  StreamFormat inputFormat;

 private:
  DeviceFault lastFault_;
  std::string lastError_;  // lastFault_ in English
  mutable std::mutex faultLock_;
  DeviceFault faults_[2];  // output, input
};

}  // namespace tsaa
