// SPDX-License-Identifier: GPL-3.0-or-later
// File blocks of the result classes: the figures as floats, reserved words,
// the recording format, a point count or transform length, then 16-bit coded
// frequencies and levels.
#include <algorithm>
#include <cmath>

#include "app/results/test_data.h"
#include "app/results/test_data_codes.h"

namespace tsaa {

namespace {

struct BlockLayout {
  int reservedWords;  // after the figures
  int32_t limit;      // largest point count or transform length accepted
  bool spectrum;      // spectrum block (else curve block)
  bool responseRules; // wrap correction of frequencies and an optional row 1
};

BlockLayout LayoutOf(ResultKind kind) {
  switch (kind) {
    case ResultKind::FR: return {1, 300, false, true};
    case ResultKind::ThdAc: return {1, 300, false, true};
    case ResultKind::FRS: return {1, 800, false, true};
    case ResultKind::CT: return {1, 300, false, false};
    case ResultKind::ImdSwept: return {1, 1500, false, false};
    case ResultKind::Noise: return {2, 65536, true, false};
    case ResultKind::DR: return {1, 65536, true, false};
    case ResultKind::THD: return {1, 65536, true, false};
    case ResultKind::IMD: return {1, 65536, true, false};
    case ResultKind::Calibrat: break;
  }
  return {0, 0, false, false};
}

void WriteFormat(ByteWriter& w, const StreamFormat& f) {
  w.i32(f.sampleRate);
  w.i32(f.bits);
  w.i32(f.channels);
  w.i32(f.bytesPerSample);
  w.i32(f.deviceIndex);
}

StreamFormat ReadFormat(ByteReader& r) {
  StreamFormat f;
  f.sampleRate = r.i32();
  f.bits = r.i32();
  f.channels = r.i32();
  f.bytesPerSample = r.i32();
  f.deviceIndex = r.i32();
  return f;
}

// The row to write for channel c: its own levels, or row 0 when the container has fewer channels.
const std::vector<float>* RowOrFirst(const std::vector<std::vector<float>>& rows, size_t c) {
  if (c < rows.size()) return &rows[c];
  return rows.empty() ? nullptr : &rows[0];
}

void WriteCurves(ByteWriter& w, const FRData* d) {
  size_t n = 0;
  if (d) {
    n = std::min(size_t(std::max(d->points, 0)), d->frequencies.size());
    for (const auto& row : d->levels) n = std::min(n, row.size());
  }
  w.i32(int32_t(n));
  for (size_t i = 0; i < n; ++i) w.u16(FrequencyCode(d->frequencies[i]));
  for (size_t c = 0; c < 2; ++c) {
    const std::vector<float>* row = n ? RowOrFirst(d->levels, c) : nullptr;
    // A container without rows writes the bottom code, as it always has.
    for (size_t i = 0; i < n; ++i) w.u16(row ? CurveLevelCode((*row)[i]) : uint16_t(0));
  }
}

void WriteSpectra(ByteWriter& w, const SpectrumData* s) {
  const int32_t n = s ? s->fftSize : 0;
  w.i32(n);
  if (n <= 0) return;
  const size_t bins = size_t(n / 2 + 1);
  for (size_t c = 0; c < 2; ++c) {
    const std::vector<float>* row = RowOrFirst(s->spectra, c);
    for (size_t k = 0; k < bins; ++k) w.u16(SpectrumLevelCode(row && k < row->size() ? (*row)[k] : -400.0f));
  }
}

}  // namespace

std::vector<uint8_t> TestData::Serialize() {
  const BlockLayout layout = LayoutOf(kind());
  ByteWriter w;
  for (float f : RecordFigures()) w.f32(f);
  for (int i = 0; i < layout.reservedWords; ++i) w.i32(0);
  WriteFormat(w, format);
  if (layout.spectrum)
    WriteSpectra(w, spectrumData());
  else
    WriteCurves(w, curveData());
  blobSize = int32_t(w.bytes().size());
  return std::move(w.bytes());
}

bool TestData::Deserialize(std::span<const uint8_t> block) {
  const BlockLayout layout = LayoutOf(kind());
  ByteReader r(block);
  std::vector<float> figures(static_cast<size_t>(FigureCount()));
  for (float& f : figures) f = r.f32();
  r.skip(size_t(layout.reservedWords) * 4);
  const StreamFormat fmt = ReadFormat(r);
  const int32_t count = r.i32();
  if (!r.ok() || count < 0 || count > layout.limit) return false;

  if (layout.spectrum) {
    auto* self = dynamic_cast<SpectrumTestData*>(this);
    if (!self || count == 0) return false;  // a zero transform length has no bin grid
    const size_t bins = size_t(count / 2 + 1);
    if (!r.has(4 * bins)) return false;
    auto s = std::make_unique<SpectrumData>(2, count, float(fmt.sampleRate));
    for (int c = 0; c < 2; ++c)
      for (float& v : s->spectra[size_t(c)]) v = SpectrumLevelFromCode(r.u16());
    SetRecordFigures(figures);
    format = fmt;
    self->spectrum = std::move(s);
  } else {
    auto* self = dynamic_cast<CurveTestData*>(this);
    if (!self) return false;
    const size_t n = size_t(count);
    // Response blocks need frequencies and row 0; the others both rows.
    if (!r.has(2 * n * (layout.responseRules ? 2 : 3))) return false;
    auto d = std::make_unique<FRData>(2, count, float(fmt.sampleRate));
    for (size_t i = 0; i < n; ++i) {
      float f = float(r.u16());
      // Frequencies of 65536 Hz and above were stored wrapped; a drop undoes it.
      if (layout.responseRules && i > 0 && d->frequencies[i - 1] > f) f += 65536.0f;
      d->frequencies[i] = f;
    }
    for (float& v : d->levels[0]) v = CurveLevelFromCode(r.u16());
    // Analysis leaves +100 dB in the first point of an unmeasured second channel.
    const bool row1Stored =
        !layout.responseRules || (r.has(2 * n) && !(std::fabs(CurveLevelFromCode(r.peekU16()) - 100.0f) <= 1.0f));
    if (row1Stored)
      for (float& v : d->levels[1]) v = CurveLevelFromCode(r.u16());
    else
      d->levels[1] = d->levels[0];
    SetRecordFigures(figures);
    format = fmt;
    self->curves = std::move(d);
  }
  Summarize();
  return true;
}

bool TestDataDR::Deserialize(std::span<const uint8_t> block) {
  if (!TestData::Deserialize(block)) return false;
  for (float* v : {&dr[0], &dr[1], &drA[0], &drA[1]}) *v = std::fabs(*v);
  Summarize();
  return true;
}

std::vector<uint8_t> TestDataCalibrat::Serialize() {
  blobSize = 0;
  return {};
}

bool TestDataCalibrat::Deserialize(std::span<const uint8_t>) { return true; }

}  // namespace tsaa
