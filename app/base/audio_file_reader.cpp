// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/base/audio_file_reader.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>

#include "app/base/user_interaction.h"
#include <optional>

namespace tsaa {
namespace {

constexpr size_t kBlockSamples = size_t(1) << 16;  // interleaved samples decoded per call
constexpr size_t kMaxChunks = 16;
constexpr int64_t kMaxChunkBody = 64 * 1024;

uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool IsChunkId(const uint8_t* p) {
  for (int i = 0; i < 4; ++i) {
    if (p[i] < 0x20 || p[i] > 0x7E) return false;
  }
  return true;
}

bool ReadAt(int fd, int64_t offset, void* out, size_t n) {
  auto* p = static_cast<uint8_t*>(out);
  while (n > 0) {
    const ssize_t got = ::pread(fd, p, n, off_t(offset));
    if (got <= 0) return false;
    p += got;
    n -= size_t(got);
    offset += got;
  }
  return true;
}

bool IsReaderRate(uint32_t rate) {
  return rate == 44100 || rate == 48000 || rate == 88200 || rate == 96000 || rate == 176400 || rate == 192000;
}

// What the RIFF walk of a WAV file finds; it gives the program's own texts for
// the faults it can name and keeps the small chunks others may need.
struct RiffScan {
  WavFormatRecord format;
  uint16_t subFormat = 0;  // the coding inside an extensible record
  std::vector<uint8_t> formatBody;  // the record as the file holds it: 16 or 40 bytes
  int64_t dataOffset = -1;
  int64_t dataSize = 0;  // up to the end of the file
  std::vector<RiffChunk> chunks;
};

RiffScan ScanRiff(int fd, int64_t length) {
  RiffScan scan;
  bool haveFormat = false, fmtTooShort = false, haveData = false;
  int64_t pos = 12;
  // Sizes come from the file: every position is checked against its real length.
  while (pos + 8 <= length) {
    uint8_t head[8];
    if (!ReadAt(fd, pos, head, sizeof head)) throw WavError(kWavCannotRead);
    const int64_t size = GetU32(head + 4);
    const int64_t body = pos + 8;
    if (std::memcmp(head, "fmt ", 4) == 0 && !haveFormat) {
      uint8_t rec[40];
      const size_t want = size >= 40 ? 40 : 16;
      if (size < 16 || !ReadAt(fd, body, rec, want)) {
        fmtTooShort = true;
      } else {
        WavFormatRecord& f = scan.format;
        f.formatTag = GetU16(rec);
        f.channels = GetU16(rec + 2);
        f.sampleRate = GetU32(rec + 4);
        f.byteRate = GetU32(rec + 8);
        f.blockAlign = GetU16(rec + 12);
        f.bitsPerSample = GetU16(rec + 14);
        if (want == 40) scan.subFormat = GetU16(rec + 24);
        scan.formatBody.assign(rec, rec + want);
        haveFormat = true;
      }
    } else if (std::memcmp(head, "data", 4) == 0 && !haveData) {
      haveData = true;
      scan.dataOffset = body;
      scan.dataSize = std::min(size, length - body);  // a size beyond the file reads up to its end
    } else if (scan.chunks.size() < kMaxChunks && size <= kMaxChunkBody && body + size <= length) {
      RiffChunk c{std::string(reinterpret_cast<const char*>(head), 4), std::vector<uint8_t>(size_t(size))};
      if (size > 0 && !ReadAt(fd, body, c.body.data(), size_t(size))) throw WavError(kWavCannotRead);
      scan.chunks.push_back(std::move(c));
    }
    int64_t next = body + size;
    // RIFF pads odd chunks with one byte, yet some writers leave it out: take
    // the padded position when a chunk header starts there and none starts at
    // the unpadded one.
    if ((size & 1) && next + 1 + 8 <= length) {
      uint8_t unpadded[4], padded[4];
      if (ReadAt(fd, next, unpadded, 4) && ReadAt(fd, next + 1, padded, 4) && !IsChunkId(unpadded) &&
          IsChunkId(padded)) {
        next += 1;
      }
    }
    pos = next;
  }

  const WavFormatRecord& f = scan.format;
  if (!haveFormat) throw WavError(fmtTooShort ? kWavCannotRead : kWavNoFormat);
  const bool extensible = f.formatTag == 0xFFFE;
  const uint16_t coding = extensible ? scan.subFormat : f.formatTag;
  if (coding != 1 && coding != 3) throw WavError(kWavNotPcm);
  if (f.channels == 0) throw WavError(kWavChannels);
  if (!IsReaderRate(f.sampleRate)) throw WavError(kWavRate);
  const int bits = f.bitsPerSample;
  if (coding == 1 && bits != 8 && bits != 16 && bits != 24 && bits != 32) throw WavError(kWavBits);
  if (coding == 3 && bits != 32 && bits != 64) throw WavError(kWavBits);
  if (!haveData) throw WavError(kWavNoData);
  return scan;
}

// What libsndfile reads: for a RIFF file a plain header built from the walk
// above followed by the data chunk's bytes, so that the walk alone decides
// about odd padding, sizes beyond the file and chunks after the data; for
// the other containers the file as it is. The library never sees a path.
struct VirtualFile {
  int fd = -1;
  std::vector<uint8_t> header;
  int64_t dataOffset = 0;
  int64_t dataSize = 0;
  int64_t pos = 0;
  int64_t length() const { return int64_t(header.size()) + dataSize; }
};

sf_count_t VioLength(void* user) { return static_cast<VirtualFile*>(user)->length(); }
sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
  auto& v = *static_cast<VirtualFile*>(user);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? v.pos : v.length();
  const int64_t to = base + int64_t(offset);
  if (to < 0) return -1;
  v.pos = to;
  return v.pos;
}
sf_count_t VioRead(void* ptr, sf_count_t count, void* user) {
  auto& v = *static_cast<VirtualFile*>(user);
  auto* p = static_cast<uint8_t*>(ptr);
  sf_count_t done = 0;
  const int64_t h = int64_t(v.header.size());
  while (done < count && v.pos < v.length()) {
    if (v.pos < h) {
      const int64_t n = std::min<int64_t>(count - done, h - v.pos);
      std::memcpy(p + done, v.header.data() + v.pos, size_t(n));
      done += n;
      v.pos += n;
      continue;
    }
    const int64_t n = std::min<int64_t>(count - done, v.length() - v.pos);
    const ssize_t got = ::pread(v.fd, p + done, size_t(n), off_t(v.dataOffset + (v.pos - h)));
    if (got <= 0) break;
    done += got;
    v.pos += got;
  }
  return done;
}
sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VioTell(void* user) { return static_cast<VirtualFile*>(user)->pos; }

void PutId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// "RIFF" size "WAVE", the format chunk as found, "data" and its size.
std::vector<uint8_t> PlainHeader(const RiffScan& scan) {
  std::vector<uint8_t> b;
  const uint32_t data = uint32_t(std::min<int64_t>(scan.dataSize, 0xFFFFFFFFll - 64));
  PutId(b, "RIFF");
  PutU32(b, uint32_t(4 + 8 + scan.formatBody.size() + 8) + data);
  PutId(b, "WAVE");
  PutId(b, "fmt ");
  PutU32(b, uint32_t(scan.formatBody.size()));
  b.insert(b.end(), scan.formatBody.begin(), scan.formatBody.end());
  PutId(b, "data");
  PutU32(b, data);
  return b;
}

std::string Seconds(int64_t frames, int32_t rate) {
  char text[40];
  std::snprintf(text, sizeof text, "%.1f", double(frames) / (rate > 0 ? double(rate) : 1.0));
  return text;
}

}  // namespace

std::string FileErrorText(const std::string& text, const std::string& path) { return text + " (" + path + ")"; }

struct AudioFileStream::State {
  int fd = -1;
  VirtualFile view;
  SNDFILE* file = nullptr;
  SF_VIRTUAL_IO io{VioLength, VioSeek, VioRead, VioWrite, VioTell};
  AudioFileInfo info;
  ChannelChoice choice;
  bool integer = true;
  bool eightBit = false;
  // Plain little-endian PCM (16, 24, 32 bit) and 32-bit float in a RIFF file
  // are decoded here from the data chunk's bytes, to the same floats the
  // library's conversion gives; everything else goes through the library.
  int directBytes = 0;  // bytes per sample of the direct decoding, 0 without it
  int64_t dataOffset = 0;
  int64_t framesRead = 0;
  std::vector<int32_t> ints;
  std::vector<float> floats;
  std::vector<uint8_t> bytes;

  ~State() {
    if (file) sf_close(file);
    if (fd >= 0) ::close(fd);
  }
};

AudioFileStream::AudioFileStream() = default;
AudioFileStream::~AudioFileStream() = default;

const AudioFileInfo& AudioFileStream::info() const {
  static const AudioFileInfo none;
  return state_ ? state_->info : none;
}

int AudioFileStream::outputChannels() const { return info().channels == 1 ? 1 : 2; }

int64_t AudioFileStream::framesRead() const { return state_ ? state_->framesRead : 0; }

void AudioFileStream::Open(const std::string& path, ChannelChoice choice) {
  state_.reset();
  auto s = std::make_unique<State>();
  // Non-blocking, so that a FIFO without a writer is refused instead of waited on.
  s->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (s->fd < 0) throw WavError(kWavCannotOpen);
  struct stat st {};
  if (::fstat(s->fd, &st) != 0) throw WavError(kWavCannotOpen);
  if (!S_ISREG(st.st_mode)) throw WavError(kWavNotRegular);
  ::fcntl(s->fd, F_SETFL, ::fcntl(s->fd, F_GETFL) & ~O_NONBLOCK);
  const int64_t length = st.st_size;

  uint8_t head[12] = {};
  if (length < 12 || !ReadAt(s->fd, 0, head, sizeof head)) throw WavError(kWavCannotRead);
  const bool riff = std::memcmp(head, "RIFF", 4) == 0;
  AudioFileInfo& info = s->info;
  if (riff) {
    if (std::memcmp(head + 8, "WAVE", 4) != 0) throw WavError(kWavNotRiff);
    RiffScan scan = ScanRiff(s->fd, length);
    info.format = scan.format;
    s->view.header = PlainHeader(scan);
    s->view.dataOffset = scan.dataOffset;
    s->view.dataSize = std::min<int64_t>(scan.dataSize, 0xFFFFFFFFll - 64);
    info.chunks = std::move(scan.chunks);
  } else if (std::memcmp(head, "RF64", 4) != 0 && std::memcmp(head, "riff", 4) != 0 &&
             std::memcmp(head, "FORM", 4) != 0 && std::memcmp(head, "fLaC", 4) != 0) {
    throw WavError(kWavUnknownFormat);
  } else {
    s->view.dataSize = length;
  }
  s->view.fd = s->fd;

  SF_INFO sf{};
  s->file = sf_open_virtual(&s->io, SFM_READ, &sf, &s->view);
  if (!s->file) throw WavError(riff ? kWavCannotRead : kWavDamaged);
  const int major = sf.format & SF_FORMAT_TYPEMASK;
  const int sub = sf.format & SF_FORMAT_SUBMASK;
  switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX: info.container = "WAV"; break;
    case SF_FORMAT_RF64: info.container = "RF64"; break;
    case SF_FORMAT_W64: info.container = "W64"; break;
    case SF_FORMAT_FLAC: info.container = "FLAC"; break;
    case SF_FORMAT_AIFF: info.container = "AIFF"; break;
    default: throw WavError(kWavUnknownFormat);
  }
  switch (sub) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: info.bits = 8; break;
    case SF_FORMAT_PCM_16: info.bits = 16; break;
    case SF_FORMAT_PCM_24: info.bits = 24; break;
    case SF_FORMAT_PCM_32: info.bits = 32; break;
    case SF_FORMAT_FLOAT: info.bits = 32; break;
    case SF_FORMAT_DOUBLE: info.bits = 64; break;
    default: throw WavError(kWavNotPcm);
  }
  s->integer = sub != SF_FORMAT_FLOAT && sub != SF_FORMAT_DOUBLE;
  s->eightBit = info.bits == 8;
  info.formatCode = s->integer ? info.bits : kFormatFloat;
  if (sf.channels < 1) throw WavError(kWavChannels);
  if (sf.samplerate < 0 || !IsReaderRate(uint32_t(sf.samplerate))) throw WavError(kWavRate);
  info.sampleRate = sf.samplerate;
  info.channels = sf.channels;
  info.frames = std::max<int64_t>(sf.frames, 0);
  if (!riff) {
    WavFormatRecord& f = info.format;
    f.formatTag = s->integer ? 1 : 3;
    f.channels = uint16_t(std::min(sf.channels, 0xFFFF));
    f.sampleRate = uint32_t(sf.samplerate);
    f.bitsPerSample = uint16_t(info.bits);
    f.blockAlign = uint16_t(std::min(sf.channels * info.bits / 8, 0xFFFF));
    f.byteRate = f.sampleRate * f.blockAlign;
  }
  if (sf.channels > 2 || choice.left != 0 || choice.right != 1) {
    const int limit = sf.channels == 1 ? 1 : sf.channels;
    if (choice.left < 0 || choice.right < 0 || choice.left >= limit || choice.right >= limit) {
      throw WavError(kWavNoSuchChannel);
    }
  }
  if (sf.channels == 1) choice = {0, 0};
  s->choice = choice;
  const size_t blockFrames = std::max<size_t>(1, kBlockSamples / size_t(sf.channels));
  const int direct = !riff || (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) ? 0
                     : sub == SF_FORMAT_PCM_16                                    ? 2
                     : sub == SF_FORMAT_PCM_24                                    ? 3
                     : sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT          ? 4
                                                                                  : 0;
  // Only where the library counts the frames the data chunk holds the same way.
  if (direct > 0 && sf.frames == s->view.dataSize / (int64_t(direct) * sf.channels)) {
    s->directBytes = direct;
    s->dataOffset = s->view.dataOffset;
    s->bytes.resize(blockFrames * size_t(sf.channels) * size_t(direct));
  } else if (s->integer) {
    s->ints.resize(blockFrames * size_t(sf.channels));
  } else {
    s->floats.resize(blockFrames * size_t(sf.channels));
  }
  state_ = std::move(s);
}

namespace {

constexpr float kInverseFullScale = 1.0f / 2147483648.0f;  // 2^-31, exact

// Channels L and R of `frames` interleaved frames of C samples, converted;
// the common stereo layout gets its own loop, which the compiler vectorises.
template <typename T, typename Convert>
void Deinterleave(const T* in, size_t frames, size_t C, size_t L, size_t R, float* left, float* right,
                  Convert convert) {
  if (C == 2 && L == 0 && R == 1) {
    for (size_t i = 0; i < frames; ++i) {
      left[i] = convert(in[2 * i]);
      right[i] = convert(in[2 * i + 1]);
    }
    return;
  }
  for (size_t i = 0; i < frames; ++i) {
    left[i] = convert(in[i * C + L]);
    right[i] = convert(in[i * C + R]);
  }
}

// One little-endian sample of the data chunk as the library converts it: an
// integer scaled to full 32 bits, then to float and by 2^-31; a float as it is.
template <int kBytes, bool kFloat>
inline float DecodeSample(const uint8_t* p) {
  if constexpr (kFloat) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else {
    int32_t v;
    if constexpr (kBytes == 2) {
      int16_t x;
      std::memcpy(&x, p, sizeof x);
      v = int32_t(x) * 65536;
    } else if constexpr (kBytes == 3) {
      v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
    } else {
      std::memcpy(&v, p, sizeof v);
    }
    return float(v) * kInverseFullScale;
  }
}

// Restricted pointers (the output floats may not alias the bytes) and the
// vectoriser's full cost model, so that the stereo loop vectorises.
template <int kBytes, bool kFloat>
inline __attribute__((always_inline, optimize("vect-cost-model=dynamic"))) void DecodeFramesOf(
    const uint8_t* __restrict in, size_t frames, size_t C, size_t L, size_t R, float* __restrict left,
    float* __restrict right) {
  static_assert(std::endian::native == std::endian::little, "samples are read in the machine's order");
  if (C == 2 && L == 0 && R == 1) {
    for (size_t i = 0; i < frames; ++i) {
      left[i] = DecodeSample<kBytes, kFloat>(in + (2 * i) * kBytes);
      right[i] = DecodeSample<kBytes, kFloat>(in + (2 * i + 1) * kBytes);
    }
    return;
  }
  for (size_t i = 0; i < frames; ++i) {
    left[i] = DecodeSample<kBytes, kFloat>(in + (i * C + L) * kBytes);
    right[i] = DecodeSample<kBytes, kFloat>(in + (i * C + R) * kBytes);
  }
}

// One entry per coding, each built for AVX2 and for the baseline: a
// multiversioned function cannot be a template.
#define TSAA_DECODER(name, bytes, isFloat)                                                                      \
  __attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic"))) void name(           \
      const uint8_t* __restrict in, size_t frames, size_t C, size_t L, size_t R, float* __restrict left,       \
      float* __restrict right) {                                                                              \
    DecodeFramesOf<bytes, isFloat>(in, frames, C, L, R, left, right);                                         \
  }
TSAA_DECODER(Decode16, 2, false)
TSAA_DECODER(Decode24, 3, false)
TSAA_DECODER(Decode32, 4, false)
TSAA_DECODER(DecodeFloat, 4, true)
#undef TSAA_DECODER

}  // namespace

size_t AudioFileStream::Read(std::span<float> left, std::span<float> right) {
  if (!state_) return 0;
  State& s = *state_;
  const size_t C = size_t(s.info.channels);
  const size_t want = std::min(left.size(), right.size());
  const size_t blockFrames =
      s.directBytes > 0 ? s.bytes.size() / (C * size_t(s.directBytes)) : (s.integer ? s.ints.size() : s.floats.size()) / C;
  const size_t L = size_t(s.choice.left), R = size_t(s.choice.right);
  size_t done = 0;
  while (done < want && s.framesRead < s.info.frames) {
    const int64_t remaining = s.info.frames - s.framesRead;
    const size_t n = size_t(std::min<int64_t>(int64_t(std::min(want - done, blockFrames)), remaining));
    if (s.directBytes > 0) {
      const size_t frameBytes = C * size_t(s.directBytes);
      if (!ReadAt(s.fd, s.dataOffset + s.framesRead * int64_t(frameBytes), s.bytes.data(), n * frameBytes))
        throw WavError(kWavDamaged);
      float* l = left.data() + done;
      float* r = right.data() + done;
      const uint8_t* in = s.bytes.data();
      switch (s.directBytes) {
        case 2: Decode16(in, n, C, L, R, l, r); break;
        case 3: Decode24(in, n, C, L, R, l, r); break;
        default:
          if (s.integer)
            Decode32(in, n, C, L, R, l, r);
          else
            DecodeFloat(in, n, C, L, R, l, r);
      }
      done += n;
      s.framesRead += int64_t(n);
      continue;
    }
    sf_count_t got = 0;
    if (s.integer) {
      got = sf_readf_int(s.file, s.ints.data(), sf_count_t(n));
      const size_t frames = size_t(std::max<sf_count_t>(got, 0));
      if (s.eightBit) {
        // The unsigned byte the file held, through the program's 8-bit conversion.
        SampleCodec codec;
        codec.Init(8);
        Deinterleave(s.ints.data(), frames, C, L, R, left.data() + done, right.data() + done,
                     [&codec](int32_t v) { return codec.Decode((v >> 24) + 128); });
      } else {
        // libsndfile scales every width to full 32 bits; dividing by 2^31 gives
        // exactly what dividing the file's own value by 2^(bits-1) gives, and
        // rounding to float then scaling by a power of two rounds the same.
        Deinterleave(s.ints.data(), frames, C, L, R, left.data() + done, right.data() + done,
                     [](int32_t v) { return float(v) * kInverseFullScale; });
      }
    } else {
      got = sf_readf_float(s.file, s.floats.data(), sf_count_t(n));
      Deinterleave(s.floats.data(), size_t(std::max<sf_count_t>(got, 0)), C, L, R, left.data() + done,
                   right.data() + done, [](float v) { return v; });
    }
    if (got != sf_count_t(n) || sf_error(s.file) != SF_ERR_NO_ERROR) throw WavError(kWavDamaged);
    done += n;
    s.framesRead += int64_t(n);
  }
  return done;
}

AudioFileInfo ProbeAudioFile(const std::string& path) {
  AudioFileStream stream;
  stream.Open(path);
  return stream.info();
}

std::optional<ChannelChoice> AskChannels(UserInteraction& ui, const std::string& path) {
  const AudioFileInfo info = ProbeAudioFile(path);
  if (info.channels <= 2) return ChannelChoice{};
  const auto pair = ui.chooseChannelPair("Channels to analyze", info.channels);
  if (!pair) return std::nullopt;
  return ChannelChoice{pair->first, pair->second};
}

bool ParseChannelChoice(const std::string& text, ChannelChoice& out) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  auto number = [](const std::string& s, int& v) {
    if (s.empty() || s.size() > 4 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::stoi(s);
    return v >= 1;
  };
  int l = 0, r = 0;
  if (!number(text.substr(0, comma), l) || !number(text.substr(comma + 1), r)) return false;
  out = {l - 1, r - 1};
  return true;
}

StreamFormat WavReader::streamFormat() const {
  StreamFormat f;
  f.sampleRate = sampleRate;
  f.bits = formatCode();
  f.channels = channels;
  f.bytesPerSample = BytesPerSample(formatCode());
  f.deviceIndex = deviceIndex;
  return f;
}

Waveform WavReader::Read(const std::string& path, ChannelChoice choice, int64_t maxFrames) {
  AudioFileStream stream;
  stream.Open(path, choice);
  const AudioFileInfo& info = stream.info();
  if (maxFrames > 0 && info.frames > maxFrames) {
    throw WavError(kWavTooLongToAnalyze, {Seconds(info.frames, info.sampleRate), Seconds(maxFrames, info.sampleRate)});
  }
  if (info.frames > std::numeric_limits<int32_t>::max()) throw WavError(kWavTooLongToLoad, {Seconds(info.frames, info.sampleRate)});
  const int32_t frameCount = int32_t(info.frames);
  std::optional<Waveform> w;
  if (info.container == "FLAC") {
    // A compressed header's frame count is only a claim: grow with what decodes.
    std::vector<float> l, r;
    std::vector<float> bl(kBlockSamples), br(kBlockSamples);
    for (size_t n; (n = stream.Read(bl, br)) > 0;) {
      l.insert(l.end(), bl.begin(), bl.begin() + std::ptrdiff_t(n));
      r.insert(r.end(), br.begin(), br.begin() + std::ptrdiff_t(n));
    }
    w.emplace(Waveform::Uninitialised(int32_t(l.size()), float(info.sampleRate)));
    std::copy(l.begin(), l.end(), w->left());
    std::copy(r.begin(), r.end(), w->right());
  } else {
    // Every frame is decoded straight into the arrays (a short file throws).
    w.emplace(Waveform::Uninitialised(frameCount, float(info.sampleRate)));
    if (stream.Read(w->leftSpan(), w->rightSpan()) != size_t(frameCount)) throw WavError(kWavDamaged);
  }
  if (w->count() != frameCount) throw WavError(kWavDamaged);

  format = info.format;
  sampleRate = info.sampleRate;
  bits = info.bits;
  code_ = info.formatCode;
  channels = stream.outputChannels();
  fileChannels = info.channels;
  bytesPerSample = info.bits / 8;
  deviceIndex = 0;
  frames = frameCount;
  container = info.container;
  chunks = info.chunks;
  return std::move(*w);
}

}  // namespace tsaa
