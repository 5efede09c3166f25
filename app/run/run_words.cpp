// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/run_words.h"

#include "app/base/audio_file_reader.h"
#include "app/base/user_interaction.h"
#include "app/results/test_data.h"
#include "app/run/recording_analysis.h"
#include "app/run/recording_integrity.h"
#include "app/run/run_texts.h"

namespace tsaa {

// Turns one notice into one message box; most kinds map to a fixed text, while a few build their
// text from the notice's reason, path, counts or integrity findings.
void TellRunNotice(UserInteraction& ui, const RunNotice& n) {
  // Adapter handed to the text builders below, so they can look up words without holding the
  // interface.
  const SayWords words = [&ui](const SaidText& t) { return ui.words(t); };
  // Every case that goes through this helper shows the Warning icon, whatever its caption says;
  // only the last two cases pick another icon.
  const auto warn = [&ui](const std::string& text, const SaidText& caption) {
    ui.message(text, ui.words(caption), MessageIcon::Warning);
  };
  switch (n.kind) {
    // The refusal reason is itself a said text, so it is put into words before it is shown.
    case RunNoticeKind::OptionsRefused: warn(Words(ui, n.reason), said::kOptionsRefusedCaption); return;
    case RunNoticeKind::SignalChunkDamaged: warn(words(said::kSignalChunkDamaged), said::kWarning); return;
    case RunNoticeKind::WavReadFailed: warn(FileErrorText(Words(ui, n.reason), n.path), said::kFileErrorCaption); return;
    case RunNoticeKind::WavNotWritten: warn(words(said::kWavCannotWrite), said::kFileErrorCaption); return;
    case RunNoticeKind::AnalysisFailed: warn(words(said::kAnalysisError), said::kError); return;
    case RunNoticeKind::NonFiniteSamples: warn(NonFiniteText(n.count, words), said::kError); return;
    case RunNoticeKind::NoSync: warn(words(said::kNoSync), said::kError); return;
    case RunNoticeKind::NotRecorded: warn(words(said::kNotRecorded), said::kNotRecordedCaption); return;
    case RunNoticeKind::Clipping:
      // The notice's count and total are narrowed to 32 bits for the text builder.
      warn(ClippingText(int32_t(n.count), int32_t(n.total), words), said::kWarning);
      return;
    case RunNoticeKind::WrongSignal: warn(words(said::kWrongSignal), said::kError); return;
    case RunNoticeKind::TooShort: warn(words(said::kTooShort), said::kError); return;
    case RunNoticeKind::Untrusted: {
      std::string text = words(said::kUntrusted);
      // Each problem the integrity check names becomes its own line under the general text.
      for (const std::string& p : ProblemTexts(n.integrity, n.missing, words)) text += "\n" + p;
      warn(text, said::kWarning);
      return;
    }
    case RunNoticeKind::ImpulseWritten:
      ui.message(words(said::kImpulseWritten), words(said::kTestResultCaption), MessageIcon::Information);
      return;
    case RunNoticeKind::MissingExport:
      ui.message(words(said::kMissingExport), words(said::kError), MessageIcon::Error);
      return;
  }
}

}  // namespace tsaa
