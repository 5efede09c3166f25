// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli spectrum: the averaged spectrum of a WAV file, as the desktop
// program's spectrum command computes it, saved as the graph window's PNG and
// optionally as a table of values.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/base/atomic_file.h"
#include "app/base/global_options.h"
#include "app/cli/cli_command.h"
#include "app/cli/cli_interaction.h"
#include "app/cli/cli_output.h"
#include "app/cli/cli_settings.h"
#include "app/graphs/graph_setup.h"
#include "app/graphs/spectrum_engine.h"
#include "app/graphs/spectrum_plot.h"
#include "app/graphs/vector/vector_export.h"
#include "app/report/curve_csv.h"
#include "app/run/wav_file.h"
#include "app/words/graph_words.h"

namespace tsaa::cli {

namespace {

// Returns the zero-based position of `value` in `names` by exact string match, so "--overlap 75"
// gives 1 and "--window hann" gives 2. Any other spelling, including a different letter case,
// throws a UsageError that names the option.
int IndexOf(const std::string& value, std::initializer_list<const char*> names, const char* what) {
  int i = 0;
  for (const char* n : names) {
    if (value == n) return i;
    ++i;
  }
  throw UsageError(std::string("invalid ") + what + ": '" + value + "'");
}

// Finds i from 0 to 11 with 128 << i equal to the number. 128 gives 0, 1024 gives 3 and 262144
// (128 << 11) gives 11. A number that is not such a power, such as 1000, is rejected.
int FftIndex(const std::string& text) {
  const int n = ParseInt(text, "--fft");
  for (int i = 0; i < 12; ++i)
    if (128 << i == n) return i;
  throw UsageError("--fft takes a power of two from 128 to 262144");
}

// A text that std::stof cannot read, or that is out of range, counts as nothing read. Trailing
// characters such as "5x" fail the length check. NaN fails the range test because every comparison
// with it is false.
float ParseBeta(const std::string& text) {
  size_t used = 0;
  float v = 0;
  try {
    v = std::stof(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || !(v >= 0 && v <= 20)) throw UsageError("--beta takes a value from 0 to 20");
  return v;
}

// Reads every argument in one pass, so options may come in any order and a repeated option keeps
// its last value. Only one argument may be taken as the input. Settings are loaded only after the
// whole command line has passed its checks.
int Spectrum(const Args& args) {
  SettingsFlags settingsFlags;
  SpectrumAnalysisOptions analysis;
  std::string input, output, csv, value;
  ChannelChoice channels;
  std::optional<PlotSize> size;
  for (size_t i = 0; i < args.size(); ++i) {
    // TakeValue accepts both "-o FILE" and "-o=FILE" and moves i past a separate value.
    if (TakeValue(args, i, "-o", output) || TakeValue(args, i, "--output", output)) continue;
    if (TakeValue(args, i, "--csv", csv)) continue;
    if (TakeValue(args, i, "--size", value)) {
      size = ParsePlotSize(value);
      continue;
    }
    if (TakeValue(args, i, "--fft", value)) {
      analysis.fftSizeIndex = FftIndex(value);
      continue;
    }
    if (TakeValue(args, i, "--overlap", value)) {
      analysis.overlapIndex = IndexOf(value, {"50", "75", "87.5", "93.75"}, "--overlap");
      continue;
    }
    if (TakeValue(args, i, "--window", value)) {
      analysis.windowType = IndexOf(value, {"none", "hamming", "hann", "kaiser"}, "--window");
      continue;
    }
    if (TakeValue(args, i, "--beta", value)) {
      analysis.kaiserBeta = ParseBeta(value);
      continue;
    }
    if (TakeValue(args, i, "--channels", value)) {
      if (!ParseChannelChoice(value, channels)) throw UsageError("--channels takes two channel numbers, e.g. 1,2");
      continue;
    }
    if (TakeValue(args, i, "--pad", value)) {
      analysis.zeroPaddingIndex = IndexOf(value, {"1", "2", "4", "8"}, "--pad");
      continue;
    }
    if (TakeSettingsFlag(args, i, settingsFlags)) continue;
    // A lone "-" also starts with '-', so it cannot name the input file.
    if (!args[i].empty() && args[i][0] == '-') throw UsageError("unknown option '" + args[i] + "'");
    if (!input.empty()) throw UsageError("more than one WAV file given");
    input = args[i];
  }
  if (input.empty()) throw UsageError("missing FILE.wav");
  // Either output alone is enough; with only --csv no graph is drawn.
  if (output.empty() && csv.empty()) throw UsageError("missing -o FILE.png (or --csv FILE.csv)");
  LoadSettings(settingsFlags);

  AudioFileStream stream;
  try {
    // An open error becomes a Failure carrying the file name, so it exits as a failed operation
    // rather than as a bad command line.
    stream.Open(input, channels);
  } catch (const WavError& e) {
    throw Failure(FileErrorText(e.what(), input));
  }
  // The analysis options take the sample rate from the opened file, so this must come after Open.
  analysis.sampleRate = float(stream.info().sampleRate);
  SaidLine error;
  CliInteraction ui;
  const std::unique_ptr<ProgressDisplay> progress = ui.openProgress("");
  progress->setStatus(ui.words(said::kSpectrumAnalysisStatus));
  // An empty result means failure, and the reason is then in `error`.
  auto spectrum = StreamSpectrum(stream, analysis, ProgressTo(progress.get()), &error);
  if (!spectrum) throw Failure(FileErrorText(English(error), input));
  if (!csv.empty()) {
    // The CSV is written before the graph, so it is already on disk if the graph export fails
    // later.
    const std::optional<CsvTable> table = SpectrumCsv(*spectrum);
    if (!table) throw Failure("Cannot write CSV file. (" + csv + ")");
    WriteTextOutput(csv, table->text, "CSV");
  }
  // The bar is reset so that the export shows its own progress from zero.
  progress->setPercent(0);
  if (!output.empty()) {
    // The spectrum is moved into the graph setup; *spectrum must not be read after this line.
    const GraphSetup g = StereoSpectrumGraph(std::move(*spectrum), "Spectrum", StereoSpectrumUse::WavFile, Options());
    SpectrumPlot plot;
    ConfigurePlot(plot, g, Options());
    plot.zeroPadFactor = analysis.padding();
    if (size) SetPlotSize(plot, size->width, size->height);
    GraphNotes notes;
    const ImageSize written = ExportGraphFile(plot, output, &notes, progress.get());
    TellGraphNotes(ui, notes);
    // ExportGraphFile returns a zero width on a failed export.
    if (written.width == 0) throw Failure(ui.failureLine() + " (" + output + ")");
    progress->close();
    // A table on stdout stays a table.
    if (csv != kStandardOutput)
      std::printf("%s: %d x %d, resolution %s Hz\n", output.c_str(), written.width, written.height,
                  ResolutionText(analysis.sampleRate, analysis.fftSize()).c_str());
  }
  return kExitOk;
}

// Registering with AlwaysDraws as the draws test makes main create a QGuiApplication for this
// command.
const Registrar kRegistrar({"spectrum",
                            "FILE.wav -o FILE.png|FILE.svg|FILE.pdf [--size WxH] [--csv FILE.csv|-] [--fft N] [--overlap 50|75|87.5|93.75] "
                            "[--window none|hamming|hann|kaiser] [--beta B] [--pad 1|2|4|8] [--channels L,R]",
                            "averaged spectrum of a WAV, RF64, W64, FLAC or AIFF file as a PNG, SVG or PDF graph and a CSV "
                            "table",
                            &Spectrum, &AlwaysDraws});

}  // namespace

}  // namespace tsaa::cli
