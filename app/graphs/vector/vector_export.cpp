// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/vector/vector_export.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <cctype>

#include "app/base/atomic_file.h"
#include "app/graphs/graph_notes.h"
#include "app/base/version.h"
#include "app/graphs/plot_paint.h"

namespace tsaa {

namespace {

bool EndsWith(std::string_view name, std::string_view ending) {
  // Only the name side is lower-cased, so the ending must be given in lower case; "graph.SVG"
  // matches ".svg".
  if (name.size() < ending.size()) return false;
  for (size_t i = 0; i < ending.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - ending.size() + i])) != ending[i]) return false;
  return true;
}

bool Paint(const SpectrumPlot& plot, QPaintDevice& device) {
  QPainter g;
  // A device the painter cannot start on gives false. end() reports whether painting finished.
  if (!g.begin(&device)) return false;
  PaintPlot(plot, g);
  return g.end();
}

// One pixel of the window is one point of the page (72 per inch).
bool RenderPdf(const SpectrumPlot& plot, QIODevice& out) {
  QPdfWriter pdf(&out);
  pdf.setResolution(72);
  // ExactMatch keeps the client size as it is instead of snapping to a standard paper size, so a
  // 520 × 353 client gives a 520 × 353 point page with no margin.
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  pdf.setPageSize(QPageSize(QSizeF(plot.clientWidth, plot.clientHeight), QPageSize::Point, QString(),
                            QPageSize::ExactMatch));
  pdf.setTitle(QStringLiteral("Graph"));
  pdf.setCreator(QString::fromLatin1(kProgramTitle));
  return Paint(plot, pdf);
}

bool RenderSvg(const SpectrumPlot& plot, QIODevice& out) {
  QSvgGenerator svg;
  svg.setOutputDevice(&out);
  svg.setSize(QSize(plot.clientWidth, plot.clientHeight));
  // The view box equals the size, so one SVG unit is one client pixel.
  svg.setViewBox(QRect(0, 0, plot.clientWidth, plot.clientHeight));
  svg.setResolution(72);
  svg.setTitle(QStringLiteral("Graph"));
  svg.setDescription(QString::fromLatin1(kProgramTitle));
  return Paint(plot, svg);
}

}  // namespace

GraphFileType GraphFileTypeOf(std::string_view fileName) {
  if (EndsWith(fileName, ".svg")) return GraphFileType::Svg;
  if (EndsWith(fileName, ".pdf")) return GraphFileType::Pdf;
  return GraphFileType::Png;
}

ImageSize ExportVector(const SpectrumPlot& plot, const std::string& fileName, GraphFileType type,
                       GraphNotes* notes) {
  // The picture is rendered into memory first, so the file is touched only after painting has
  // succeeded.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  bool ok = type == GraphFileType::Pdf ? RenderPdf(plot, buffer) : RenderSvg(plot, buffer);
  buffer.close();
  if (ok) {
    const QByteArray& bytes = buffer.data();
    ok = WriteFileAtomically(fileName, std::string_view(bytes.constData(), size_t(bytes.size()))) == WriteFault::None;
  }
  if (!ok) {
    if (notes) notes->fault = GraphWriteFault::FileNotWritten;
    return {};
  }
  // The size reported is the client size the picture was painted at.
  return {plot.clientWidth, plot.clientHeight};
}

ImageSize ExportGraphFile(const SpectrumPlot& plot, const std::string& fileName, GraphNotes* notes,
                          ProgressDisplay* progress) {
  const GraphFileType type = GraphFileTypeOf(fileName);
  // Any name without a ".svg" or ".pdf" ending goes to the PNG path.
  if (type == GraphFileType::Png) return ExportPng(plot, fileName, true, true, notes, progress);
  return ExportVector(plot, fileName, type, notes);
}

}  // namespace tsaa
