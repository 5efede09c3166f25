// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli live: the live analyzer on the command line. Plays the generator
// (or nothing: another program may play), analyses the input continuously,
// redraws one line per channel on a terminal and ends with the median of each
// figure over the run, after --seconds or Ctrl-C.

#include <sys/ioctl.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/cli/cli_audio.h"
#include "app/cli/cli_command.h"
#include "app/cli/cli_settings.h"
#include "app/run/live_session.h"
#include "app/run/live_texts.h"

namespace tsaa::cli {
namespace {

// Counts SIGINT and SIGTERM. OnStop only increments it, and the redraw loop in Live reads it on
// every pass, so a Ctrl-C ends the run within one refresh period.
std::atomic<int> g_stop{0};
void OnStop(int) { g_stop.fetch_add(1); }

// The redraw loop sleeps this long on each pass. The terminal is therefore redrawn at most ten
// times a second, and --seconds and Ctrl-C are noticed within about 100 ms.
constexpr auto kRefresh = std::chrono::milliseconds(100);

// std::stod reads only a leading number, so this also requires that the whole text was used.
// "1000" gives 1000, but "1e3x" stops after 3 of 4 characters and is refused.
double ParseNumber(const std::string& text, const char* what) {
  size_t used = 0;
  double v = 0.0;
  try {
    v = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // Throwing std::stod input (no number, out of range) arrives here as used == 0. The isfinite
  // test also turns away "inf" and "nan", which stod accepts.
  if (used == 0 || used != text.size() || !std::isfinite(v)) throw UsageError(std::string("bad ") + what + " '" + text + "'");
  return v;
}

// sine,FREQ,DBFS | smpte,DBFS | ccif,DBFS | white,DBFS | pink,DBFS | silence
GeneratorSettings ParseGenerate(const std::string& text) {
  // Splits at commas. An empty text gives no parts and an empty kind, so it falls through to the
  // usage error below.
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string p; std::getline(in, p, ',');) parts.push_back(p);
  GeneratorSettings g;
  const std::string kind = parts.empty() ? "" : parts[0];
  // The part count each kind needs: sine needs kind, frequency and level; silence needs the kind
  // alone; every other kind needs kind and level. An unknown kind also gets 2, but `known` refuses
  // it anyway.
  const size_t want = kind == "sine" ? 3 : kind == "silence" ? 1 : 2;
  const bool known = kind == "sine" || kind == "smpte" || kind == "ccif" || kind == "white" || kind == "pink" ||
                     kind == "silence";
  if (!known || parts.size() != want)
    throw UsageError("--generate takes sine,FREQ,DBFS, smpte,DBFS, ccif,DBFS, white,DBFS, pink,DBFS or silence");
  if (kind == "sine") g.signal = LiveSignal::Sine;
  if (kind == "smpte") g.signal = LiveSignal::Smpte;
  if (kind == "ccif") g.signal = LiveSignal::Ccif;
  if (kind == "white") g.signal = LiveSignal::WhiteNoise;
  if (kind == "pink") g.signal = LiveSignal::PinkNoise;
  if (kind == "silence") g.signal = LiveSignal::Silence;
  if (kind == "sine") g.frequency = ParseNumber(parts[1], "frequency");
  // The level is always the last part: index 2 for sine and index 1 for the two-part kinds.
  // Silence (want 1) keeps the level GeneratorSettings starts with. For example, "sine,1000,-3"
  // gives 1000 Hz at -3 dBFS.
  if (want >= 2) g.levelDbfs = ParseNumber(parts.back(), "level");
  return g;
}

// A NaN figure, one that was not measured, prints as "-". Otherwise the value is printed to
// `decimals` places, so Fixed(0.01234, 4) gives "0.0123".
std::string Fixed(double v, int decimals) {
  if (std::isnan(v)) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// The distortion figures as "THD 1.0000 % (-40.00 dB)" where a tone was found.
std::string Distortion(const ChannelFigures& f) {
  // A two-tone result is checked before hasTone, so it always shows as IMD with both tone
  // frequencies rather than as THD.
  if (f.twoTone)
    return "IMD " + Fixed(f.imdPercent, 4) + " % (" + Fixed(f.imdDb, 2) + " dB), tones " + Fixed(f.frequencyHz, 2) +
           " and " + Fixed(f.secondToneHz, 2) + " Hz";
  if (!f.hasTone) return "no tone";
  return Fixed(f.frequencyHz, 2) + " Hz at " + Fixed(f.levelDbfs, 2) + " dBFS, THD " + Fixed(f.thdPercent, 4) +
         " % (" + Fixed(f.thdDb, 2) + " dB), THD+N " + Fixed(f.thdnPercent, 4) + " % (" + Fixed(f.thdnDb, 2) +
         " dB), A " + Fixed(f.thdnAPercent, 4) + " %, SINAD " + Fixed(f.sinadDb, 2) + " dB, ENOB " +
         Fixed(f.enob, 2);
}

// The long form, used for the final summary. It carries every figure, and a clipped channel is
// flagged after them.
std::string ChannelLine(const char* name, const ChannelFigures& f) {
  std::string line = std::string(name) + ": RMS " + Fixed(f.rmsDbfs, 2) + " dBFS, peak " + Fixed(f.peakDbfs, 2) +
                     " dBFS, DC " + Fixed(f.dcPercent, 4) + " %, " + Distortion(f) + ", noise " +
                     Fixed(f.noiseDbfs, 1) + " dBFS (A " + Fixed(f.noiseADbfs, 1) + ")";
  if (f.clipped) line += " CLIPPED: not trustworthy";
  return line;
}

// The short form a terminal redraws: it must fit on one line.
std::string TerminalLine(const char* name, const ChannelFigures& f, size_t width) {
  // Only the figures that fit a redrawn line: the IMD percentage for two tones, or the tone's THD
  // family for one tone.
  std::string line = std::string(name) + " " + Fixed(f.rmsDbfs, 2) + " dBFS RMS, " + Fixed(f.peakDbfs, 2) + " peak";
  if (f.twoTone)
    line += ", IMD " + Fixed(f.imdPercent, 4) + " %";
  else if (f.hasTone)
    line += ", " + Fixed(f.frequencyHz, 2) + " Hz " + Fixed(f.levelDbfs, 2) + " dBFS, THD " + Fixed(f.thdPercent, 4) +
            " %, THD+N " + Fixed(f.thdnPercent, 4) + " %, SINAD " + Fixed(f.sinadDb, 1) + ", ENOB " + Fixed(f.enob, 1);
  line += ", noise " + Fixed(f.noiseDbfs, 1);
  if (f.clipped) line += " CLIPPED";
  // Cuts by bytes to `width`. A line longer than the terminal would wrap, and the three-lines-up
  // move in Live would then land in the wrong place.
  if (line.size() > width) line.resize(width);
  return line;
}

// The column count of stdout less one, so a full line leaves the last column free. It falls back
// to 79 when stdout is not a terminal, the ioctl fails or the width is 1 or less.
size_t TerminalWidth() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size_t(size.ws_col) - 1;
  return 79;
}

// NaN becomes a JSON null, so an unmeasured figure reads as null rather than as a number.
QJsonValue Number(double v) { return std::isnan(v) ? QJsonValue() : QJsonValue(v); }

// Every figure of one channel under a fixed key, with unmeasured ones null through Number.
QJsonObject ChannelJson(const ChannelFigures& f) {
  QJsonObject o;
  o["rmsDbfs"] = Number(f.rmsDbfs);
  o["peakDbfs"] = Number(f.peakDbfs);
  o["dcPercent"] = Number(f.dcPercent);
  o["frequencyHz"] = Number(f.frequencyHz);
  o["levelDbfs"] = Number(f.levelDbfs);
  o["thdPercent"] = Number(f.thdPercent);
  o["thdNPercent"] = Number(f.thdnPercent);
  o["thdNAPercent"] = Number(f.thdnAPercent);
  o["sinadDb"] = Number(f.sinadDb);
  o["enob"] = Number(f.enob);
  o["noiseDbfs"] = Number(f.noiseDbfs);
  o["noiseADbfs"] = Number(f.noiseADbfs);
  o["imdPercent"] = Number(f.imdPercent);
  o["clipped"] = f.clipped;
  return o;
}

// Parses the options, opens the session, redraws until --seconds or a signal, then prints the
// medians as text or JSON. Options are checked in order: --json, --generate, --fft, --seconds,
// then the audio and settings flags. Anything left is an unknown option, and a repeated option
// overrides the earlier one.
int Live(const Args& args) {
  SettingsFlags settingsFlags;
  AudioFlags audio;
  std::optional<GeneratorSettings> generate;
  LiveAnalysisSettings analysis;
  std::optional<double> seconds;
  bool json = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string value;
    if (args[i] == "--json") {
      json = true;
    } else if (TakeValue(args, i, "--generate", value)) {
      generate = ParseGenerate(value);
    } else if (TakeValue(args, i, "--fft", value)) {
      analysis.fftSize = ParseInt(value, "FFT size");
      if (!IsLiveFftSize(analysis.fftSize)) throw UsageError("--fft takes a power of two from 4096 to 262144");
    } else if (TakeValue(args, i, "--seconds", value)) {
      seconds = ParseNumber(value, "number of seconds");
      if (*seconds <= 0.0) throw UsageError("--seconds needs a time above 0");
    } else if (!TakeAudioFlag(args, i, audio) && !TakeSettingsFlag(args, i, settingsFlags)) {
      throw UsageError("unknown option '" + args[i] + "'");
    }
  }
  const Settings settings = LoadSettings(settingsFlags);
  AudioRig rig(settings.allAlsaDevices);
  // The JACK port flags are accepted by TakeAudioFlag but refused here after parsing.
  if (!audio.jackIn.empty() || !audio.jackOut.empty())
    throw UsageError("--jack-in and --jack-out choose the ports of 'run', 'ping' and 'modes'");
  ApplyAudio(rig.manager, settings, audio);
  // Both devices are looked up by the index ApplyAudio chose. The output is looked up even when
  // nothing will be played.
  const DeviceInfo& out = rig.manager.Outputs()[size_t(rig.manager.output.deviceIndex)];
  const DeviceInfo& in = rig.manager.Inputs()[size_t(rig.manager.input.deviceIndex)];

  LiveSessionOptions options;
  options.input = &in;
  options.rate = rig.manager.input.sampleRate;
  options.analysis = analysis;
  // Only with --generate does the session get an output device and a generator. Without it the
  // session only records, and another program may play.
  if (generate) {
    options.output = &out;
    generate->ditherBits = rig.manager.output.bits;  // the dither the test signals carry
    options.generator = *generate;
    // The generator settings are checked at the rate LiveRate gives for the output and then the
    // input. A setting that is a problem at that rate becomes a usage error before anything is
    // opened.
    const int rate = LiveRate(&in, LiveRate(&out, options.rate));
    if (const std::optional<GeneratorProblem> problem = GeneratorSettingsProblem(*generate, rate))
      throw UsageError(OneLine(English(GeneratorProblemLine(*problem))));
  }
  LiveSession session;
  SaidLine why;
  if (!session.Start(options, why)) throw Failure(OneLine(English(why)));
  std::fprintf(stderr, "Input:  %s\n", in.name);
  if (generate) std::fprintf(stderr, "Output: %s\n", out.name);
  // Prints session.rate(), read after Start, rather than the rate that was asked for. The "%%"
  // prints a single percent sign.
  std::fprintf(stderr, "%d Hz, FFT %d, 75 %% overlap\n", session.rate(), analysis.fftSize);

  // Cleared before the handlers go in, so a count left from an earlier call cannot end this loop
  // at once.
  g_stop = 0;
  std::signal(SIGINT, OnStop);
  std::signal(SIGTERM, OnStop);
  // The loop redraws only for a terminal without --json. Otherwise it just waits for the time
  // limit or a signal, and piped output gets only the final summary.
  const bool terminal = !json && isatty(STDOUT_FILENO);
  const auto start = std::chrono::steady_clock::now();
  bool drawn = false;
  while (g_stop.load() == 0) {
    std::this_thread::sleep_for(kRefresh);
    // Elapsed time comes from steady_clock, so changes to the wall clock do not move the end. With
    // --seconds 2.5 the loop ends on the first pass at or after 2.5 s, after about 25 sleeps.
    if (seconds && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= *seconds) break;
    if (!terminal) continue;
    const LiveSnapshot s = session.Latest();
    // Until the first frame has been analysed there are no figures to show, so nothing is drawn
    // and nothing is moved.
    if (s.frames == 0) continue;
    // Each line is cut to the terminal's width, so that three lines up is where they began.
    const size_t width = TerminalWidth();
    // "\033[3F" moves the cursor to the start of the line three lines up, over the previous
    // drawing. Each "\033[2K" then erases a line before it is rewritten. The first drawing has
    // nothing above it to go back to.
    if (drawn) std::fputs("\033[3F", stdout);
    std::printf("\033[2K%s\n\033[2K%s\n\033[2Kframes %lld, overruns %llu, xruns in %llu out %llu\n",
                TerminalLine("L", s.latest.channels[0], width).c_str(),
                TerminalLine("R", s.latest.channels[1], width).c_str(),
                static_cast<long long>(s.frames), static_cast<unsigned long long>(s.overruns),
                static_cast<unsigned long long>(s.inputXruns), static_cast<unsigned long long>(s.outputXruns));
    std::fflush(stdout);
    drawn = true;
  }
  // Puts back the default handlers, so from here on a Ctrl-C ends the program in the usual way.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  // The last snapshot and the summary are both read while the session still runs, and only then is
  // it stopped.
  const LiveSnapshot last = session.Latest();
  const LiveFrameFigures summary = session.Summary();
  session.Stop();

  // The channels here are the summary, the median of each figure over the run. The counters come
  // from the last snapshot, and input and output xruns are added into one number.
  if (json) {
    QJsonObject root;
    root["channels"] = QJsonArray{ChannelJson(summary.channels[0]), ChannelJson(summary.channels[1])};
    root["rate"] = last.rate;
    root["fft"] = last.fft;
    root["frames"] = qint64(last.frames);
    root["overruns"] = qint64(last.overruns);
    root["droppedFrames"] = qint64(last.droppedFrames);
    root["xruns"] = qint64(last.inputXruns + last.outputXruns);
    root["restarts"] = qint64(last.restarts);
    std::fputs(QJsonDocument(root).toJson(QJsonDocument::Indented).constData(), stdout);
  } else {
    std::printf("Summary: %d Hz, FFT %d, %lld frames (the median of each figure), overruns %llu (%llu frames lost), "
                "xruns in %llu out %llu, restarts %llu\n%s\n%s\n",
                last.rate, last.fft, static_cast<long long>(last.frames), static_cast<unsigned long long>(last.overruns),
                static_cast<unsigned long long>(last.droppedFrames), static_cast<unsigned long long>(last.inputXruns),
                static_cast<unsigned long long>(last.outputXruns), static_cast<unsigned long long>(last.restarts),
                ChannelLine("Left", summary.channels[0]).c_str(),
                ChannelLine("Right", summary.channels[1]).c_str());
  }
  // Thrown after the summary has been printed, so the empty figures still appear. A run in which
  // no frame was analysed still ends as a failure.
  if (last.frames == 0) throw Failure("nothing arrived from the input: no frame was analysed");
  return kExitOk;
}

// Registers "live" with its usage line and help text when the program starts, pointing at Live.
const Registrar kRegistrar(
    {"live",
     "[--out N|NAME] [--in N|NAME] [--rate HZ] [--generate sine,FREQ,DBFS|smpte,DBFS|ccif,DBFS|white,DBFS|pink,DBFS|"
     "silence] [--fft N] [--seconds S] [--json] [--config FILE] [--set KEY=VALUE]...",
     "the live analyzer: play a tone (or nothing), analyse the input continuously, print the figures", &Live});

}  // namespace
}  // namespace tsaa::cli
