// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a run or an analysis found worth telling the user, kept in the order it
// was found. The core only records them; the session and tsaa-cli say them
// (app/run/run_words.h).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/base/said_texts.h"
#include "app/run/recording_integrity.h"

namespace tsaa {

enum class RunNoticeKind {
  OptionsRefused,      // `reason`: why the options cannot serve the rate
  SignalChunkDamaged,  // the file's description chunk is unreadable
  WavReadFailed,       // `reason`: the reader's, `path`: the file
  WavNotWritten,       // a WAV file could not be written
  AnalysisFailed,      // an analysis ended in an error
  NonFiniteSamples,    // `count`: samples that are NaN or infinite
  NoSync,              // the sync tone was not found
  NotRecorded,         // the recording cannot hold the lead and the first test
  Clipping,            // `count` clipped samples of `total`
  WrongSignal,         // the recording does not hold the selected tests' signal
  TooShort,            // the recording ends before the last tests
  Untrusted,           // `integrity`, `missing`: why the figures cannot be trusted
  ImpulseWritten,      // Impulse.wav holds the impulse response
  MissingExport,       // the measurement library lacks a test's function
};

struct RunNotice {
  RunNotice() = default;
  RunNotice(RunNoticeKind k, std::string p = {})  // NOLINT: a kind alone reads as a notice
      : kind(k), path(std::move(p)) {}

  RunNoticeKind kind = RunNoticeKind::AnalysisFailed;
  std::string path;
  int64_t count = 0;
  int64_t total = 0;
  // What the check of the recording found, and the selected tests without result.
  IntegrityReport integrity;
  std::vector<int32_t> missing;
  // Why a file could not be read or the options were refused, for the listener to word.
  SaidLine reason;
};

inline RunNotice OptionsRefusedNotice(SaidLine why) {
  RunNotice notice(RunNoticeKind::OptionsRefused);
  notice.reason = std::move(why);
  return notice;
}

}  // namespace tsaa
