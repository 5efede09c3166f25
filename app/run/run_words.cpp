// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/run_words.h"

#include "app/base/audio_file_reader.h"
#include "app/base/user_interaction.h"
#include "app/results/test_data.h"
#include "app/run/recording_analysis.h"
#include "app/run/recording_integrity.h"
#include "app/run/run_tests.h"
#include "app/run/signal_description.h"
#include "app/run/test_catalogue.h"
#include "app/run/wav_file.h"

namespace tsaa {

void TellRunNotice(UserInteraction& ui, const RunNotice& n) {
  switch (n.kind) {
    case RunNoticeKind::OptionsRefused: ui.message(n.detail, kOptionsRefusedCaption, MessageIcon::Warning); return;
    case RunNoticeKind::SignalChunkDamaged:
      ui.message(kSignalChunkDamagedText, "Warning", MessageIcon::Warning);
      return;
    case RunNoticeKind::WavReadFailed:
      ui.message(FileErrorText(n.detail, n.path), kWavFileErrorCaption, MessageIcon::Warning);
      return;
    case RunNoticeKind::WavNotWritten: ui.message(kWavCannotWrite, kWavFileErrorCaption, MessageIcon::Warning); return;
    case RunNoticeKind::AnalysisFailed: ui.message("Error in analysis", "Error", MessageIcon::Warning); return;
    case RunNoticeKind::NonFiniteSamples: ui.message(NonFiniteText(n.count), "Error", MessageIcon::Warning); return;
    case RunNoticeKind::NoSync: ui.message(kNoSyncText, "Error", MessageIcon::Warning); return;
    case RunNoticeKind::NotRecorded: ui.message(kNotRecordedText, kNotRecordedCaption, MessageIcon::Warning); return;
    case RunNoticeKind::Clipping:
      ui.message(ClippingText(int32_t(n.count), int32_t(n.total)), "Warning", MessageIcon::Warning);
      return;
    case RunNoticeKind::WrongSignal: ui.message(kWrongSignalText, "Error", MessageIcon::Warning); return;
    case RunNoticeKind::TooShort: ui.message(kTooShortText, "Error", MessageIcon::Warning); return;
    case RunNoticeKind::Untrusted: {
      std::string text = kUntrustedText;
      for (const std::string& p : n.problems) text += "\n" + p;
      ui.message(text, "Warning", MessageIcon::Warning);
      return;
    }
    case RunNoticeKind::ImpulseWritten:
      ui.message("Impulse.wav file with impulse response has been created.\nSee left channel of the WAV file.",
                 "Test result", MessageIcon::Information);
      return;
    case RunNoticeKind::MissingExport: ui.message(kMissingExportText, "Error", MessageIcon::Error); return;
  }
}

}  // namespace tsaa
