// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <QString>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "app/base/atomic_file.h"
#include "app/base/user_interaction.h"
#include "app/graphs/graph_notes.h"
#include "app/graphs/spectrum_plot.h"

namespace tsaa {

// A null image gives planes of size 0, which Prepare rejects.
ColourPlanes PlanesFromImage(const QImage& image) {
  ColourPlanes p;
  if (image.isNull()) return p;
  // In RGB32 every row is an array of QRgb that qRed, qGreen and qBlue can read; an image already
  // in that format is used as it is.
  const QImage img = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
  p.width = img.width();
  p.height = img.height();
  const size_t n = size_t(p.width) * size_t(p.height);
  p.red.resize(n);
  p.green.resize(n);
  p.blue.resize(n);
  for (int y = 0; y < p.height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < p.width; ++x) {
      const size_t i = size_t(y) * size_t(p.width) + size_t(x);
      p.red[i] = float(qRed(row[x]));
      p.green[i] = float(qGreen(row[x]));
      p.blue[i] = float(qBlue(row[x]));
    }
  }
  return p;
}

int CountColours(const QImage& image, int limit) {
  const QImage img = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
  std::unordered_set<uint32_t> seen;
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    // previous starts with its top byte set, which no masked colour can equal; a run of one colour
    // skips the set lookups.
    uint32_t previous = 0xFFFFFFFFu;
    for (int x = 0; x < img.width(); ++x) {
      const uint32_t c = row[x] & 0xFFFFFFu;
      if (c == previous) continue;
      previous = c;
      seen.insert(c);
      // Counting stops on reaching limit, so with the default 257 a result of 257 means only "more
      // than 256".
      if (int(seen.size()) >= limit) return int(seen.size());
    }
  }
  return int(seen.size());
}

namespace {

uint8_t ToByte(float v) {
  // Rounds halves up and clamps to 0..255; example: 254.6 gives 255, -0.4 gives 0.
  float t = std::trunc(v + 0.5f);
  if (!(t >= 0)) return 0;  // also NaN
  return uint8_t(std::min(t, 255.0f));
}

// The picture as libpng rows: one byte per pixel with a palette when it has
// at most 256 colours, three otherwise.
struct PreparedImage {
  int width = 0, height = 0;
  bool palette = false;
  int bitDepth = 8;
  std::vector<png_color> entries;
  std::vector<uint8_t> data;
};

bool Prepare(const ColourPlanes& p, PreparedImage& out) {
  const size_t n = size_t(std::max(p.width, 0)) * size_t(std::max(p.height, 0));
  // An empty picture, or planes whose sizes do not match width times height, gives no image.
  if (p.width <= 0 || p.height <= 0 || p.red.size() != n || p.green.size() != n || p.blue.size() != n) return false;
  out.width = p.width;
  out.height = p.height;
  std::vector<uint32_t> rgb(n);
  // Colours are packed as 0xRRGGBB, used both for the palette search and for the RGB rows.
  for (size_t i = 0; i < n; ++i) rgb[i] = uint32_t(ToByte(p.red[i])) << 16 | uint32_t(ToByte(p.green[i])) << 8 | ToByte(p.blue[i]);

  // Palette in first-seen order.
  std::vector<uint8_t> index(n);
  std::vector<uint32_t> palette;
  std::unordered_map<uint32_t, uint8_t> lookup;
  bool fits = true;
  // The outer loop stops as soon as a 257th colour is met.
  for (int y = 0; y < p.height && fits; ++y) {
    int previous = -1;
    for (int x = 0; x < p.width; ++x) {
      const size_t i = size_t(y) * size_t(p.width) + size_t(x);
      const uint32_t c = rgb[i];
      // previous carries the last index within the row, so runs skip the map lookup; it restarts
      // at each row.
      if (previous >= 0 && palette[size_t(previous)] == c) {
        index[i] = uint8_t(previous);
        continue;
      }
      auto it = lookup.find(c);
      if (it == lookup.end()) {
        // A 257th distinct colour means no palette; the indices already filled are not used.
        if (palette.size() == 256) {
          fits = false;
          break;
        }
        it = lookup.emplace(c, uint8_t(palette.size())).first;
        palette.push_back(c);
      }
      index[i] = it->second;
      previous = it->second;
    }
  }
  if (fits) {
    out.palette = true;
    const size_t k = palette.size();
    // The depth is the fewest bits that hold every index: example, 3 colours give 2 bits and 17
    // colours give 8.
    out.bitDepth = k <= 2 ? 1 : k <= 4 ? 2 : k <= 16 ? 4 : 8;
    for (uint32_t c : palette) out.entries.push_back(png_color{png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
    // The data keeps one byte per index; png_set_packing in EncodePrepared packs them to the bit
    // depth.
    out.data = std::move(index);
  } else {
    out.palette = false;
    out.bitDepth = 8;
    out.data.resize(n * 3);
    for (size_t i = 0; i < n; ++i) {
      out.data[3 * i] = uint8_t(rgb[i] >> 16);
      out.data[3 * i + 1] = uint8_t(rgb[i] >> 8);
      out.data[3 * i + 2] = uint8_t(rgb[i]);
    }
  }
  return true;
}

// libpng expects its error handler not to return; the jump lands at the setjmp in EncodePrepared.
void ErrorHandler(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WarningHandler(png_structp, png_const_charp) {}

// Appends each piece of output to the vector given to png_set_write_fn.
void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + length);
  } catch (...) {
    // An allocation failure is turned into a libpng error, which jumps out instead of letting a
    // C++ exception pass through libpng.
    png_error(png, "out of memory");
  }
}
// Output goes to memory, so there is nothing to flush.
void FlushNothing(png_structp) {}

// Everything the encoder touches between setjmp and a possible longjmp is
// prepared by the caller, so no C++ object lives in this frame.
bool EncodePrepared(const PreparedImage& img, png_bytepp rows, int filterMask, int strategy, int level,
                    std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorHandler, WarningHandler);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // setjmp returns nonzero after a longjmp from ErrorHandler; the structures are then freed and
  // the encoding counts as failed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, WriteToVector, FlushNothing);
  png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), img.bitDepth,
               img.palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (img.palette) png_set_PLTE(png, info, img.entries.data(), int(img.entries.size()));
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filterMask);
  // Strategy index 1 selects Z_FILTERED; any other index takes the zlib default.
  png_set_compression_strategy(png, strategy == 1 ? Z_FILTERED : Z_DEFAULT_STRATEGY);
  png_set_compression_level(png, level);
  png_write_info(png, info);
  // Rows hold one byte per pixel; for palette depths below 8 libpng packs them as it writes.
  png_set_packing(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::optional<std::vector<uint8_t>> Encode(const PreparedImage& img, int filterMask, int strategyIndex, int level) {
  try {
    // A row is one byte per pixel for a palette picture (before packing) and three for RGB.
    const size_t stride = img.palette ? size_t(img.width) : size_t(img.width) * 3;
    std::vector<png_bytep> rows(size_t(img.height));
    for (int y = 0; y < img.height; ++y)
      rows[size_t(y)] = const_cast<png_bytep>(img.data.data() + size_t(y) * stride);
    std::vector<uint8_t> out;
    // The reserve is only a first guess; the vector grows as needed.
    out.reserve(img.data.size() / 4 + 1024);
    // rows and out are built here, so no C++ object with a destructor lives in the frame that a
    // longjmp may leave.
    if (!EncodePrepared(img, rows.data(), filterMask, strategyIndex, level, &out)) return std::nullopt;
    return out;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// Runs job(0) .. job(count - 1) on up to four threads; each job writes only
// its own result, so the outcome does not depend on the threads.
template <typename Job>
void Parallel(int count, Job job) {
  std::atomic<int> next{0};
  auto work = [&] {
    // next hands out each index once; each thread takes indices until they run out.
    for (int i = next++; i < count; i = next++) job(i);
  };
  std::vector<std::thread> helpers;
  // Jobs run on at most four threads, this one included, and never on more threads than there are
  // jobs.
  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  for (unsigned t = 1; t < cores && int(t) < count; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: this one does the rest
    }
  }
  work();
  // Every helper is joined before returning, so the references the jobs captured stay valid for
  // all their uses.
  for (std::thread& t : helpers) t.join();
}

// The row filters for a full-colour picture, chosen by the sizes of fast
// trial encodings (the combined filter of the two best singles included).
int ChooseFilters(const PreparedImage& img, PngOptimiseReport& r) {
  std::array<size_t, kPngFilterCount> trials{};
  Parallel(kPngFilterCount, [&](int f) {
    // Each trial uses the default strategy at the trial level; a failed trial counts as
    // kPngFailedSize.
    const auto bytes = Encode(img, kPngFilterMasks[size_t(f)], 0, kPngTrialLevel);
    trials[size_t(f)] = bytes ? bytes->size() : kPngFailedSize;
  });
  r.trialSizes = trials;
  r.encodings = kPngFilterCount;
  int best = 0;
  for (int f = 1; f < kPngFilterCount; ++f)
    if (trials[size_t(f)] < trials[size_t(best)]) best = f;
  // Every trial failed, so no filters can be chosen.
  if (trials[size_t(best)] >= kPngFailedSize) return -1;
  r.winner = best;

  int mask = kPngFilterMasks[size_t(best)];
  // The combination trial is made only when the winner is a single filter: sub, up, average or
  // Paeth.
  if (best != 0 && best != 5) {
    // The runner-up among the single filters joins the winner.
    int other = -1;
    for (int f = 1; f <= 4; ++f) {
      if (f == best) continue;
      if (trials[size_t(f)] < kPngFailedSize && (other < 0 || trials[size_t(f)] < trials[size_t(other)])) other = f;
    }
    // With no other single filter that encoded, the winner is paired with all five, and the
    // combined mask is that of all five.
    if (other < 0) other = 5;
    // Example: Paeth winning with up second gives 0x80 | 0x20 = 0xA0.
    r.combinedMask = kPngFilterMasks[size_t(best)] | kPngFilterMasks[size_t(other)];
    const auto combined = Encode(img, r.combinedMask, 0, kPngTrialLevel);
    ++r.encodings;
    r.combinedSize = combined ? combined->size() : kPngFailedSize;
    // The combination is kept only when strictly smaller than the winner alone.
    if (r.combinedSize < trials[size_t(best)]) {
      mask = r.combinedMask;
      r.combinedKept = true;
    }
  }
  return mask;
}

std::optional<std::vector<uint8_t>> Optimise(const PreparedImage& img, PngOptimiseReport& r) {
  // A palette picture compresses best unfiltered (the rows hold colour
  // indices, whose differences mean nothing), as the format's authors advise;
  // a full-colour one takes the filters its fast trials favour.
  int mask = kPngFilterMasks[0];
  if (img.palette) {
    r.winner = 0;
  } else {
    mask = ChooseFilters(img, r);
    if (mask < 0) return std::nullopt;
  }
  r.chosenMask = mask;

  // The two strategies differ only at the full level, where the smaller is kept.
  std::array<std::optional<std::vector<uint8_t>>, kPngStrategyCount> finals;
  // Both final encodings use the chosen mask at level 9, one per strategy.
  Parallel(kPngStrategyCount, [&](int s) { finals[size_t(s)] = Encode(img, mask, s, 9); });
  r.encodings += kPngStrategyCount;
  for (int s = 0; s < kPngStrategyCount; ++s)
    r.finalSizes[size_t(s)] = finals[size_t(s)] ? finals[size_t(s)]->size() : kPngFailedSize;
  // The filtered strategy is chosen only when strictly smaller; when both fail, finals[0] is empty
  // and so is the result.
  r.chosenStrategy = r.finalSizes[1] < r.finalSizes[0] ? 1 : 0;
  return std::move(finals[size_t(r.chosenStrategy)]);
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodePng(const ColourPlanes& planes, int filterMask, int strategyIndex, int level) {
  PreparedImage img;
  try {
    if (!Prepare(planes, img)) return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  // Levels outside 1..9 are clamped.
  return Encode(img, filterMask, strategyIndex, std::clamp(level, 1, 9));
}

std::optional<std::vector<uint8_t>> OptimisePng(const ColourPlanes& planes, PngOptimiseReport* report) {
  PngOptimiseReport local;
  // Without a caller's report a local one takes the figures; either way it is reset first.
  PngOptimiseReport& r = report ? *report : local;
  r = PngOptimiseReport{};
  PreparedImage img;
  try {
    if (!Prepare(planes, img)) return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return Optimise(img, r);
}

int WritePng(const std::string& fileName, const ColourPlanes& planes, bool optimise, int filterIndex,
             int strategyIndex, PngOptimiseReport* report) {
  std::optional<std::vector<uint8_t>> bytes;
  if (optimise) {
    bytes = OptimisePng(planes, report);
  } else {
    // An index outside the table is clamped, as is the strategy below; the level is 9.
    const int f = std::clamp(filterIndex, 0, kPngFilterCount - 1);
    bytes = EncodePng(planes, kPngFilterMasks[size_t(f)], std::clamp(strategyIndex, 0, 1));
  }
  // An encoding failure gives 2 before any file is touched.
  if (!bytes) return 2;
  return WriteFileAtomically(fileName, *bytes) == WriteFault::None ? 0 : 1;
}

ImageSize ExportPng(const SpectrumPlot& plot, const std::string& fileName, bool antiAlias, bool optimise,
                    GraphNotes* notes, ProgressDisplay* progress) {
  auto status = [&](const SaidText& text) {
    if (progress) progress->setStatus(progress->words(text));
  };
  status(said::kSavingDrawing);
  // A copy, so the full redraw of the export leaves the caller's plot unchanged.
  SpectrumPlot p = plot;
  p.partialRedraw = false;
  QImage image = RenderPlot(p, antiAlias, false, notes);
  status(said::kSavingReading);
  // With more than 256 colours the plot is rendered again with the third argument true, and that
  // render is written whether it fits a palette or not.
  if (CountColours(image) > 256) image = RenderPlot(p, antiAlias, true, notes);  // a second excess is accepted
  const ColourPlanes planes = PlanesFromImage(image);
  status(said::kSavingEncoding);
  if (progress) progress->setPercent(40);
  // This path writes with all five filters and the zlib default strategy.
  if (WritePng(fileName, planes, optimise, 5, 0) != 0) {
    if (notes) notes->fault = GraphWriteFault::PngNotWritten;
    // A failed write gives the size (0, 0).
    return {};
  }
  if (progress) progress->setPercent(100);
  return {planes.width, planes.height};
}

}  // namespace tsaa
