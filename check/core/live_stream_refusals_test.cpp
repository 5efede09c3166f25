// SPDX-License-Identifier: GPL-3.0-or-later
// Live streams that cannot start say why as a text with its language slot:
// tsaa-cli prints the English it always printed, the desktop program the
// loaded language, with the library's own words passed on as they are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "app/audio/live_stream.h"
#include "app/base/language.h"
#include "support/check_paths.h"

namespace tsaa {
namespace {

struct Refusal {
  const char* name;
  std::function<std::unique_ptr<LiveEndpoint>(StereoRing&)> make;
  const char* englishStart;  // the whole English when `whole`
  bool whole;
  const char* russianStart;
};

TEST(LiveStreamRefusals, SayWhyInTheirListenersLanguage) {
  // No sound server may answer: a PulseAudio stream must fail at once.
  setenv("PULSE_SERVER", "unix:/nonexistent/tsaa-no-server", 1);
  const Refusal cases[] = {
      {"ALSA entry gone", [](StereoRing& r) { return MakeAlsaLiveInput("", 48000, r); },
       "The ALSA device is no longer there.", true, "Устройства ALSA больше нет."},
      {"ALSA device missing", [](StereoRing& r) { return MakeAlsaLiveInput("tsaa_no_such_pcm", 48000, r); },
       "Cannot open the ALSA device: ", false, "Не удалось открыть устройство ALSA: "},
      {"JACK server missing", [](StereoRing& r) { return MakeJackLiveInput("tsaa-no-such-server", "", "", r); },
       "Cannot connect to JACK server \"tsaa-no-such-server\"", true,
       "Не удалось подключиться к серверу JACK «tsaa-no-such-server»"},
      {"PulseAudio unreachable", [](StereoRing& r) { return MakePulseLiveInput("", 48000, r); },
       "Cannot record from the PulseAudio source: ", false, "Не удалось записать с источника PulseAudio: "},
  };
  ASSERT_TRUE(ListLanguages(check::binDir() + "/Language"));
  struct EnglishAfterwards {
    ~EnglishAfterwards() {
      LoadLanguage(FindLanguage("English"));
      unsetenv("PULSE_SERVER");
    }
  } restore;
  for (const Refusal& c : cases) {
    StereoRing ring(4096);
    const std::unique_ptr<LiveEndpoint> stream = c.make(ring);
    ASSERT_NE(stream, nullptr) << c.name;
    SaidLine why;
    EXPECT_FALSE(stream->Start(why)) << c.name;
    const std::string english = English(why);
    if (c.whole) {
      EXPECT_EQ(english, c.englishStart) << c.name;
    } else {
      // The library's words follow ours, untranslated, in both languages.
      ASSERT_EQ(english.rfind(c.englishStart, 0), 0u) << c.name << ": " << english;
      ASSERT_GT(english.size(), std::string(c.englishStart).size()) << c.name;
    }
    const std::string own = english.substr(std::string(c.englishStart).size());
    ASSERT_TRUE(LoadLanguage(FindLanguage("Russian")));
    EXPECT_EQ(Filled(LanguageTexts().text(why.text.slot), why.arguments), c.russianStart + (c.whole ? "" : own))
        << c.name;
    ASSERT_TRUE(LoadLanguage(FindLanguage("English")));
  }
}

}  // namespace
}  // namespace tsaa
