// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What drawing or saving a graph came to, gathered for the front end that
// tells the user; the drawing code itself says nothing.

#include "app/base/said_texts.h"

namespace tsaa {

enum class GraphWriteFault {
  None,
  PngNotWritten,    // a PNG file could not be encoded or written
  FileNotWritten,   // an SVG or PDF file could not be written
  NoComparison,     // the results cannot be drawn together (why: comparisonError)
};

struct GraphNotes {
  bool antiAliasingFailed = false;  // the curves were drawn without it
  GraphWriteFault fault = GraphWriteFault::None;
  SaidText comparisonError;

  bool empty() const { return !antiAliasingFailed && fault == GraphWriteFault::None; }
};

}  // namespace tsaa
