// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PNG export of the plot: the picture is stored as a palette image of depth
// 1, 2, 4 or 8 when it has at most 256 colours, else as 8-bit RGB. The
// optimised save takes no row filter for a palette picture and chooses one by
// fast trial encodings for an RGB one, then encodes at the full level with
// both zlib strategies and keeps the smaller.

#include <QImage>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tsaa {

struct SpectrumPlot;
struct GraphNotes;
class ProgressDisplay;

// Three float planes (0..255) of one picture, row by row.
struct ColourPlanes {
  int width = 0;
  int height = 0;
  std::vector<float> red, green, blue;
};

ColourPlanes PlanesFromImage(const QImage& image);

// Row filter masks by index: none, sub, up, average, Paeth, all five.
inline constexpr std::array<int, 6> kPngFilterMasks{0x08, 0x10, 0x20, 0x40, 0x80, 0xF8};
inline constexpr int kPngFilterCount = 6;
inline constexpr int kPngStrategyCount = 2;  // zlib default, zlib filtered
inline constexpr size_t kPngFailedSize = 1000000000;
// The zlib level of the optimiser's filter trials (the file is written at 9).
inline constexpr int kPngTrialLevel = 3;

// Distinct colours of a picture, counting stops at `limit`.
int CountColours(const QImage& image, int limit = 257);

// One encoding in memory with the given filter mask, strategy index and zlib
// level (1-9); empty when the encoder fails.
std::optional<std::vector<uint8_t>> EncodePng(const ColourPlanes& planes, int filterMask, int strategyIndex,
                                              int level = 9);

// What the optimised search did.
struct PngOptimiseReport {
  std::array<size_t, kPngFilterCount> trialSizes{};  // RGB only: filter i at kPngTrialLevel
  int winner = -1;                                   // filter index
  int combinedMask = 0;  // 0 when no combined-filter trial was made
  size_t combinedSize = kPngFailedSize;  // at kPngTrialLevel
  bool combinedKept = false;
  int chosenMask = 0;  // the filters of the file
  std::array<size_t, kPngStrategyCount> finalSizes{};  // the chosen filters at level 9, by strategy
  int chosenStrategy = -1;
  int encodings = 0;
};

// The smallest encoding of the search; empty when every trial failed.
std::optional<std::vector<uint8_t>> OptimisePng(const ColourPlanes& planes, PngOptimiseReport* report = nullptr);

// 0 on success, 1 when the file cannot be created, 2 when encoding fails.
// The file is written beside its final name and renamed into place.
int WritePng(const std::string& fileName, const ColourPlanes& planes, bool optimise, int filterIndex,
             int strategyIndex, PngOptimiseReport* report = nullptr);

struct ImageSize {
  int width = 0;
  int height = 0;
  bool operator==(const ImageSize&) const = default;
};

// Renders the plot at its client size and writes it; (0, 0) when writing
// fails, noted in `notes`. `notes` and `progress` may be null.
ImageSize ExportPng(const SpectrumPlot& plot, const std::string& fileName, bool antiAlias, bool optimise,
                    GraphNotes* notes = nullptr, ProgressDisplay* progress = nullptr);

}  // namespace tsaa
