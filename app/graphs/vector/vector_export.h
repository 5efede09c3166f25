// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plot as a vector file: SVG (Qt's SVG generator) or PDF (one page of the
// plot's size), chosen by the file name's ending.

#include <string>
#include <string_view>

#include "app/graphs/png_writer.h"

namespace tsaa {

enum class GraphFileType { Png, Svg, Pdf };

// By the ending, ignoring case: ".svg", ".pdf", anything else PNG.
GraphFileType GraphFileTypeOf(std::string_view fileName);

// Paints the plot at its client size into the file, written beside its final
// name and renamed into place. (0, 0) when it cannot be written, noted in
// `notes` (may be null).
ImageSize ExportVector(const SpectrumPlot& plot, const std::string& fileName, GraphFileType type,
                       GraphNotes* notes = nullptr);

// PNG (as ExportPng, anti-aliased and optimised) or a vector file, by the name.
ImageSize ExportGraphFile(const SpectrumPlot& plot, const std::string& fileName, GraphNotes* notes = nullptr,
                          ProgressDisplay* progress = nullptr);

}  // namespace tsaa
