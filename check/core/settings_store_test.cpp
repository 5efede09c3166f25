// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/settings_store.h"

#include <QFile>
#include <QSettings>

#include <cstdlib>
#include <gtest/gtest.h>

#include "support/check_paths.h"

namespace tsaa {
namespace {

std::string ConfPath(const std::string& name) { return check::tempDir(name) + "/Tessaro/Tsaa.conf"; }

// Reads one key straight from the INI file with QSettings, bypassing SettingsStore, so tests can
// check the stored form (section names, hundredths) rather than what Load converts. An absent key
// gives an invalid QVariant, which the checks use to show a key was not written.
QVariant Raw(const std::string& path, const char* key) {
  QSettings s(QString::fromStdString(path), QSettings::IniFormat);
  return s.value(key);
}

// Loading from a path with nothing saved must give the built-in defaults. The graphColors[3] check
// and the loop over enabledTests cover array members as well as scalars.
TEST(SettingsStore, FirstStartHasEveryDefault) {
  const Settings s = SettingsStore(ConfPath("settings_defaults")).Load();
  EXPECT_FALSE(s.saveWav);
  EXPECT_TRUE(s.range2020);
  EXPECT_TRUE(s.normalize);
  EXPECT_TRUE(s.useWdm);
  EXPECT_FALSE(s.mono);
  EXPECT_FLOAT_EQ(s.calFreq, 1000.0f);
  EXPECT_TRUE(s.fullFrequencies);
  EXPECT_TRUE(s.spectrumTops);
  EXPECT_EQ(s.graphColors[3], 0xFF00FFu);
  EXPECT_EQ(s.language, "English");
  EXPECT_EQ(s.specWindowWidth, 544);
  EXPECT_EQ(s.specWindowHeight, 406);
  EXPECT_EQ(s.adjustLevels, 1);
  EXPECT_EQ(s.output.res, 16);
  EXPECT_EQ(s.output.samp, 4410);
  EXPECT_EQ(s.input.dev, 0);
  EXPECT_EQ(s.lastFilter, 1);
  EXPECT_EQ(s.windowWidth, 800);
  EXPECT_EQ(s.windowHeight, 600);
  for (bool b : s.enabledTests) EXPECT_TRUE(b);
}

// Sets non-default values, saves with SaveScope::All so System fields are included, and reads them
// back through a fresh store. 0xFFFFFFFF in graphColors and a non-ASCII device name check that the
// full range and the text encoding survive.
TEST(SettingsStore, RoundTripOfEveryReadBackValue) {
  const std::string path = ConfPath("settings_roundtrip");
  Settings s;
  s.saveWav = true;
  s.range2020 = false;
  s.mono = true;
  s.useWdm = false;
  s.calFreq = 440.0f;
  s.invertColors = true;
  s.lineWidth = 3;
  s.graphColors = {0x010203, 0xFFFFFFFF, 0, 0x00ABCDEF};
  s.skinNum = 1;
  s.language = "Russian";
  s.enabledTests = {true, false, true, false, true, false, true, false, true};
  s.testType = 1;
  s.testingMode = 4;
  s.thdMethod = 2;
  s.specWindowWidth = 640;
  s.specWindowHeight = 480;
  s.adjustLevels = 0;
  s.output = {24, 9600, 3, "[PulseAudio] Null Output"};
  s.input = {33, 19200, 1, "[ALSA] hw:1,0 USB Audio \u00e9"};
  s.lastDir = "/home/user/Messungen und Tests";
  s.lastFilter = 2;
  s.windowWidth = 1024;
  s.windowHeight = 700;
  s.recentFolders[0] = "/a";
  s.recentFolders[1] = "/b c";
  ASSERT_TRUE(SettingsStore(path).Save(s, SaveScope::All));
  const Settings r = SettingsStore(path).Load();
  EXPECT_EQ(r.saveWav, s.saveWav);
  EXPECT_EQ(r.range2020, s.range2020);
  EXPECT_EQ(r.mono, s.mono);
  EXPECT_EQ(r.useWdm, s.useWdm);
  EXPECT_FLOAT_EQ(r.calFreq, 440.0f);
  EXPECT_EQ(r.invertColors, s.invertColors);
  EXPECT_EQ(r.lineWidth, 3);
  EXPECT_EQ(r.graphColors, s.graphColors);
  EXPECT_EQ(r.skinNum, 1);
  EXPECT_EQ(r.language, "Russian");
  EXPECT_EQ(r.enabledTests, s.enabledTests);
  EXPECT_EQ(r.testType, 1);
  EXPECT_EQ(r.testingMode, 4);
  EXPECT_EQ(r.thdMethod, 2);
  EXPECT_EQ(r.specWindowWidth, 640);
  EXPECT_EQ(r.specWindowHeight, 480);
  EXPECT_EQ(r.adjustLevels, 0);
  EXPECT_EQ(r.output.res, 24);
  EXPECT_EQ(r.output.samp, 9600);
  EXPECT_EQ(r.output.dev, 3);
  EXPECT_EQ(r.input.res, 33);
  EXPECT_EQ(r.input.samp, 19200);
  EXPECT_EQ(r.input.dev, 1);
  EXPECT_EQ(r.output.devName, s.output.devName);
  EXPECT_EQ(r.input.devName, s.input.devName);
  EXPECT_EQ(r.lastDir, s.lastDir);
  EXPECT_EQ(r.lastFilter, 2);
  EXPECT_EQ(r.windowWidth, 1024);
  EXPECT_EQ(r.windowHeight, 700);
  EXPECT_EQ(r.recentFolders, s.recentFolders);
  // Sections and x100 integers as stored.
  EXPECT_EQ(Raw(path, "WF/UseMono").toInt(), 1);
  // calFreq 440 is stored as 44000 (hundredths), while Samp 9600 is stored as the plain integer.
  EXPECT_EQ(Raw(path, "TestOptions/CalFreq").toInt(), 44000);
  EXPECT_EQ(Raw(path, "WFOut/Samp").toInt(), 9600);
  EXPECT_EQ(Raw(path, "EnabledTests/NL").toInt(), 0);
  // recentFolders indices 0 and 1 become Dir1 and Dir2, so Dir3 is the first unset entry.
  EXPECT_FALSE(Raw(path, "MRU folders/Dir3").isValid());  // empty entries are not written
}

// Parameters are saved as hundredths under TestOptions (20 to 2000, -2.5 to -250, 12500.5 to
// 1250050). Load still returns the default params (frLow 40, thdAmplitude -3, thdTones 20), so
// saved values never come back.
TEST(SettingsStore, TestParametersAreWrittenButNotReadBack) {
  const std::string path = ConfPath("settings_params");
  Settings s;
  s.params.frLow = 20.0f;
  s.params.thdAmplitude = -2.5f;
  s.params.imdA2 = -17.0f;
  s.params.thdTones = 31;
  s.params.frsSubwoofer = true;
  s.params.ctFreq[2] = 12500.5f;
  ASSERT_TRUE(SettingsStore(path).Save(s));
  EXPECT_EQ(Raw(path, "TestOptions/FR_LF").toInt(), 2000);
  EXPECT_EQ(Raw(path, "TestOptions/THDA").toInt(), -250);
  EXPECT_EQ(Raw(path, "TestOptions/IMDA2").toInt(), -1700);
  EXPECT_EQ(Raw(path, "TestOptions/ThdNFreqz").toInt(), 31);
  EXPECT_EQ(Raw(path, "TestOptions/FRS_Subwoofer").toInt(), 1);
  // ctFreq[2] is written as CT_FREQ3: the key carries the array index plus one.
  EXPECT_EQ(Raw(path, "TestOptions/CT_FREQ3").toInt(), 1250050);
  const Settings r = SettingsStore(path).Load();
  EXPECT_FLOAT_EQ(r.params.frLow, 40.0f);
  EXPECT_FLOAT_EQ(r.params.thdAmplitude, -3.0f);
  EXPECT_EQ(r.params.thdTones, 20);
  EXPECT_FALSE(r.params.frsSubwoofer);
  EXPECT_FLOAT_EQ(r.params.ctFreq[2], 10000.0f);
}

// Traced: 997.5 is stored as 99750, and reading divides by 100 as integers, giving 997, so the
// half is lost. 440.999 is stored as 44099 because the part below a hundredth is truncated, and it
// reads back as 440. Each pass reuses the same path, and Save overwrites CalFreq before the read.
TEST(SettingsStore, CalFreqIsTruncatedOnWriteAndDividedAsIntegerOnRead) {
  struct Case { float value; int stored; float readBack; };
  for (const Case c : {Case{997.5f, 99750, 997.0f}, Case{1000.0f, 100000, 1000.0f}, Case{440.999f, 44099, 440.0f},
                       Case{40.1f, 4010, 40.0f}}) {
    const std::string path = ConfPath("settings_calfreq");
    Settings s;
    s.calFreq = c.value;
    ASSERT_TRUE(SettingsStore(path).Save(s));
    EXPECT_EQ(Raw(path, "TestOptions/CalFreq").toInt(), c.stored) << c.value;
    EXPECT_FLOAT_EQ(SettingsStore(path).Load().calFreq, c.readBack) << c.value;
  }
  // ToHundredths truncates toward zero for negatives too: -0.019 becomes -1.9 and then -1, not -2.
  EXPECT_EQ(ToHundredths(-2.5f), -250);
  EXPECT_EQ(ToHundredths(-0.019f), -1);
}

// With SaveScope::Options, System/Width stays unwritten even though windowWidth is set, while
// WF/UseMono is written. mono still loads as true after the later System save.
TEST(SettingsStore, SystemSectionIsWrittenOnlyWhenAsked) {
  const std::string path = ConfPath("settings_system");
  Settings s;
  s.windowWidth = 1200;
  s.mono = true;
  ASSERT_TRUE(SettingsStore(path).Save(s, SaveScope::Options));
  EXPECT_FALSE(Raw(path, "System/Width").isValid());
  EXPECT_EQ(Raw(path, "WF/UseMono").toInt(), 1);  // mono mode survives a restart
  ASSERT_TRUE(SettingsStore(path).Save(s, SaveScope::System));
  EXPECT_EQ(Raw(path, "System/Width").toInt(), 1200);
  EXPECT_TRUE(SettingsStore(path).Load().mono);
}

TEST(SettingsStore, DamagedValuesFallBackToDefaults) {
  const std::string path = ConfPath("settings_damaged");
  {
    // The enclosing block destroys this QSettings, which writes its values to the file before
    // SettingsStore reads it.
    QSettings raw(QString::fromStdString(path), QSettings::IniFormat);
    raw.setValue("TestOptions/CalFreq", "loud");
    raw.setValue("TestOptions/SkinNum", 7);
    raw.setValue("TestOptions/LineWidth", "99999999999999");
    raw.setValue("WFOut/Samp", "");
    raw.setValue("EnabledTests/CT", 0);
  }
  // Non-numeric, out-of-range, overlong and empty values each fall back to the default instead of
  // failing the load. A valid 0 for EnabledTests/CT is kept, so enabledTests[5] is false.
  const Settings r = SettingsStore(path).Load();
  EXPECT_FLOAT_EQ(r.calFreq, 1000.0f);
  EXPECT_EQ(r.skinNum, 0);  // beyond the list
  EXPECT_EQ(r.lineWidth, 1);  // out of range (1 to 16): the default
  EXPECT_EQ(r.output.samp, 4410);
  EXPECT_FALSE(r.enabledTests[5]);
}

TEST(SettingsStore, DefaultPathFollowsXdgConfigHome) {
  // The old value is kept so it can be restored, since setenv changes the environment of the whole
  // test process.
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/tmp/xdgtest", 1);
  EXPECT_EQ(DefaultSettingsPath(), "/tmp/xdgtest/Tessaro/Tsaa.conf");
  unsetenv("XDG_CONFIG_HOME");
  // With XDG_CONFIG_HOME unset, the path falls back to $HOME/.config. This line makes sure HOME is
  // set, using /root only when HOME is missing.
  setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/root", 1);
  EXPECT_EQ(DefaultSettingsPath(), std::string(std::getenv("HOME")) + "/.config/Tessaro/Tsaa.conf");
  // If XDG_CONFIG_HOME was unset at the start, the unsetenv above already left it that way.
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

// SetOption accepts keys with or without their section ("WFIn/Samp", "FR_LF") and in any case
// ("thda"). It reads "on" as true and hex for colours, and THDAC lands in enabledTests[8].
TEST(SettingsStore, SetOptionByKeyName) {
  Settings s;
  std::string err;
  EXPECT_TRUE(SetOption(s, "FR_LF", "20", &err)) << err;
  EXPECT_FLOAT_EQ(s.params.frLow, 20.0f);
  EXPECT_TRUE(SetOption(s, "thda", "-1.5", &err)) << err;
  EXPECT_FLOAT_EQ(s.params.thdAmplitude, -1.5f);
  EXPECT_TRUE(SetOption(s, "CalFreq", "997.5", &err)) << err;
  EXPECT_FLOAT_EQ(s.calFreq, 997.5f);
  EXPECT_TRUE(SetOption(s, "UseMono", "on", &err)) << err;
  EXPECT_TRUE(s.mono);
  EXPECT_TRUE(SetOption(s, "WFIn/Samp", "9600", &err)) << err;
  EXPECT_EQ(s.input.samp, 9600);
  EXPECT_TRUE(SetOption(s, "GraphColors1", "0x0000FF", &err)) << err;
  EXPECT_EQ(s.graphColors[1], 0xFFu);
  EXPECT_TRUE(SetOption(s, "THDAC", "0", &err)) << err;
  EXPECT_FALSE(s.enabledTests[8]);
  EXPECT_TRUE(SetOption(s, "Language", "Russian", &err)) << err;
  EXPECT_EQ(s.language, "Russian");

  struct Bad { const char* key; const char* value; };
  // Each pair must fail and fill err: an unknown key, Res, non-numeric and non-boolean text, a
  // fraction for an integer, a negative colour, NaN, and an integer that is too large.
  for (const Bad b : {Bad{"NoSuchKey", "1"}, Bad{"Res", "24"}, Bad{"FR_LF", "low"}, Bad{"UseMono", "maybe"},
                      Bad{"LineWidth", "1.5"}, Bad{"GraphColors0", "-1"}, Bad{"CalFreq", "nan"},
                      Bad{"ThdNFreqz", "99999999999"}}) {
    err.clear();
    EXPECT_FALSE(SetOption(s, b.key, b.value, &err)) << b.key << "=" << b.value;
    EXPECT_FALSE(err.empty());
  }
  // Names are full section/key paths, running from TestOptions/SaveWAV first to MRU folders/Dir8
  // last.
  const auto names = SettingKeyNames();
  EXPECT_EQ(names.front(), "TestOptions/SaveWAV");
  EXPECT_EQ(names.back(), "MRU folders/Dir8");
}

}  // namespace
}  // namespace tsaa
