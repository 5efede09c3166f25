// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/audio/level_meter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "app/audio/abstract_device.h"
#include "app/audio/device_manager.h"
#include "app/windows/audio/level_dialogs.h"
#include "app/windows/audio/level_display.h"
#include "app/base/global_options.h"
#include "app/graphs/spectrum_plot.h"
#include "app/windows/graphs/spectrum_window.h"
#include "app/run/calibration.h"
#include "app/run/library_binding.h"
#include "app/run/run_controller.h"
#include "app/run/run_tests.h"
#include "app/run/test_calibrat.h"
#include "app/windows/run/progress_window.h"
#include "gui/gui_app.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

// The colour of segment i of a meter painted at (0, 0) .. 16 in `image`.
QRgb SegmentPixel(const QImage& image, const CLevelMeter& m, int i) {
  // Each segment is 3 pixels tall, and the sample is taken 4 pixels above the bottom edge, so
  // segment 0 is read at y = height - 4 and segment 59 at y = height - 181; x = 8 is the middle of
  // the 16-pixel-wide meter.
  const int bottom = m.height();
  return image.pixel(8, bottom - 3 * i - 4) & 0xFFFFFF;
}

// Reads `ref` with red in the low byte and blue in the high byte, so Rgb(0x0000F5) becomes
// qRgb(0xF5, 0, 0); the mask drops alpha so the result compares equal to a masked QImage pixel.
QRgb Rgb(unsigned ref) { return qRgb(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF) & 0xFFFFFF; }

QImage PaintMeter(CLevelMeter& m) {
  // RGB32 with a white fill makes any pixel the meter leaves unpainted stand out against the black
  // inside and the segment colours.
  QImage image(16, m.height(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter g(&image);
  m.Paint(g, 0, 0, 16);
  return image;
}

TEST(LevelMeter, ADropFromZeroToMinusSixtyShowsMinusThirtyFirst) {
  check::GuiApp();
  // 60 segments over the 30 dB from -30 to 0 give the 0.5 dB step checked next.
  CLevelMeter m(60, -30.0f);
  EXPECT_FLOAT_EQ(m.step(), 0.5f);
  m.Update(0.0f);
  EXPECT_EQ(m.LitSegments(m.level()), 60);
  // The first fall stops at -30 rather than -60; only the second update at -60 reaches -60, as the
  // last assertion shows.
  m.Update(-60.0f);
  EXPECT_FLOAT_EQ(m.level(), -30.0f);
  EXPECT_FLOAT_EQ(m.peak(), 0.0f);  // the level before the fall is held
  const QImage image = PaintMeter(m);
  EXPECT_EQ(SegmentPixel(image, m, 0), Rgb(0x00FF00));   // -30 dB: segment 0 lit
  EXPECT_EQ(SegmentPixel(image, m, 1), Rgb(0x004B00));   // the rest unlit
  EXPECT_EQ(SegmentPixel(image, m, 58), Rgb(0x004646));
  EXPECT_EQ(SegmentPixel(image, m, 59), Rgb(0x0000F5));  // the held peak, red
  // The top edge at (8, 0) and the left edge at (0, 8) must share one shade, and one pixel further
  // in the meter is black.
  EXPECT_EQ(image.pixel(8, 0) & 0xFFFFFF, image.pixel(0, 8) & 0xFFFFFF);  // sunken frame, same shadow
  EXPECT_EQ(image.pixel(8, 1) & 0xFFFFFF, 0u);                            // black inside
  m.Update(-60.0f);
  EXPECT_FLOAT_EQ(m.level(), -60.0f);
}

TEST(LevelMeter, NoSignalShowsAnEmptyMeterWithoutAPeak) {
  check::GuiApp();
  CLevelMeter m(60, -30.0f);
  m.Update(-1.0f);
  m.Update(-5.0f);
  EXPECT_TRUE(m.peakHeld());
  // -8888 stands for no signal: it clears a held peak at once, lights nothing, and PeakSegment
  // reports -1.
  m.Update(-8888.0f);
  EXPECT_FALSE(m.peakHeld());
  EXPECT_EQ(m.LitSegments(m.level()), 0);
  EXPECT_EQ(m.PeakSegment(), -1);
  const QImage image = PaintMeter(m);
  // With nothing lit and no peak, every segment must show its own unlit colour.
  for (int i = 0; i < 60; ++i) EXPECT_EQ(SegmentPixel(image, m, i), Rgb(m.SegmentColour(i, false))) << i;
}

TEST(LevelMeter, PeakIsHeldForTwoUpdatesAfterTheFall) {
  CLevelMeter m(60, -30.0f);
  struct Step {
    float in;
    float level;
    float peak;  // -8888: none
  };
  // Traced: -2 sets no peak; the fall to -10 holds -2 for two updates; the third update at -10
  // drops it; the rise to -4 holds nothing; the fall to -6 holds -4.
  const Step steps[] = {
      {-2, -2, -8888}, {-10, -10, -2}, {-10, -10, -2}, {-10, -10, -8888}, {-4, -4, -8888}, {-6, -6, -4},
  };
  for (const Step& s : steps) {
    m.Update(s.in);
    EXPECT_FLOAT_EQ(m.level(), s.level);
    EXPECT_FLOAT_EQ(m.peak(), s.peak);
  }
}

TEST(LevelMeter, SegmentColoursTurnYellowAndRedNearFullScale) {
  CLevelMeter m(60, -30.0f);
  struct Case {
    int segment;  // level -30 + 0.5 i
    unsigned lit, unlit;
  };
  // Segments 0 to 57 share the green pair, 58 (-1 dB) takes the yellow pair and 59 (-0.5 dB) the
  // red pair; lit and unlit are compared as the raw values SegmentColour returns.
  const Case cases[] = {{0, 0x00FF00, 0x004B00},  {57, 0x00FF00, 0x004B00}, {58, 0x00F0F0, 0x004646},
                        {59, 0x0000F5, 0x000064}};
  for (const Case& c : cases) {
    EXPECT_EQ(m.SegmentColour(c.segment, true), c.lit) << c.segment;
    EXPECT_EQ(m.SegmentColour(c.segment, false), c.unlit) << c.segment;
  }
  // The counts match floor((level + 30) / 0.5) + 1 clamped to 0..60: -1 gives 58 + 1 = 59, -29.9
  // gives 0 + 1 = 1, -31 gives none.
  EXPECT_EQ(m.LitSegments(-1.0f), 59);
  EXPECT_EQ(m.LitSegments(-29.9f), 1);
  EXPECT_EQ(m.LitSegments(-31.0f), 0);
}

// Builds a reading whose texts are formatted the way the tests expect the dialog to echo them,
// e.g. -1.0f becomes "-1.0" and 1.0f "+1.0".
CalibrationReading Reading(float left, float right, bool ok, int leakLeft, int distortionRight) {
  CalibrationReading r;
  r.leftLevel = left;
  r.rightLevel = right;
  r.leftText = QString::asprintf("%+1.1f", double(left)).toStdString();
  r.rightText = QString::asprintf("%+1.1f", double(right)).toStdString();
  r.levelsOk = ok;
  r.leakLeft = leakLeft;
  r.distortionRight = distortionRight;
  r.summaryText = ok ? "Levels are OK." : "Recording level is too low.";
  // Two channels at 44100 Hz, so the spectrum window can be opened from this reading.
  r.spectra = SpectrumData(2, 4096, 44100.0f);
  return r;
}

TEST(LevelDialog, ShowsTheReadingInMetersLampsAndTexts) {
  check::GuiApp();
  int closedWith = 0;
  // QPointer lets the test see the dialog being deleted after it closes itself; the lambda records
  // which button closed it.
  QPointer<CStatCalDlg> d = new CStatCalDlg(nullptr, [&](int b) { closedWith = b; });
  EXPECT_EQ(d->windowTitle(), "Adjusting levels");
  EXPECT_EQ(d->startButton()->text(), "Start test");
  EXPECT_EQ(d->cancelButton()->text(), "Cancel");
  // -500 is the level the dialog holds before any reading arrives.
  EXPECT_FLOAT_EQ(d->leftLevel, -500.0f);
  EXPECT_EQ(d->summaryEdit()->toPlainText(), "HINT: Adjust your recording/playback levels");
  d->show();
  struct Case {
    CalibrationReading r;
    unsigned summaryLamp, leakLamp, distortionLamp;
  };
  // A good reading lights the summary lamp green and leaves leak and distortion dark; a bad one
  // turns all three red.
  const Case cases[] = {{Reading(-1.0f, -1.2f, true, 0, 0), 0x00FF00, 0x000060, 0x000060},
                        {Reading(-12.0f, -1.2f, false, 1, 1), 0x0000FF, 0x0000FF, 0x0000FF}};
  for (const Case& c : cases) {
    d->ShowReading(c.r);
    EXPECT_EQ(d->leftEdit()->text().toStdString(), c.r.leftText);
    EXPECT_EQ(d->rightEdit()->text().toStdString(), c.r.rightText);
    EXPECT_EQ(d->summaryEdit()->toPlainText().toStdString(), c.r.summaryText);
    QImage shot(d->size(), QImage::Format_RGB32);
    d->render(&shot);
    auto at = [&](int x, int y) { return shot.pixel(x, y) & 0xFFFFFF; };
    // Fixed pixel positions inside the rendered dialog pick out the three lamps; (199, 62) keeps
    // its dark colour in both cases.
    EXPECT_EQ(at(178, 192), Rgb(c.summaryLamp));
    EXPECT_EQ(at(157, 62), Rgb(c.leakLamp));
    EXPECT_EQ(at(199, 62), Rgb(0x000060));
    EXPECT_EQ(at(199, 127), Rgb(c.distortionLamp));
    EXPECT_FLOAT_EQ(d->leftMeter().level(), c.r.leftLevel);
  }
  // The left meter fell from -1 to -12: at -12 now, its peak -1 held.
  EXPECT_FLOAT_EQ(d->leftMeter().peak(), -1.0f);
  // Start reports button 1; the dialog is deleted through deleteLater, so the deferred deletes
  // must be delivered before the QPointer reads null.
  d->startButton()->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(closedWith, 1);
  EXPECT_TRUE(d.isNull());
}

TEST(LevelDialog, CancelOrClosingReportsTheSecondButtonOnce) {
  check::GuiApp();
  // Round 0 presses Cancel, round 1 closes the window; both must report button 2 exactly once and
  // delete the dialog.
  for (int how = 0; how < 2; ++how) {
    std::vector<int> calls;
    QPointer<CStatCalDlg> d = new CStatCalDlg(nullptr, [&](int b) { calls.push_back(b); });
    d->show();
    if (how == 0)
      d->cancelButton()->click();
    else
      d->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(calls, std::vector<int>{2});
    EXPECT_TRUE(d.isNull());
  }
  int doneCalls = 0;
  // The playback-only window takes a callback with no argument, fired once by Done before the
  // window deletes itself.
  QPointer<CStatCalExt> ext = new CStatCalExt(nullptr, [&] { ++doneCalls; });
  EXPECT_EQ(ext->doneButton()->text(), "Done");
  ext->show();
  ext->doneButton()->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(doneCalls, 1);
  EXPECT_TRUE(ext.isNull());
}

TEST(LevelDisplay, OpensTheLiveSpectrumOnceAndClosesEverythingAtTheEnd) {
  check::GuiApp();
  GlobalOptions options;
  GuiLevelDisplay display(nullptr, options);
  int button = 0;
  display.OpenLevelDialog([&](int b) { button = b; });
  ASSERT_NE(display.levelDialog(), nullptr);
  CalibrationReading r = Reading(-1, -1, true, 0, 0);
  // A flat -90 dB spectrum on channel 0 gives a known value to compare against once the data is
  // replaced.
  r.spectra.spectra[0].assign(size_t(r.spectra.bins), -90.0f);
  display.ShowLevels(r);
  // The first call creates the window with this title, 500 pixels wide, a -140..0 dB view that may
  // scroll down to -200, frequencies up to 21500 Hz, and places it at or beyond the dialog's right
  // edge.
  display.ShowCalibrationSpectrum(r.spectra, "Spectrum of the calibration signal");
  QPointer<CSpectrumWindow> w = display.spectrumWindow();
  ASSERT_FALSE(w.isNull());
  EXPECT_EQ(w->windowTitle(), "Spectrum of the calibration signal");
  EXPECT_EQ(w->width(), 500);
  EXPECT_DOUBLE_EQ(w->plot().level.viewBottom, -140);
  EXPECT_DOUBLE_EQ(w->plot().level.viewTop, 0);
  EXPECT_DOUBLE_EQ(w->plot().level.minBottom, -200);
  EXPECT_DOUBLE_EQ(w->plot().freq.viewHigh, 21500);
  EXPECT_GE(w->x(), display.levelDialog()->frameGeometry().right());
  // Later blocks only replace the data.
  r.spectra.spectra[0].assign(size_t(r.spectra.bins), -50.0f);
  // The window already exists, so this title is not applied; only the spectrum changes to -50 dB.
  display.ShowCalibrationSpectrum(r.spectra, "ignored");
  EXPECT_EQ(display.spectrumWindow(), w.data());
  EXPECT_FLOAT_EQ(w->graph().spectrum->spectra[0][10], -50.0f);

  // The adjustment ends (short recording): both windows go, no button reported.
  QPointer<CStatCalDlg> d = display.levelDialog();
  // Ending the adjustment closes the dialog without invoking its callback, so `button` stays 0.
  display.EndAdjustment();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
  EXPECT_TRUE(d.isNull());
  EXPECT_EQ(button, 0);

  // Playback only: the waiting window, closed by the program without "Done".
  bool done = false;
  display.OpenPlaybackLevelWindow([&] { done = true; });
  QPointer<CStatCalExt> ext = display.playbackWindow();
  ASSERT_FALSE(ext.isNull());
  // Closing from the program side must not run the Done callback.
  display.ClosePlaybackLevelWindow();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(ext.isNull());
  EXPECT_FALSE(done);
}

TEST(LevelDisplay, PlaybackOnlyWindowIsNotHiddenByTheProgressWindow) {
  check::GuiApp();
  QWidget main;
  main.setGeometry(100, 100, 800, 600);
  main.show();
  ui::ProgressWindowDisplay progress(&main);
  progress.setStatus("Playing calibration signal...");
  GlobalOptions options;
  GuiLevelDisplay display(&main, options);
  display.OpenPlaybackLevelWindow([] {});
  ASSERT_TRUE(display.playbackWindow());
  ASSERT_TRUE(ui::OpenProgressWindow());
  const QRect waiting = display.playbackWindow()->frameGeometry();
  const QRect bar = ui::OpenProgressWindow()->frameGeometry();
  // The waiting window must sit clear of the progress window and still be centred within the main
  // window's frame.
  EXPECT_FALSE(waiting.intersects(bar)) << waiting.y() << " vs " << bar.y() << "+" << bar.height();
  EXPECT_TRUE(main.frameGeometry().contains(waiting.center()));
  display.ClosePlaybackLevelWindow();
}

// A sound card whose recording is what it played (or, for a recording-only
// run, what another machine plays), starting `offset` samples in.
class LoopCard : public CAbstractDevice {
 public:
  LoopCard() : CAbstractDevice(nullptr) {}
  // Play stores the played waveform here, and every later recording is cut from it.
  std::vector<float> left, right;  // the source of every recording
  int offset = 0;
  int plays = 0;
  int frames = 0;
  bool outputOpen = false, inputOpen = false;

  void Feed(const Waveform& w) {
    left.assign(w.left(), w.left() + w.count());
    right.assign(w.right(), w.right() + w.count());
  }
  int GetOutputCount() override { return 1; }
  int GetOutputInfo(int index, DeviceInfo& entry) override { return Info(index, entry); }
  // The assignment yields true, which returns as 1.
  int OpenOutput(const WaveFormatEx&, const WaveFormatExtensible&, int, int) override { return outputOpen = true; }
  int CloseOutput() override {
    outputOpen = false;
    return 1;
  }
  int Play(const Waveform& w, const StreamFormat&) override {
    Feed(w);
    ++plays;
    return 1;
  }
  int StopPlayback() override { return 1; }
  int ReleasePlayback() override { return 1; }
  int GetInputCount() override { return 1; }
  int GetInputInfo(int index, DeviceInfo& entry) override { return Info(index, entry); }
  // The stream format is kept so GetRecording can build its waveform at the requested sample rate.
  int OpenInput(const WaveFormatEx&, const WaveFormatExtensible&, int, int, const StreamFormat& f) override {
    inputFormat = f;
    return inputOpen = true;
  }
  int CloseInput() override {
    inputOpen = false;
    return 1;
  }
  int StartRecording(int n) override {
    frames = n;
    return 1;
  }
  int StopRecording() override { return 1; }
  // Returns `frames` samples taken from the stored source starting at `offset`; positions beyond
  // its end come out as silence.
  std::unique_ptr<Waveform> GetRecording() override {
    auto w = std::make_unique<Waveform>(frames, float(inputFormat.sampleRate));
    for (int i = 0; i < frames; ++i) {
      const size_t j = size_t(i + offset);
      w->left()[i] = j < left.size() ? left[j] : 0.0f;
      w->right()[i] = j < right.size() ? right[j] : 0.0f;
    }
    return w;
  }

 private:
  // Only index 0 exists; other indices return 0 so device enumeration stops after one entry.
  int Info(int index, DeviceInfo& entry) {
    if (index != 0) return 0;
    FillDeviceInfo(entry, "[Loop] ", "card");
    entry.device = this;
    return 1;
  }
};

// Members are built in declaration order, and `run` and `controller` keep references to the
// members above them, so those must stay declared first.
struct CalibrationRig {
  check::RecordingInteraction ui;
  GlobalOptions options;
  TestLibrary library;  // the calibration needs no export of the library
  AudioDeviceManager manager{nullptr};
  LoopCard* card = nullptr;
  RunTests run{library, ui, options};
  RunController controller{run, manager, ui};
  GuiLevelDisplay display{nullptr, options};
  CalibrationRig() {
    auto c = std::make_unique<LoopCard>();
    // A raw pointer is kept for the test while the manager takes ownership of the card.
    card = c.get();
    std::vector<std::unique_ptr<CAbstractDevice>> kinds;
    kinds.push_back(std::move(c));
    manager.BuildDeviceLists(std::move(kinds));
    controller.setLevelDisplay(&display);
  }
  // One block through the level dialog: the completion events of the mode.
  void Block(int mode) {
    // In loopback the playback completion has to arrive before the recording completion; the other
    // modes only record.
    if (mode == kModeLoopback) controller.OnPlaybackFinished();
    EXPECT_EQ(controller.OnRecordingFinished(), RecordingOutcome::Calibration);
    // Flushes the deferred deletes so a window closed during the block reads null in its QPointer.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

TEST(CalibrationLoop, LoopbackAndRecordingOnlyRunUntilTheLevelDialogCloses) {
  check::GuiApp();
  struct Case {
    int mode;
    bool start;  // "Start test", else "Cancel"
  };
  for (Case c : {Case{kModeLoopback, true}, Case{kModeLoopback, false}, Case{kModeRecordingOnly, true}}) {
    // Labels the case: loopback with Start, loopback with Cancel, then recording-only with Start.
    SCOPED_TRACE(c.mode * 10 + c.start);
    CalibrationRig rig;
    if (c.mode == kModeRecordingOnly) {
      // The other machine plays the tenfold signal; the recording starts a quarter into one.
      rig.card->Feed(MakeCalibrationWaveform(44100.0f, 16, 1000.0f, true));
      rig.card->offset = 5000;
    }
    rig.controller.Start({0}, std::nullopt, c.mode);
    // No dialog exists before the first block, so the level display opens only once a reading is
    // ready.
    EXPECT_EQ(rig.display.levelDialog(), nullptr);
    rig.Block(c.mode);
    QPointer<CStatCalDlg> dialog = rig.display.levelDialog();
    QPointer<CSpectrumWindow> spectrum = rig.display.spectrumWindow();
    ASSERT_FALSE(dialog.isNull());
    ASSERT_FALSE(spectrum.isNull());
    // The -1 dB tones come back unchanged: levels good, the lamp green.
    EXPECT_EQ(dialog->leftEdit()->text(), "-1.0");
    EXPECT_EQ(dialog->rightEdit()->text(), "-1.0");
    EXPECT_EQ(dialog->levelsOk, 1);
    EXPECT_NEAR(dialog->leftMeter().level(), -1.0f, 0.05f);
    EXPECT_EQ(spectrum->graph().spectrum->fftSize, 4096);
    // The loop goes on while the dialog is open, in the same windows.
    rig.Block(c.mode);
    EXPECT_EQ(rig.display.levelDialog(), dialog.data());
    EXPECT_EQ(rig.display.spectrumWindow(), spectrum.data());
    // Two blocks through the open dialog count as two passes, with the controller still running.
    EXPECT_EQ(rig.controller.calibration().passes(), 2);
    EXPECT_TRUE(rig.controller.Active());
    (c.start ? dialog->startButton() : dialog->cancelButton())->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    // The next block ends the adjustment: the spectrum closes, the devices too.
    rig.Block(c.mode);
    EXPECT_TRUE(spectrum.isNull());
    EXPECT_EQ(rig.controller.calibrationTest().done, 1);
    EXPECT_EQ(rig.controller.calibrationCancelled(), !c.start);
    EXPECT_FALSE(rig.controller.Active());
    EXPECT_FALSE(rig.card->inputOpen);
    EXPECT_FALSE(rig.card->outputOpen);
  }
}

TEST(CalibrationLoop, PlaybackOnlyRepeatsTheSignalUntilDone) {
  check::GuiApp();
  CalibrationRig rig;
  rig.controller.Start({0}, std::nullopt, kModePlaybackOnly);
  QPointer<CStatCalExt> window = rig.display.playbackWindow();
  ASSERT_FALSE(window.isNull());
  // Starting plays the tenfold calibration signal once, and each playback completion while the
  // window is open plays it again.
  EXPECT_EQ(rig.card->plays, 1);
  EXPECT_EQ(rig.card->left.size(), size_t(10 * CalibrationLength(44100.0f)));  // the tenfold signal
  rig.controller.OnPlaybackFinished();
  rig.controller.OnPlaybackFinished();
  EXPECT_EQ(rig.card->plays, 3);
  EXPECT_TRUE(rig.controller.levelWindowOpen());
  window->doneButton()->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_FALSE(rig.controller.levelWindowOpen());
  // After Done, a completion neither replays nor leaves the run active, and the output is closed.
  rig.controller.OnPlaybackFinished();
  EXPECT_EQ(rig.card->plays, 3);
  EXPECT_FALSE(rig.controller.Active());
  EXPECT_FALSE(rig.card->outputOpen);
}

}  // namespace
}  // namespace tsaa
