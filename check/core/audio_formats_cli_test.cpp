// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli on the audio and calibration files users bring: the generated test
// signal converted to every container analyses to the same figures, a chosen
// pair of channels of a multichannel file likewise, the streamed spectrum of a
// FLAC copy equals the WAV one, and a response written as FRD loads back as a
// calibration file.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/results/result_file.h"
#include "app/results/test_data.h"
#include "support/check_paths.h"
#include "support/cli_runner.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

using check::CliRun;

// Runs tsaa-cli through check::RunCli in a temporary directory named after each test, so one
// test's files never meet another's. Source files come from the CLI's own generate command, and
// Convert rewrites them through libsndfile into other containers, codings and channel layouts,
// putting noise in the channels the analysis should skip. The reference is the JSON "results"
// object from analysing the original WAV, and each copy's object must equal it exactly. The last
// test exports a response as FRD and feeds it, and hand-written tables, to the mic command.
class AudioFormatsCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = check::tempDir(std::string("audio_formats_") +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // Q gives a path as a QString for CLI arguments and P gives it as a std::string for file
  // helpers; both join the name to dir_.
  QString Q(const std::string& name) const { return QString::fromStdString(dir_ + "/" + name); }
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  // Commands that read settings get a private settings file.
  CliRun Cli(QStringList args) const {
    // args must not be empty. Every command other than show and mic gets --config with a settings
    // file in the test directory.
    if (args[0] != "show" && args[0] != "mic") args << "--config" << Q("Tsaa.conf");
    return check::RunCli(args);
  }
  std::string dir_;
};

// Copies a file into libsndfile format `format`: integers through int (exact
// up to 32 bits), floats through double. `map[c]` is the source channel of
// output channel c, -1 for a channel of noise.
void Convert(const std::string& from, const std::string& to, int format, std::vector<int> map = {0, 1}) {
  SF_INFO in{};
  SNDFILE* src = sf_open(from.c_str(), SFM_READ, &in);
  ASSERT_NE(src, nullptr);
  SF_INFO out{};
  out.samplerate = in.samplerate;
  // The output has one channel per map entry; the default {0, 1} copies a stereo file as it is.
  out.channels = int(map.size());
  out.format = format;
  SNDFILE* dst = sf_open(to.c_str(), SFM_WRITE, &out);
  ASSERT_NE(dst, nullptr) << sf_strerror(nullptr);
  // Only the subtype bits choose the path: float and double go through double, and integer widths
  // go through int.
  const int sub = format & SF_FORMAT_SUBMASK;
  const bool isFloat = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
  const sf_count_t block = 8192;
  std::vector<double> d(size_t(block * in.channels)), dout(size_t(block * out.channels));
  std::vector<int> i(size_t(block * in.channels)), iout(size_t(block * out.channels));
  unsigned noise = 1;
  // Reads until libsndfile returns no frames.
  for (sf_count_t n; (n = isFloat ? sf_readf_double(src, d.data(), block) : sf_readf_int(src, i.data(), block)) > 0;) {
    for (sf_count_t f = 0; f < n; ++f) {
      for (int c = 0; c < out.channels; ++c) {
        // One linear congruential step per output sample from a fixed start, so the noise is the
        // same on every run.
        noise = noise * 1664525u + 1013904223u;
        const size_t o = size_t(f * out.channels + c), s = size_t(f * in.channels + std::max(map[size_t(c)], 0));
        // For floats the noise is (noise >> 8) % 1000 over 1000, from 0 to 0.999; integers take
        // the whole 32-bit state.
        if (isFloat) dout[o] = map[size_t(c)] < 0 ? double(int(noise >> 8) % 1000) / 1000.0 : d[s];
        else iout[o] = map[size_t(c)] < 0 ? int(noise) : i[s];
      }
    }
    // A short write fails the test.
    ASSERT_EQ(isFloat ? sf_writef_double(dst, dout.data(), n) : sf_writef_int(dst, iout.data(), n), n);
  }
  sf_close(src);
  ASSERT_EQ(sf_close(dst), 0);
}

// The printed results without the file's own line(s).
QJsonObject Results(const CliRun& run) {
  // Parses standard output as JSON and keeps only its "results" object; output that does not parse
  // gives an empty object.
  return QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object()["results"].toObject();
}

TEST_F(AudioFormatsCli, EveryContainerAnalysesToTheSameFigures) {
  const QStringList tests = {"--tests", "FR,THD,IMD,CT"};
  // Both references carry the same four tests, as every analysis below does.
  ASSERT_EQ(Cli(QStringList{"generate", "-o", Q("sig24.wav"), "--format", "24", "--rate", "48000"} + tests).exitCode, 0);
  ASSERT_EQ(Cli(QStringList{"generate", "-o", Q("sigf.wav"), "--format", "33", "--rate", "48000"} + tests).exitCode, 0);
  const CliRun ref24 = Cli(QStringList{"analyze", Q("sig24.wav"), "--json"} + tests);
  const CliRun refFloat = Cli(QStringList{"analyze", Q("sigf.wav"), "--json"} + tests);
  ASSERT_EQ(ref24.exitCode, 0) << ref24.err;
  ASSERT_EQ(refFloat.exitCode, 0) << refFloat.err;
  const QJsonObject thd = Results(ref24)["THD"].toObject();
  // An empty THD entry would mean the output was not parsed, and then two empty objects would
  // compare equal below.
  ASSERT_FALSE(thd.isEmpty()) << ref24.out;

  struct Row { const char* name; const char* source; int format; std::vector<int> map; const char* channels; };
  // Each row names the copy, its source, the libsndfile format, the channel map and the --channels
  // text, if any.
  const Row rows[] = {
      {"extensible24.wav", "sig24.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, {0, 1}, nullptr},
      {"rf64.wav", "sig24.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, {0, 1}, nullptr},
      {"w64.w64", "sig24.wav", SF_FORMAT_W64 | SF_FORMAT_PCM_24, {0, 1}, nullptr},
      {"flac.flac", "sig24.wav", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, {0, 1}, nullptr},
      {"aiff.aiff", "sig24.wav", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, {0, 1}, nullptr},
      {"three.wav", "sig24.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, {0, 1, -1}, nullptr},
      {"four.flac", "sig24.wav", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, {-1, 1, -1, 0}, "4,2"},
      {"double.wav", "sigf.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, {0, 1}, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Convert(P(r.source), P(r.name), r.format, r.map);
    QStringList args = QStringList{"analyze", Q(r.name), "--json"} + tests;
    // Only four.flac needs --channels: its map {-1, 1, -1, 0} puts left in channel 4 and right in
    // channel 2, so "4,2" picks them. three.wav has its noise third, past the two channels read by
    // default.
    if (r.channels) args << "--channels" << r.channels;
    const CliRun run = Cli(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The samples are the same, so every figure is: compared as printed.
    EXPECT_EQ(Results(run), Results(std::string(r.source) == "sigf.wav" ? refFloat : ref24));
  }

  // Channel 5 does not exist in the four-channel file, and the refused file gives exit code 1.
  EXPECT_EQ(Cli({"analyze", Q("four.flac"), "--channels", "1,5"}).exitCode, 1);
  // A single channel is malformed text, which gives exit code 2, unlike a refused file.
  EXPECT_EQ(Cli({"analyze", Q("four.flac"), "--channels", "1"}).exitCode, 2);
  // The FIFO is made inside the lambda just before the run, and the run must refuse it at once
  // rather than block on opening it.
  const CliRun fifo = [&] {
    ::mkfifo(P("fifo.wav").c_str(), 0600);
    return Cli({"analyze", Q("fifo.wav")});
  }();
  EXPECT_EQ(fifo.exitCode, 1);
  // The error text ends with the path in parentheses.
  EXPECT_NE(fifo.err.find("not a regular file (" + P("fifo.wav") + ")"), std::string::npos) << fifo.err;
}

// A recording far longer than the test signal is refused from its header,
// before gigabytes are decoded: a FLAC file that claims an hour.
TEST_F(AudioFormatsCli, RecordingsFarLongerThanTheSignalAreRefused) {
  ASSERT_EQ(Cli({"generate", "-o", Q("sig.wav"), "--tests", "THD", "--rate", "44100"}).exitCode, 0);
  Convert(P("sig.wav"), P("sig.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  std::string bytes = check::readFile(P("sig.flac"));
  // The copy must begin with the FLAC marker before its header is patched.
  ASSERT_EQ(bytes.substr(0, 4), "fLaC");
  // STREAMINFO: 20 bits rate, 3 channels, 5 bits per sample, 36 total samples.
  uint64_t field = 0;
  // Reads the eight bytes from offset 18 big-endian. After the 4-byte marker, the 4-byte block
  // header and 10 bytes of block and frame sizes, they hold the rate, channels, bits and total
  // samples.
  for (int i = 0; i < 8; ++i) field = field << 8 | uint8_t(bytes[size_t(18 + i)]);
  // Clears the low 36 bits and stores 44100 × 3600 = 158,760,000 samples, an hour at 44.1 kHz,
  // well within 36 bits.
  field = (field & ~((uint64_t(1) << 36) - 1)) | uint64_t(44100) * 3600;
  // Writes the field back big-endian, lowest byte last.
  for (int i = 7; i >= 0; --i, field >>= 8) bytes[size_t(18 + i)] = char(field & 0xFF);
  std::ofstream(P("hour.flac"), std::ios::binary) << bytes;
  const CliRun run = Cli({"analyze", Q("hour.flac"), "--tests", "THD"});
  EXPECT_EQ(run.exitCode, 1);
  // The claimed length is refused from the header alone: 158,760,000 / 44100 = 3600.0 s.
  EXPECT_NE(run.err.find("The file is too long to analyze: 3600.0 s, at most 6"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("hour.flac"), std::string::npos) << run.err;
  // The file as it was analyses.
  EXPECT_EQ(Cli({"analyze", Q("sig.flac"), "--tests", "THD"}).exitCode, 0);
}

TEST_F(AudioFormatsCli, StreamedSpectrumOfAnyContainerMatchesTheWav) {
  ASSERT_EQ(Cli({"generate", "-o", Q("sig.wav"), "--format", "16", "--rate", "44100", "--tests", "THD"}).exitCode, 0);
  Convert(P("sig.wav"), P("sig.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  // The AIFF copy puts noise first and the signal in channels 2 and 3.
  Convert(P("sig.wav"), P("sig3.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, {-1, 0, 1});
  const CliRun a = Cli({"spectrum", Q("sig.wav"), "--csv", Q("a.csv"), "--fft", "2048"});
  const CliRun b = Cli({"spectrum", Q("sig.flac"), "--csv", Q("b.csv"), "--fft", "2048"});
  // "--channels 2,3" picks the signal channels, so this CSV must equal the WAV one.
  const CliRun c = Cli({"spectrum", Q("sig3.aiff"), "--csv", Q("c.csv"), "--fft", "2048", "--channels", "2,3"});
  ASSERT_EQ(a.exitCode, 0) << a.err;
  ASSERT_EQ(b.exitCode, 0) << b.err;
  ASSERT_EQ(c.exitCode, 0) << c.err;
  const std::string wav = check::readFile(P("a.csv"));
  // Guards against two empty CSVs comparing equal.
  EXPECT_GT(wav.size(), 1000u);
  EXPECT_EQ(check::readFile(P("b.csv")), wav);
  EXPECT_EQ(check::readFile(P("c.csv")), wav);
}

TEST_F(AudioFormatsCli, ResponseWrittenAsFrdLoadsBackAsACalibrationFile) {
  ASSERT_EQ(Cli({"generate", "-o", Q("sig.wav"), "--tests", "FR"}).exitCode, 0);
  // Saves the FR result as the base for the export and calibration steps.
  ASSERT_EQ(Cli({"analyze", Q("sig.wav"), "--tests", "FR", "--save", Q("a.sav")}).exitCode, 0);
  const CliRun show = Cli({"show", Q("a.sav"), "--frd", Q("a.frd")});
  ASSERT_EQ(show.exitCode, 0) << show.err;
  const std::string frd = check::readFile(P("a.frd"));
  // The FRD file must start with a comment line beginning "* ", checked at position 0.
  ASSERT_EQ(frd.rfind("* ", 0), 0u) << frd.substr(0, 200);
  EXPECT_NE(frd.find("* Freq(Hz) Level(dB) Phase(deg)\n"), std::string::npos);
  // An unknown --channel value gives exit code 2.
  EXPECT_EQ(Cli({"show", Q("a.sav"), "--frd", Q("b.frd"), "--channel", "middle"}).exitCode, 2);

  // mic loads the FRD as a calibration table onto the base result and saves the outcome as m.sav.
  const CliRun mic = Cli({"mic", Q("a.frd"), "--base", Q("a.sav"), "-o", Q("m.sav")});
  ASSERT_EQ(mic.exitCode, 0) << mic.err;
  ResultSet original, loaded;
  PolarityFlags flags;
  ASSERT_TRUE(ReadResultFile(P("a.sav"), original, flags, nullptr, {}));
  ASSERT_TRUE(ReadResultFile(P("m.sav"), loaded, flags, nullptr, {}));
  // Both files must hold an FR result; dynamic_cast gives null otherwise, and the assertion stops
  // the test.
  const auto* a = dynamic_cast<const TestDataFR*>(original.get(ResultKind::FR));
  const auto* m = dynamic_cast<const TestDataFR*>(loaded.get(ResultKind::FR));
  ASSERT_TRUE(a && m);
  EXPECT_EQ(m->Name(), "a");
  // The point counts match, so the table was read back point for point.
  ASSERT_EQ(m->curves->points, a->curves->points);
  // The table is the curve itself: at its own points it reads back exactly.
  for (int i = 0; i < a->curves->points; ++i) {
    EXPECT_EQ(m->curves->levels[0][size_t(i)], a->curves->levels[0][size_t(i)]) << i;
  }

  // The first line quotes a sensitivity with a serial number; three rows of frequency, level and
  // phase follow.
  std::ofstream(P("cal.txt")) << "\"Sens Factor =-1.2dB, SERNO: 7001234\"\n20 -2 0\n1000 0 0\n20000 -4 0\n";
  const CliRun sens = Cli({"mic", Q("cal.txt"), "--base", Q("a.sav"), "-o", Q("s.sav")});
  ASSERT_EQ(sens.exitCode, 0) << sens.err;
  // The serial appears as "cal #" plus the number, and the sensitivity text is shown but not
  // applied.
  EXPECT_NE(sens.out.find("cal #7001234"), std::string::npos) << sens.out;
  EXPECT_NE(sens.out.find("Sensitivity: Sens Factor =-1.2dB, SERNO: 7001234 (not applied to the response)"),
            std::string::npos)
      << sens.out;
  std::ofstream(P("down.txt")) << "20 -2\n1000 0\n900 -4\n";
  const CliRun down = Cli({"mic", Q("down.txt"), "--base", Q("a.sav"), "-o", Q("d.sav")});
  EXPECT_EQ(down.exitCode, 1);
  EXPECT_NE(down.err.find("line 3: the frequencies must increase."), std::string::npos) << down.err;
}

}  // namespace
}  // namespace tsaa
