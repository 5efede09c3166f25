// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/audio/abstract_device.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace tsaa {

// Container and valid bits are equal here, which the extensible FormatCodeOf requires. Example:
// 16-bit stereo at 48000 gives bytesPerSample 2, nBlockAlign 4 and nAvgBytesPerSec 192000.
void BuildWaveFormats(StreamFormat& format, WaveFormatEx& plain, WaveFormatExtensible& extensible) {
  const bool isFloat = format.bits == kFormatFloat;
  // The float code 33 is stored in a 32-bit container; 24-bit PCM stays packed in 3 bytes.
  const int32_t containerBits = isFloat ? 32 : format.bits;
  format.bytesPerSample = containerBits / 8;

  plain = WaveFormatEx{};
  plain.wFormatTag = isFloat ? kWaveFormatIeeeFloat : kWaveFormatPcm;
  plain.nChannels = uint16_t(format.channels);
  plain.nSamplesPerSec = uint32_t(format.sampleRate);
  plain.nAvgBytesPerSec = uint32_t(format.sampleRate) * uint32_t(format.bytesPerSample) * uint32_t(format.channels);
  plain.nBlockAlign = uint16_t(format.bytesPerSample * format.channels);
  plain.wBitsPerSample = uint16_t(containerBits);
  plain.cbSize = 0;

  extensible = WaveFormatExtensible{};
  extensible.format = plain;
  extensible.format.wFormatTag = kWaveFormatExtensible;
  // 22 is the size of the fields after the header: valid bits (2), channel mask (4) and sub-format
  // (16).
  extensible.format.cbSize = 22;
  extensible.wValidBitsPerSample = uint16_t(isFloat ? 32 : format.bits);
  extensible.dwChannelMask = kSpeakerFrontLeftRight;
  extensible.SubFormat = isFloat ? kSubtypeIeeeFloat : kSubtypePcm;
}

int32_t FormatCodeOf(const WaveFormatEx& plain) {
  // Float is accepted only with 32-bit samples; any other width gives 0.
  if (plain.wFormatTag == kWaveFormatIeeeFloat) return plain.wBitsPerSample == 32 ? kFormatFloat : 0;
  if (plain.wFormatTag != kWaveFormatPcm) return 0;
  switch (plain.wBitsPerSample) {
    case 8: return kFormat8;
    case 16: return kFormat16;
    case 24: return kFormat24;
    case 32: return kFormat32;
    default: return 0;
  }
}

int32_t FormatCodeOf(const WaveFormatExtensible& extensible) {
  // A header that is not tagged extensible is read as a plain descriptor, ignoring the extra
  // fields.
  if (extensible.format.wFormatTag != kWaveFormatExtensible) return FormatCodeOf(extensible.format);
  if (extensible.SubFormat == kSubtypeIeeeFloat)
    return extensible.format.wBitsPerSample == 32 && extensible.wValidBitsPerSample == 32 ? kFormatFloat : 0;
  if (!(extensible.SubFormat == kSubtypePcm)) return 0;
  WaveFormatEx pcm = extensible.format;
  pcm.wFormatTag = kWaveFormatPcm;
  const int32_t code = FormatCodeOf(pcm);
  // The valid bits must equal the container bits, so 24 valid bits in a 32-bit container gives 0.
  return code != 0 && extensible.wValidBitsPerSample == pcm.wBitsPerSample ? code : 0;
}

namespace {
// Longest prefix of `text` of at most `room` bytes that does not end inside a
// UTF-8 sequence.
size_t Utf8Cut(const std::string& text, size_t room) {
  if (text.size() <= room) return text.size();
  size_t n = room;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}
}  // namespace

void FillDeviceInfo(DeviceInfo& entry, const std::string& prefix, const std::string& deviceName) {
  // Forces a terminator so strlen stays inside the array even if name arrived unterminated.
  entry.name[sizeof(entry.name) - 1] = '\0';
  const size_t used = std::strlen(entry.name);
  const std::string text = prefix + deviceName;
  const size_t n = Utf8Cut(text, sizeof(entry.name) - 1 - used);
  std::memcpy(entry.name + used, text.data(), n);
  entry.name[used + n] = '\0';

  // Both lists end in 0, and the memsets leave every slot after them zero.
  static constexpr int32_t kBits[] = {8, 16, 24, 32, 33, 0};
  static constexpr int32_t kRates[] = {44100, 48000, 88200, 96000, 176400, 192000, 0};
  std::memset(entry.bits, 0, sizeof(entry.bits));
  std::memset(entry.rates, 0, sizeof(entry.rates));
  std::memcpy(entry.bits, kBits, sizeof(kBits));
  std::memcpy(entry.rates, kRates, sizeof(kRates));
  entry.isAsio = 0;
}

DeviceFault CAbstractDevice::StreamFault(bool input) const {
  std::lock_guard<std::mutex> hold(faultLock_);
  return faults_[input ? 1 : 0];
}

void CAbstractDevice::RecordStreamFault(bool input, DeviceFault fault) {
  std::lock_guard<std::mutex> hold(faultLock_);
  DeviceFault& kept = faults_[input ? 1 : 0];
  // Later faults are dropped until ClearStreamFault empties the slot.
  if (kept.empty()) kept = std::move(fault);  // the first cause is the one to tell
}

void CAbstractDevice::ClearStreamFault(bool input) {
  std::lock_guard<std::mutex> hold(faultLock_);
  faults_[input ? 1 : 0] = DeviceFault{};
}

}  // namespace tsaa
