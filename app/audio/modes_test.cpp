// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/audio/modes_test.h"

#include <algorithm>

#include "app/audio/device_manager.h"
#include "app/audio/device_texts.h"
#include "app/base/progress_reporter.h"
#include "app/base/user_interaction.h"

namespace tsaa {

namespace {

// Runs one device operation; false when the device refused it.
template <class Op>
bool Try(Op op) {
  // Only DeviceError is taken as a refusal; any other exception passes on to the caller.
  try {
    op();
    return true;
  } catch (const DeviceError&) {
    return false;
  }
}

void SetBothFormats(AudioDeviceManager& m, int32_t rate, int32_t code, int32_t outDevice, int32_t inDevice) {
  // Bytes per sample from the format code: 33 gives 4, others code / 8, so 8, 16, 24 and 32 give
  // 1, 2, 3 and 4. Both directions get the same rate, format and 2 channels.
  const int32_t bytes = code == 33 ? 4 : code / 8;
  m.output = StreamFormat{rate, code, 2, bytes, outDevice};
  m.input = StreamFormat{rate, code, 2, bytes, inDevice};
}

}  // namespace

const char* ModeVerdictText(int32_t code) {
  switch (code) {
    case kModePlayback: return "P";
    case kModeRecording: return "R";
    case kModeSeparate: return "P,R";
    case kModeDuplex: return "D";
    case kModeResampled: return "D~";
    default: return "-";
  }
}

ModeCheck CheckMode(AudioDeviceManager& manager, UserInteraction& ui, int kind) {
  ProgressReporter progress(ui);
  progress.Open();
  progress.SetText(ui.words(said::kTestingOneMode));
  progress.SetPercent(10);
  std::string failure;
  // Keeps the worded text of the first DeviceError only. The && chains below stop at the first
  // failure, so no later step runs.
  auto attempt = [&](auto op) {
    try {
      op();
      return true;
    } catch (const DeviceError& e) {
      if (failure.empty()) failure = Worded(e.fault(), ui);
      return false;
    }
  };
  bool ok = false;
  if (kind == kCheckPlayback) {
    ok = attempt([&] { manager.OpenOutput(); }) && attempt([&] { manager.CloseOutput(); });
  } else if (kind == kCheckRecording) {
    ok = attempt([&] { manager.OpenInput(); }) && attempt([&] { manager.CloseInput(); });
  } else {
    // The output is opened and closed while the input is held open. The input is closed whenever
    // it opened, even after an output failure, and a failed close also fails the check.
    const bool inputOpen = attempt([&] { manager.OpenInput(); });
    progress.SetPercent(50);
    ok = inputOpen && attempt([&] { manager.OpenOutput(); }) && attempt([&] { manager.CloseOutput(); });
    progress.SetPercent(90);
    if (inputOpen && !attempt([&] { manager.CloseInput(); })) ok = false;
  }
  progress.Close();
  if (ok) failure.clear();
  return {ok, failure};
}

ModesTable RunModesTest(AudioDeviceManager& manager, UserInteraction& ui, bool test192k) {
  const int32_t outDevice = manager.output.deviceIndex;
  const int32_t inDevice = manager.input.deviceIndex;
  ProgressReporter progress(ui);
  progress.Open();
  progress.SetText(ui.words(said::kTestingModes));
  progress.SetPercent(5);
  // A sound server's rate does not follow an open: asked once, it holds for every cell.
  const int serverRates[2] = {manager.ServerRate(false), manager.ServerRate(true)};
  ModesTable table;
  // Cells start at 1, meaning "not failed yet"; a failed open sets a cell to 0 before its verdict
  // is chosen.
  table.cells.fill(1);
  const int rates = test192k ? 4 : 3;
  // Row 3 (192000 Hz) is marked kModeNone, and the loop below never reaches it when `rates` is 3.
  if (!test192k)
    for (int f = 0; f < 5; ++f) table.cells[size_t(3 * 5 + f)] = kModeNone;

  for (int r = 0; r < rates; ++r) {
    for (int f = 0; f < 5; ++f) {
      // Rate-major: r = 1 (48000), f = 2 (24-bit) is cell 7.
      int32_t& cell = table.cells[size_t(r * 5 + f)];
      SetBothFormats(manager, kModeRates[r], kModeFormats[f], outDevice, inDevice);
      const bool inputOpen = Try([&] { manager.OpenInput(); });
      if (!inputOpen) cell = 0;
      if (cell != 0 && !Try([&] {
            manager.OpenOutput();
            manager.CloseOutput();
          }))
        cell = 0;
      if (inputOpen) Try([&] { manager.CloseInput(); });
      // E.g. r = 0, f = 0 gives 10 %; r = 3, f = 4 gives 90 %.
      progress.SetPercent((f + 4 * r + 2) * 5);
      if (cell != 0) {
        // A server rate that is known (> 0) and differs from the tested one marks resampling; e.g.
        // a server at 48000 makes the 44100 row "D~".
        const bool converted = (serverRates[0] > 0 && serverRates[0] != kModeRates[r]) ||
                               (serverRates[1] > 0 && serverRates[1] != kModeRates[r]);
        cell = converted ? kModeResampled : kModeDuplex;
        continue;
      }
      // Starts at P,R (3). If the output fails, the cell becomes R (2). If the input then fails, 2
      // is subtracted: 3 gives P (1) and 2 gives none (0).
      cell = kModeSeparate;
      if (!Try([&] {
            manager.OpenOutput();
            manager.CloseOutput();
          }))
        cell = kModeRecording;
      if (!Try([&] {
            manager.OpenInput();
            manager.CloseInput();
          }))
        cell -= kModeRecording;
    }
  }
  progress.SetPercent(100);
  progress.Close();
  return table;
}

// Three CheckMode runs, each with its own progress window; their failure texts are dropped.
PingResult Ping(AudioDeviceManager& manager, UserInteraction& ui) {
  PingResult r;
  r.playback = CheckMode(manager, ui, kCheckPlayback).works;
  r.recording = CheckMode(manager, ui, kCheckRecording).works;
  r.duplex = CheckMode(manager, ui, kCheckDuplex).works;
  return r;
}

std::string PingText(const PingResult& result, const UserInteraction* ui) {
  // Without `ui` the label's English text is used.
  auto say = [ui](const SaidText& t) { return ui ? ui->words(t) : std::string(t.english); };
  // Each answer starts in the 15th column, or one space after a longer label.
  auto line = [&](const SaidText& label, bool ok) {
    std::string text = say(label);
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx). E.g.
    // "Playback:" has 9, so 5 spaces follow and the answer starts in column 15.
    const size_t letters = size_t(std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // UTF-8 lead bytes
    }));
    text.append(letters < 14 ? 14 - letters : 1, ' ');
    return text + say(ok ? said::kPingOk : said::kPingFailed);
  };
  return line(said::kPingPlayback, result.playback) + "\n" + line(said::kPingRecording, result.recording) + "\n" +
         line(said::kPingDuplex, result.duplex);
}

}  // namespace tsaa
