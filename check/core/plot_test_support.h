// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the plot and PNG checks: a QGuiApplication for fonts (offscreen
// platform), a decoded PNG read back through libpng's simplified API, and a
// spectrum of a known tone.

#include <png.h>

#include <QGuiApplication>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/results/spectrum_data.h"

namespace tsaa::plotcheck {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (QCoreApplication::instance()) return;  // one application per process
    static int argc = 1;
    static char name[] = "plot_check";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QGuiApplication> app_;
};

struct DecodedPng {
  bool ok = false;
  int width = 0, height = 0;
  int bitDepth = 0, colourType = -1;  // from the IHDR chunk
  std::vector<uint8_t> rgb;           // 3 bytes per pixel
  uint32_t at(int x, int y) const {
    const uint8_t* p = rgb.data() + 3 * (size_t(y) * size_t(width) + size_t(x));
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

inline DecodedPng ReadPng(const std::string& path) {
  DecodedPng d;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> head(26);
  if (!in.read(reinterpret_cast<char*>(head.data()), 26)) return d;
  d.bitDepth = head[24];
  d.colourType = head[25];
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return d;
  img.format = PNG_FORMAT_RGB;
  d.rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, d.rgb.data(), 0, nullptr)) {
    png_image_free(&img);
    return d;
  }
  d.width = int(img.width);
  d.height = int(img.height);
  d.ok = true;
  return d;
}

// Two-channel spectrum in dB (Hann window, amplitude relative to full scale)
// of a sine of `amplitude` at bin `toneBin` in channel `toneChannel`; the
// other channel is silent (-400 dB).
inline SpectrumData ToneSpectrum(int fftSize, float rate, int toneBin, double amplitude, int toneChannel = 1) {
  SpectrumData s(2, fftSize, rate);
  const int n = fftSize;
  std::vector<double> x(static_cast<size_t>(n)), w(static_cast<size_t>(n));
  double wsum = 0;
  for (int i = 0; i < n; ++i) {
    w[size_t(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
    wsum += w[size_t(i)];
    x[size_t(i)] = amplitude * std::sin(2 * std::numbers::pi * toneBin * i / n) * w[size_t(i)];
  }
  for (int k = 0; k < s.bins; ++k) {
    // Only bins near the tone carry energy worth a DFT; the rest of a pure
    // Hann-windowed bin-centred tone is zero.
    double db = -400;
    if (std::abs(k - toneBin) <= 3) {
      double re = 0, im = 0;
      for (int i = 0; i < n; ++i) {
        double a = 2 * std::numbers::pi * double(k) * i / n;
        re += x[size_t(i)] * std::cos(a);
        im -= x[size_t(i)] * std::sin(a);
      }
      double mag = 2 * std::sqrt(re * re + im * im) / wsum;
      db = mag > 1e-20 ? 20 * std::log10(mag) : -400;
    }
    s.spectra[size_t(toneChannel)][size_t(k)] = float(std::max(db, -200.0));
    s.spectra[size_t(1 - toneChannel)][size_t(k)] = -400.0f;
  }
  return s;
}

}  // namespace tsaa::plotcheck
