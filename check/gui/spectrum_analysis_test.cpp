// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/graphs/spectrum_analysis_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include <cmath>

#include "app/base/global_options.h"
#include "app/graphs/spectrum_plot.h"
#include "app/windows/graphs/spectrum_window.h"
#include "app/run/wav_file.h"
#include "gui/gui_app.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

TEST(SpectrumAnalysisOptions, StartsFromTheDefaultsWithTheResolutionOfTheRate) {
  check::GuiApp();
  CSpectrumAnalysisOptions dialog(44100.0f);
  EXPECT_EQ(dialog.windowTitle(), "Spectrum analysis options");
  EXPECT_EQ(dialog.fftSizeList()->count(), 12);
  EXPECT_EQ(dialog.fftSizeList()->itemText(0), "128");
  EXPECT_EQ(dialog.fftSizeList()->itemText(11), "262144");
  EXPECT_EQ(dialog.fftSizeList()->currentText(), "16384");
  EXPECT_EQ(dialog.overlapList()->currentText(), "75%");
  EXPECT_EQ(dialog.windowList()->currentText(), "Kaiser");
  EXPECT_EQ(dialog.zeroPaddingList()->currentText(), "None");
  EXPECT_EQ(dialog.betaEdit()->text(), "9");
  EXPECT_TRUE(dialog.betaEdit()->isEnabled());
  // At 44100 Hz the default 16384-point size gives 44100 / 16384 = 2.69 Hz per bin, shown as
  // "2.7"; the size list runs in powers of two from 128 to 262144, twelve entries.
  EXPECT_EQ(dialog.resolutionText(), "2.7");
  struct Case {
    int index;
    const char* text;
  };
  // Index 0 is 128 points, 44100 / 128 = 344.5 shown as "345"; index 11 is 262144 points, 0.168
  // shown as "0.17"; index 5 is 4096 points, 10.77 shown as "11". The number of decimals shrinks
  // as the width grows.
  for (Case c : {Case{0, "345"}, Case{11, "0.17"}, Case{5, "11"}}) {
    dialog.fftSizeList()->setCurrentIndex(c.index);
    EXPECT_EQ(dialog.resolutionText(), c.text);
  }
  // Zero padding does not change the bin width shown.
  dialog.zeroPaddingList()->setCurrentIndex(3);
  // Index 5, 4096 points, is still selected, so the text stays "11" whatever padding factor is
  // chosen.
  EXPECT_EQ(dialog.resolutionText(), "11");
}

TEST(SpectrumAnalysisOptions, BetaIsEditableOnlyForKaiser) {
  check::GuiApp();
  CSpectrumAnalysisOptions dialog(48000.0f);
  // Indexed by window list position: only position 3, Kaiser, enables beta, and visiting 1 again
  // after 3 checks that the field is disabled again and not just at the start.
  const bool expected[] = {false, false, false, true};
  for (int i : {0, 1, 2, 3, 1, 3}) {
    dialog.windowList()->setCurrentIndex(i);
    EXPECT_EQ(dialog.betaEdit()->isEnabled(), expected[i]) << i;
  }
}

TEST(SpectrumAnalysisOptions, RejectsBetaOutsideZeroToTwenty) {
  check::GuiApp();
  check::RecordingInteraction ui;
  struct Case {
    const char* text;
    bool accepted;
    float beta;
    const char* message;
  };
  // Both ends, 0 and 20, are inside the range, surrounding blanks are trimmed, and text that is no
  // number gets its own message.
  const Case cases[] = {
      {"25", false, 0, "Please enter a number between 0 and 20."},
      {"-0.5", false, 0, "Please enter a number between 0 and 20."},
      {"x", false, 0, "Please enter a number."},
      {"20", true, 20.0f, ""},
      {"0", true, 0.0f, ""},
      {" 12.5 ", true, 12.5f, ""},
  };
  // Each case builds a fresh dialog and clears the recorded messages, so a rejected value or an
  // earlier message cannot carry into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ui.clear();
    CSpectrumAnalysisOptions dialog(44100.0f, nullptr, &ui);
    dialog.show();
    // Index 9 is 128 * 2^9 = 65536 points; overlap index 3 gives a hop of 65536 / 16 = 4096;
    // window index 3 is Kaiser, so beta is read; padding index 2 gives a factor of 4, index 1
    // being 2x.
    dialog.fftSizeList()->setCurrentIndex(9);
    dialog.overlapList()->setCurrentIndex(3);
    dialog.windowList()->setCurrentIndex(3);
    dialog.zeroPaddingList()->setCurrentIndex(2);
    dialog.betaEdit()->setText(c.text);
    // TryAccept returns its verdict and on success also accepts and hides the dialog; on failure
    // the dialog stays shown after exactly one message.
    EXPECT_EQ(dialog.TryAccept(), c.accepted);
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(dialog.isVisible(), !c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(ui.messages.empty());
      const SpectrumAnalysisOptions& o = dialog.options();
      EXPECT_FLOAT_EQ(o.kaiserBeta, c.beta);
      EXPECT_EQ(o.fftSize(), 65536);
      EXPECT_EQ(o.hop(), 4096);
      EXPECT_EQ(o.windowType, kWindowKaiser);
      EXPECT_EQ(o.padding(), 4);
    } else {
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_EQ(ui.messages[0].text, c.message);
      EXPECT_FLOAT_EQ(dialog.options().kaiserBeta, 9.0f);  // nothing taken over
    }
  }
}

// A stereo file: a 1 kHz sine of amplitude 0.5 on the left (exactly on a bin
// of a 4096-point transform at 48000 Hz would need 1000 = k * 11.72; we take
// bin 85, 996.09375 Hz), silence-level noise-free zero on the right.
std::string WriteSineFile(const std::string& dir, int frames, float amplitude, double frequency) {
  Waveform w(frames, 48000.0f);
  for (int i = 0; i < frames; ++i) {
    // Sample i is amplitude * sin(2π f i / 48000); written as float samples, so the values are not
    // quantized to integers.
    w.left()[i] = float(amplitude * std::sin(2 * M_PI * frequency * i / 48000.0));
    w.right()[i] = 0.0f;
  }
  // The name is fixed, so a second call into the same folder overwrites the first file.
  const std::string path = dir + "/sine.wav";
  EXPECT_TRUE(WriteWavFile(path, w, kFormatFloat));
  return path;
}

TEST(AnalyzeWavSpectrum, OpensTheAveragedSpectrumOfTheFileInAGraphWindow) {
  check::GuiApp();
  check::RecordingInteraction ui;
  // 85 * 48000 / 4096 = 996.09375 Hz puts the tone exactly on bin 85, so with no window the energy
  // stays in one bin and the level check below can be tight.
  const double f = 85 * 48000.0 / 4096;
  const std::string path = WriteSineFile(check::tempDir("graphwin_wav"), 48000, 0.5f, f);
  ui.fileAnswers.push_back(path);
  float askedRate = 0;
  GlobalOptions options;
  options.fullFrequencies = 0;
  // The callback receives the file's sample rate and returns the analysis choices; an empty
  // optional cancels.
  const WavSpectrumOutcome out = AnalyzeWavSpectrum(nullptr, ui, options, [&](float rate) {
    askedRate = rate;
    SpectrumAnalysisOptions o;
    o.sampleRate = rate;
    o.fftSizeIndex = 5;  // 4096
    o.windowType = kWindowNone;
    o.zeroPaddingIndex = 1;  // 2x
    return std::optional<SpectrumAnalysisOptions>(o);
  });
  EXPECT_EQ(askedRate, 48000.0f);
  ASSERT_TRUE(out.path.has_value());
  EXPECT_EQ(*out.path, path);
  ASSERT_NE(out.window, nullptr);
  QPointer<CSpectrumWindow> w = out.window;
  ASSERT_EQ(ui.fileRequests.size(), 1u);
  EXPECT_EQ(ui.fileRequests[0].filters[0].patterns, "*.wav");
  ASSERT_FALSE(ui.progress.empty());
  EXPECT_EQ(ui.progress[0]->statuses.front(), "Spectrum analysis...");
  EXPECT_TRUE(ui.progress[0]->closed);
  EXPECT_TRUE(ui.messages.empty());

  const SpectrumData& s = *w->graph().spectrum;
  EXPECT_EQ(s.channels, 2);
  // 4096 points padded 2x give an 8192-point transform, so bin 85 of the unpadded transform
  // becomes bin 170.
  EXPECT_EQ(s.fftSize, 8192);
  // The sine on bin 85 of 4096 points is bin 170 of the padded transform: 0.5 is -6.02 dB.
  EXPECT_NEAR(s.spectra[0][170], 20 * std::log10(0.5), 0.01);
  // The right channel is exact zeros, so its level lies far below -300 dB.
  EXPECT_LT(s.spectra[1][170], -300.0f);
  const SpectrumPlot& p = w->plot();
  EXPECT_EQ(p.zeroPadFactor, 2);
  // With fullFrequencies at 0 the frequency view ends at 21500 Hz; the level view starts at -150
  // dB.
  EXPECT_DOUBLE_EQ(p.level.viewBottom, -150);
  EXPECT_DOUBLE_EQ(p.freq.viewHigh, 21500);
  EXPECT_EQ(p.labels[0], "Left channel");
  EXPECT_EQ(p.labels[1], "Right channel");
  EXPECT_TRUE(w->isVisible());
  // The window has no parent here, so the test deletes it itself; QPointer would hold null had it
  // already been destroyed.
  delete w.data();
}

TEST(AnalyzeWavSpectrum, ReportsUnreadableAndTooShortFilesAndStopsOnCancel) {
  check::GuiApp();
  check::RecordingInteraction ui;
  const std::string dir = check::tempDir("graphwin_wav_bad");
  // Default options apart from the rate; by the short-file case below, their size is 16384 points.
  auto ask = [](float rate) {
    SpectrumAnalysisOptions o;
    o.sampleRate = rate;
    return std::optional<SpectrumAnalysisOptions>(o);
  };
  // Cancel in the file dialog: nothing else happens.
  ui.fileAnswers.push_back(std::nullopt);
  auto out = AnalyzeWavSpectrum(nullptr, ui, GlobalOptions{}, ask);
  EXPECT_FALSE(out.path.has_value());
  EXPECT_EQ(out.window, nullptr);
  EXPECT_TRUE(ui.messages.empty());

  // A file that is not there.
  ui.fileAnswers.push_back(dir + "/missing.wav");
  // The cancelled case left no message, so without clearing the count is exactly 1.
  out = AnalyzeWavSpectrum(nullptr, ui, GlobalOptions{}, ask);
  EXPECT_EQ(out.window, nullptr);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Cannot load WAV file!");
  EXPECT_EQ(ui.messages[0].text, FileErrorText(kWavCannotOpen.english, dir + "/missing.wav"));

  // Shorter than one 16384-point segment: told, no window.
  ui.clear();
  // 1000 frames are fewer than one 16384-point segment.
  ui.fileAnswers.push_back(WriteSineFile(dir, 1000, 0.5f, 1000));
  out = AnalyzeWavSpectrum(nullptr, ui, GlobalOptions{}, ask);
  EXPECT_EQ(out.window, nullptr);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("too short"), std::string::npos);

  // Cancel in the options dialog.
  ui.clear();
  // The 1000-frame file from the case above is reused; cancelling the options gives no message and
  // never opens a progress dialog.
  ui.fileAnswers.push_back(dir + "/sine.wav");
  out = AnalyzeWavSpectrum(nullptr, ui, GlobalOptions{}, [](float) { return std::optional<SpectrumAnalysisOptions>(); });
  EXPECT_EQ(out.window, nullptr);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(ui.progress.empty());
}

}  // namespace
}  // namespace tsaa
