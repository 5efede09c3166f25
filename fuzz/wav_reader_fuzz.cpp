// SPDX-License-Identifier: GPL-3.0-or-later
// The audio-file reader on arbitrary bytes: it loads or throws one of its
// texts, and what it hands over goes on into the streamed spectrum.

#include <cmath>
#include <cstring>

#include "app/graphs/spectrum_engine.h"
#include "app/run/wav_file.h"
#include "fuzz/fuzz_support.h"

using namespace tsaa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::ScratchFile("wav", data, size);
  WavReader reader;
  try {
    // Reading is capped at 2^22 (4,194,304) frames, which keeps memory bounded for large declared
    // lengths.
    Waveform w = reader.Read(path, {}, int64_t(1) << 22);
    fuzz::Require(w.count() == reader.frames && w.count() >= 0, "frames match the waveform");
    // FLAC data is compressed, so the rule that frames times channels times bytes fits in the file
    // only holds for the other containers.
    if (reader.container != "FLAC") {
      fuzz::Require(int64_t(reader.frames) * reader.fileChannels * reader.bytesPerSample <= int64_t(size),
                    "no more samples than the file holds");
    }
    // Only integer formats are bound to full scale. Float samples may lawfully go beyond ±1.
    const bool integer = reader.formatCode() != kFormatFloat;
    for (int32_t i = 0; i < w.count(); ++i) {
      const float l = w.left()[i], r = w.right()[i];
      if (integer) fuzz::Require(std::fabs(l) <= 1.0f && std::fabs(r) <= 1.0f, "integer samples within full scale");
      // memcmp compares the bits, so a NaN mono sample still counts as copied into both channels.
      if (reader.channels == 1) fuzz::Require(std::memcmp(&l, &r, sizeof l) == 0, "mono fills both channels");
    }
  } catch (const WavError& e) {
    fuzz::Require(std::strlen(e.what()) > 0, "a failure carries a text");
  }

  // The same bytes streamed into the smallest spectrum.
  AudioFileStream stream;
  try {
    stream.Open(path);
  } catch (const WavError&) {
    return 0;
  }
  // Streams longer than the read cap above are skipped, so the spectrum never runs over more
  // frames than the reader would accept.
  if (stream.info().frames > (int64_t(1) << 22)) return 0;
  SpectrumAnalysisOptions o;
  // Index 0 picks the smallest FFT size offered by the options.
  o.fftSizeIndex = 0;
  o.overlapIndex = 3;
  SaidLine error;
  const auto spectrum = StreamSpectrum(stream, o, {}, &error);
  // The result must be either a spectrum with an empty reason or a reason with no spectrum.
  fuzz::Require(spectrum.has_value() == English(error).empty(), "a spectrum or a reason");
  if (spectrum) {
    for (const auto& row : spectrum->spectra)
      for (float v : row) fuzz::Require(std::isfinite(v), "finite levels");
  }
  return 0;
}
