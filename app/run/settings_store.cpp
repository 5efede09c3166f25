// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <variant>

#include "app/base/atomic_file.h"
#include "app/base/regular_file.h"
#include "signal/stream_format.h"

namespace tsaa {
namespace {

using FlagRef = bool& (*)(Settings&);
using IntRef = int32_t& (*)(Settings&);
using FloatRef = float& (*)(Settings&);    // stored x100
using ColourRef = uint32_t& (*)(Settings&);
using TextRef = std::string& (*)(Settings&);
using Field = std::variant<FlagRef, IntRef, FloatRef, ColourRef, TextRef>;

// One stored value: where it sits in the INI file and how to reach the matching member of a
// Settings.
struct Key {
  const char* section;
  const char* name;
  Field field;
  bool readBack = true;  // false: test parameters, written at exit but never read
};

// The unary plus turns the captureless lambda into a plain function pointer, and decltype(auto) on
// the parenthesised member keeps the return a reference, so one macro fits every Field
// alternative.
#define TSAA_FIELD(expr) (+[](Settings& s) -> decltype(auto) { return (s.expr); })

// Every stored value, in one place. Defaults are those of a fresh Settings.
const std::vector<Key>& Keys() {
  // Built once on first call and shared by Load, Save, SetOption, SettingRange and
  // SettingKeyNames; its order is the order Save writes and SettingKeyNames reports.
  static const std::vector<Key> keys = {
      {"TestOptions", "SaveWAV", TSAA_FIELD(saveWav)},
      {"TestOptions", "Range2020", TSAA_FIELD(range2020)},
      {"TestOptions", "Normalize", TSAA_FIELD(normalize)},
      {"TestOptions", "LegacyAWeighting", TSAA_FIELD(legacyAWeighting)},
      {"TestOptions", "CalFreq", TSAA_FIELD(calFreq)},
      {"TestOptions", "SmallSpec", TSAA_FIELD(smallSpectrum)},
      {"TestOptions", "FullFreqs", TSAA_FIELD(fullFrequencies)},
      {"TestOptions", "SpectrumTops", TSAA_FIELD(spectrumTops)},
      {"TestOptions", "InvertColors", TSAA_FIELD(invertColors)},
      {"TestOptions", "LineWidth", TSAA_FIELD(lineWidth)},
      {"TestOptions", "GraphColors0", TSAA_FIELD(graphColors[0])},
      {"TestOptions", "GraphColors1", TSAA_FIELD(graphColors[1])},
      {"TestOptions", "GraphColors2", TSAA_FIELD(graphColors[2])},
      {"TestOptions", "GraphColors3", TSAA_FIELD(graphColors[3])},
      {"TestOptions", "SkinNum", TSAA_FIELD(skinNum)},
      {"TestOptions", "Language", TSAA_FIELD(language)},
      {"TestOptions", "FR_LF", TSAA_FIELD(params.frLow), false},
      {"TestOptions", "FR_HF", TSAA_FIELD(params.frHigh), false},
      {"TestOptions", "NL_DS", TSAA_FIELD(params.noiseDither), false},
      {"TestOptions", "DR_AMP", TSAA_FIELD(params.drAmplitude), false},
      {"TestOptions", "DR_FREQ", TSAA_FIELD(params.drFrequency), false},
      {"TestOptions", "THDA", TSAA_FIELD(params.thdAmplitude), false},
      {"TestOptions", "THDF", TSAA_FIELD(params.thdFrequency), false},
      {"TestOptions", "IMDF1", TSAA_FIELD(params.imdF1), false},
      {"TestOptions", "IMDF2", TSAA_FIELD(params.imdF2), false},
      {"TestOptions", "IMDA1", TSAA_FIELD(params.imdA1), false},
      {"TestOptions", "IMDA2", TSAA_FIELD(params.imdA2), false},
      {"TestOptions", "CT_FREQ1", TSAA_FIELD(params.ctFreq[0]), false},
      {"TestOptions", "CT_FREQ2", TSAA_FIELD(params.ctFreq[1]), false},
      {"TestOptions", "CT_FREQ3", TSAA_FIELD(params.ctFreq[2]), false},
      {"TestOptions", "SIMD_FREQ1", TSAA_FIELD(params.simdFreq[0]), false},
      {"TestOptions", "SIMD_FREQ2", TSAA_FIELD(params.simdFreq[1]), false},
      {"TestOptions", "SIMD_FREQ3", TSAA_FIELD(params.simdFreq[2]), false},
      {"TestOptions", "FRS_Thorough", TSAA_FIELD(params.frsThorough), false},
      {"TestOptions", "FRS_Subwoofer", TSAA_FIELD(params.frsSubwoofer), false},
      {"TestOptions", "FRS_PlotTHD", TSAA_FIELD(params.frsPlotThd), false},
      {"TestOptions", "RelativeTHD", TSAA_FIELD(params.relativeThd), false},
      {"TestOptions", "ThdF1", TSAA_FIELD(params.thdF1), false},
      {"TestOptions", "ThdF2", TSAA_FIELD(params.thdF2), false},
      {"TestOptions", "ThdNFreqz", TSAA_FIELD(params.thdTones), false},
      {"TestOptions", "ThdLowAmp", TSAA_FIELD(params.thdLowAmp), false},
      {"TestOptions", "ThdAmpThresh1", TSAA_FIELD(params.thdAmpThresh1), false},
      {"TestOptions", "ThdAmpThresh2", TSAA_FIELD(params.thdAmpThresh2), false},
      {"TestOptions", "Type", TSAA_FIELD(testType)},
      {"TestOptions", "TestingMode", TSAA_FIELD(testingMode)},
      {"TestOptions", "ThdMethod", TSAA_FIELD(thdMethod)},
      {"TestOptions", "SpecWinW", TSAA_FIELD(specWindowWidth)},
      {"TestOptions", "SpecWinH", TSAA_FIELD(specWindowHeight)},
      {"TestOptions", "AdjustLevels", TSAA_FIELD(adjustLevels)},
      {"EnabledTests", "FR", TSAA_FIELD(enabledTests[0])},
      {"EnabledTests", "NL", TSAA_FIELD(enabledTests[1])},
      {"EnabledTests", "DR", TSAA_FIELD(enabledTests[2])},
      {"EnabledTests", "THD", TSAA_FIELD(enabledTests[3])},
      {"EnabledTests", "IMD", TSAA_FIELD(enabledTests[4])},
      {"EnabledTests", "CT", TSAA_FIELD(enabledTests[5])},
      {"EnabledTests", "SIMD", TSAA_FIELD(enabledTests[6])},
      {"EnabledTests", "FRS", TSAA_FIELD(enabledTests[7])},
      {"EnabledTests", "THDAC", TSAA_FIELD(enabledTests[8])},
      {"WF", "UseWDM", TSAA_FIELD(useWdm)},
      {"WF", "UseMono", TSAA_FIELD(mono)},
      {"WF", "AllAlsaDevices", TSAA_FIELD(allAlsaDevices)},
      {"WFOut", "Res", TSAA_FIELD(output.res)},
      {"WFOut", "Samp", TSAA_FIELD(output.samp)},
      {"WFOut", "Dev", TSAA_FIELD(output.dev)},
      {"WFOut", "DevName", TSAA_FIELD(output.devName)},
      {"WFIn", "Res", TSAA_FIELD(input.res)},
      {"WFIn", "Samp", TSAA_FIELD(input.samp)},
      {"WFIn", "Dev", TSAA_FIELD(input.dev)},
      {"WFIn", "DevName", TSAA_FIELD(input.devName)},
      {"LastDir", "Dir", TSAA_FIELD(lastDir)},
      {"LastDir", "Filter", TSAA_FIELD(lastFilter)},
      {"System", "Width", TSAA_FIELD(windowWidth)},
      {"System", "Height", TSAA_FIELD(windowHeight)},
      {"MRU folders", "Dir1", TSAA_FIELD(recentFolders[0])},
      {"MRU folders", "Dir2", TSAA_FIELD(recentFolders[1])},
      {"MRU folders", "Dir3", TSAA_FIELD(recentFolders[2])},
      {"MRU folders", "Dir4", TSAA_FIELD(recentFolders[3])},
      {"MRU folders", "Dir5", TSAA_FIELD(recentFolders[4])},
      {"MRU folders", "Dir6", TSAA_FIELD(recentFolders[5])},
      {"MRU folders", "Dir7", TSAA_FIELD(recentFolders[6])},
      {"MRU folders", "Dir8", TSAA_FIELD(recentFolders[7])},
  };
  return keys;
}

#undef TSAA_FIELD

// The "Section/Key" path QSettings uses for a key inside an INI section.
QString KeyPath(const Key& k) { return QString::fromLatin1(k.section) + '/' + QString::fromLatin1(k.name); }

bool IsRecentFolder(const Key& k) { return std::string_view(k.section) == "MRU folders"; }

// What each number may hold: beyond these a test would run for hours, ask for
// gigabytes or draw a picture no screen shows. Frequencies are never zero;
// levels are at most full scale.
struct Range {
  // Matched against the bare key name only, so "Res", "Samp" and "Dev" bound both WFOut and WFIn,
  // and "Width" and "Height" bound the System section.
  const char* name;
  double min;
  double max;
};
constexpr double kMaxFrequency = 96000;  // half the highest rate
constexpr Range kRanges[] = {
    {"CalFreq", 10, kMaxFrequency},     {"LineWidth", 1, 16},
    {"FR_LF", 1, kMaxFrequency},        {"FR_HF", 1, kMaxFrequency},
    {"DR_AMP", -150, 0},                {"DR_FREQ", 10, kMaxFrequency},
    {"THDA", -150, 0},                  {"THDF", 10, kMaxFrequency},
    {"IMDF1", 10, kMaxFrequency},       {"IMDF2", 10, kMaxFrequency},
    {"IMDA1", -150, 0},                 {"IMDA2", -150, 0},
    {"CT_FREQ1", 10, kMaxFrequency},    {"CT_FREQ2", 10, kMaxFrequency},
    {"CT_FREQ3", 10, kMaxFrequency},    {"SIMD_FREQ1", 10, kMaxFrequency},
    {"SIMD_FREQ2", 10, kMaxFrequency},  {"SIMD_FREQ3", 10, kMaxFrequency},
    {"ThdF1", 10, kMaxFrequency},       {"ThdF2", 10, kMaxFrequency},
    {"ThdNFreqz", 1, 500},              {"ThdLowAmp", -150, 0},
    {"ThdAmpThresh1", -150, 0},         {"ThdAmpThresh2", -150, 0},
    {"Type", 0, 1},                     {"TestingMode", 0, 4},
    {"ThdMethod", 0, 3},                {"SpecWinW", 100, 8192},
    {"SpecWinH", 100, 8192},            {"AdjustLevels", 0, 1},
    {"Res", 8, 33},                     {"Samp", 4410, 19200},
    {"Dev", 0, 1023},                   {"Filter", 0, 64},
    {"Width", 100, 16384},              {"Height", 100, 16384},
};

// Linear search by bare name; keys without an entry, such as flags and text, have no range.
const Range* RangeOf(const Key& k) {
  for (const Range& r : kRanges)
    if (std::string_view(r.name) == k.name) return &r;
  return nullptr;
}

bool InRange(const Key& k, double v) {
  const Range* r = RangeOf(k);
  if (!r) return true;
  // Written as a negated conjunction so that NaN fails as well as any value outside the bounds.
  if (!(v >= r->min && v <= r->max)) return false;
  const std::string_view name = k.name;
  // Samp is stored as the rate divided by 10, so 4800 stands for 48000; the value must be whole
  // and ten times it must be a listed rate.
  if (name == "Samp") return IsListedSampleRate(int32_t(v) * 10) && double(int32_t(v)) == v;
  // Res must be a whole number naming a known format code, not just any value from 8 to 33.
  if (name == "Res") return IsFormatCode(int32_t(v)) && double(int32_t(v)) == v;
  return true;
}

// Ten significant digits print every int32 exactly and drop trailing zeros, so 997 shows as "997".
std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// Called only for keys InRange rejected, which always have a range entry; the two listed keys
// spell out their allowed values, the rest give their numeric bounds.
std::string RangeFault(const Key& k, double v) {
  const std::string_view name = k.name;
  std::string allowed;
  if (name == "Samp") {
    allowed = "the rate / 10: one of 4410, 4800, 8820, 9600, 17640, 19200";
  } else if (name == "Res") {
    allowed = "one of 8, 16, 24, 32, 33";
  } else {
    const Range* r = RangeOf(k);
    allowed = Number(r->min) + " to " + Number(r->max);
  }
  return "value " + Number(v) + " for option " + std::string(k.name) + " is out of range (" + allowed + ")";
}

// Accepts decimal, or hexadecimal with a 0x or 0X prefix, after trimming; anything else, including
// a value too large for 64 bits, returns false and leaves `out` untouched.
bool ParseInt(const QString& text, int64_t& out) {
  bool ok = false;
  const QString t = text.trimmed();
  qlonglong v = t.startsWith("0x", Qt::CaseInsensitive) ? t.mid(2).toLongLong(&ok, 16) : t.toLongLong(&ok, 10);
  if (!ok) return false;
  out = v;
  return true;
}

// Saturates rather than wraps, so a stored 5000000000 reads as 2147483647.
int32_t ClampToInt32(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return int32_t(v);
}

// Reads one stored value into `s`; a value that is missing, not a number or
// out of range keeps the default (the last is listed in `faults`).
void ReadKey(const QSettings& store, const Key& k, Settings& s, std::vector<std::string>* faults) {
  const QVariant v = store.value(KeyPath(k));
  // A key absent from the file keeps its default and adds no fault.
  if (!v.isValid()) return;
  if (std::holds_alternative<TextRef>(k.field)) {
    // Text values are taken as stored, with no range check.
    std::get<TextRef>(k.field)(s) = v.toString().toStdString();
    return;
  }
  int64_t n = 0;
  // A value that is not an integer keeps the default silently, without an entry in faults.
  if (!ParseInt(v.toString(), n)) return;
  const bool hundredths = std::holds_alternative<FloatRef>(k.field);
  // Hundredths are divided with integer division before the range check, so the check sees the
  // same truncated value that is stored: 99750 is checked as 997.
  const double value = hundredths ? double(ClampToInt32(n) / 100) : double(n);
  // Flags skip the range check; any nonzero integer reads as true.
  if (!std::holds_alternative<FlagRef>(k.field) && !InRange(k, value)) {
    if (faults) faults->push_back(RangeFault(k, value));
    return;
  }
  std::visit(
      [&](auto ref) {
        using R = decltype(ref);
        if constexpr (std::is_same_v<R, FlagRef>) {
          ref(s) = n != 0;
        } else if constexpr (std::is_same_v<R, IntRef>) {
          ref(s) = ClampToInt32(n);
        } else if constexpr (std::is_same_v<R, FloatRef>) {
          ref(s) = float(ClampToInt32(n) / 100);  // integer division: 99750 reads back as 997
        } else if constexpr (std::is_same_v<R, ColourRef>) {
          ref(s) = uint32_t(n);
        }
      },
      k.field);
}

// The inverse of ReadKey: flags become 0 or 1, fractional numbers become hundredths through
// ToHundredths, colours stay unsigned and text becomes a QString.
QVariant StoredValue(const Key& k, Settings& s) {
  return std::visit(
      [&](auto ref) -> QVariant {
        using R = decltype(ref);
        if constexpr (std::is_same_v<R, FlagRef>) return ref(s) ? 1 : 0;
        else if constexpr (std::is_same_v<R, IntRef>) return ref(s);
        else if constexpr (std::is_same_v<R, FloatRef>) return ToHundredths(ref(s));
        else if constexpr (std::is_same_v<R, ColourRef>) return ref(s);
        else return QString::fromStdString(ref(s));
      },
      k.field);
}

// Case-insensitive after trimming, so "Yes" and " ON " are accepted; anything else returns false
// and leaves `out` untouched.
bool ParseFlag(std::string_view text, bool& out) {
  const QString t = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().toLower();
  if (t == "1" || t == "true" || t == "on" || t == "yes") return out = true, true;
  if (t == "0" || t == "false" || t == "off" || t == "no") return out = false, true;
  return false;
}

}  // namespace

// XDG_CONFIG_HOME counts only when it is an absolute path; otherwise HOME is used, and with HOME
// unset as well the path is relative to the working directory, "./.config/Tessaro/Tsaa.conf".
std::string DefaultSettingsPath() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : ".") + "/.config";
  }
  return base + "/Tessaro/Tsaa.conf";
}

int32_t ToHundredths(float value) {
  if (!std::isfinite(value)) return 0;
  // A value typed as 40.1 is held as 40.09999...; a tiny nudge away from zero
  // keeps such decimal inputs from losing their last hundredth.
  const double scaled = double(value) * 100.0;
  // Example: 40.1f scales to about 4009.9998, the nudge makes it about 4010.0008, and truncation
  // gives 4010 instead of 4009; -3 becomes -300.001 and still truncates to -300.
  const double nudged = scaled + (scaled < 0 ? -1e-3 : 1e-3);
  // The clamp keeps the conversion to int64 defined for huge floats; ClampToInt32 then saturates
  // to the int32 limits.
  return ClampToInt32(int64_t(std::trunc(std::clamp(nudged, -3e9, 3e9))));
}

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

std::string SettingsStore::FileFault() const {
  const RegularFile file = RegularFile::Open(path_);
  if (file.fault() == ReadFault::Open) return std::string();  // none yet: the defaults
  if (file.fault() != ReadFault::None) return ReadFaultText(file.fault());
  // The size is checked only after a successful open, so an oversized regular file is refused
  // before QSettings parses it.
  if (file.size() > kSmallFileCap) return ReadFaultText(ReadFault::TooLarge);
  return std::string();
}

Settings SettingsStore::Load(std::vector<std::string>* faults) const {
  Settings s;
  // A FIFO or a device would block or never end: such a file is not read.
  if (!FileFault().empty()) return s;
  // decodeName turns the byte path into a QString using the local file-name encoding.
  QSettings store(QFile::decodeName(path_.c_str()), QSettings::IniFormat);
  for (const Key& k : Keys()) {
    if (k.readBack) ReadKey(store, k, s, faults);
  }
  if (s.skinNum < 0 || s.skinNum > 1) s.skinNum = 0;  // beyond the list of two looks
  return s;
}

bool SettingsStore::Save(const Settings& settings, SaveScope scope) const {
  Settings s = settings;  // the accessors hand out references
  // The settings layer edits a private copy of the file; the result is read
  // back, since that layer does not always notice a failed write itself,
  // and then replaces the file in one step: a full disk never leaves a
  // truncated settings file, and the file keeps its name, mode and owner.
  const QTemporaryDir scratch;
  // Without a scratch directory nothing is written and the old file stays as it was.
  if (!scratch.isValid()) return false;
  const QString work = scratch.filePath("edit.conf");
  const QString check = scratch.filePath("check.conf");
  {
    // The current file is copied into the scratch directory so that keys this program does not
    // list survive the edit; a file that is not regular, too large or unreadable stops the save,
    // while a missing file does not.
    const FileBytes old = ReadRegularFile(path_);
    if (old.fault == ReadFault::NotRegular || old.fault == ReadFault::TooLarge || old.fault == ReadFault::Read)
      return false;
    QFile copy(work);
    if (!copy.open(QIODevice::WriteOnly) ||
        copy.write(reinterpret_cast<const char*>(old.bytes.data()), qint64(old.bytes.size())) != qint64(old.bytes.size()))
      return false;
  }
  // Every value set and every key removed is recorded so that the read-back below can check each
  // one.
  std::vector<std::pair<QString, QVariant>> written;
  std::vector<QString> removed;
  bool ok;
  {
    QSettings store(work, QSettings::IniFormat);
    for (const Key& k : Keys()) {
      const bool system = std::string_view(k.section) == "System";
      // Options skips the System section, System writes only that section, and All writes
      // everything.
      if ((scope == SaveScope::Options && system) || (scope == SaveScope::System && !system)) continue;
      // Recent-folder keys are always text, so the std::get cannot throw.
      if (IsRecentFolder(k) && std::get<TextRef>(k.field)(s).empty()) {
        store.remove(KeyPath(k));  // empty entries of the recent-folder list are not kept
        removed.push_back(KeyPath(k));
        continue;
      }
      written.emplace_back(KeyPath(k), StoredValue(k, s));
      store.setValue(written.back().first, written.back().second);
    }
    store.sync();
    // The status after sync is the first check of the write; the read-back below is the second.
    ok = store.status() == QSettings::NoError;
  }
  // Read back under a name the settings layer has not cached.
  ok = ok && QFile::rename(work, check);
  if (ok) {
    const QSettings back(check, QSettings::IniFormat);
    ok = back.status() == QSettings::NoError;
    // Values are compared as strings, the form the INI file holds them in, so a stored 4010 must
    // read back as "4010".
    for (const auto& [key, value] : written) ok = ok && back.value(key).toString() == value.toString();
    for (const QString& key : removed) ok = ok && !back.contains(key);
  }
  if (!ok) return false;
  // The bytes for the real file come from the verified copy, not from memory, so what lands at
  // path_ is exactly what was read back.
  const FileBytes fresh = ReadRegularFile(QFile::encodeName(check).toStdString());
  if (fresh.fault != ReadFault::None) return false;
  const QFileInfo info(QFile::decodeName(path_.c_str()));
  // The settings folder is created when it is missing, as on a first save.
  QDir().mkpath(info.absolutePath());
  return WriteFileAtomically(path_, fresh.bytes) == WriteFault::None;
}

// Looks the key up among all stored keys, test parameters included, then parses the value by the
// key's type and checks it against the same ranges Load uses.
bool SetOption(Settings& settings, std::string_view key, std::string_view value, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  const QString wanted = QString::fromUtf8(key.data(), qsizetype(key.size())).trimmed();
  // A slash switches matching from the bare name to the full Section/Key path.
  const bool qualified = wanted.contains('/');
  const Key* found = nullptr;
  int matches = 0;
  for (const Key& k : Keys()) {
    const QString name = qualified ? KeyPath(k) : QString::fromLatin1(k.name);
    // Matching ignores case, so "fr_lf" finds FR_LF; every match is counted so that an ambiguous
    // bare name such as "Res" or "Dev" is refused rather than guessed.
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
      found = &k;
      ++matches;
    }
  }
  if (matches == 0) return fail("unknown option \"" + std::string(key) + "\"");
  if (matches > 1) {
    return fail("option \"" + std::string(key) + "\" exists in several sections; write it as Section/Key");
  }
  const QString text = QString::fromUtf8(value.data(), qsizetype(value.size())).trimmed();
  // The reason quotes the value as it was given, before trimming.
  const std::string bad = "bad value \"" + std::string(value) + "\" for option " + std::string(found->name);
  return std::visit(
      [&](auto ref) -> bool {
        using R = decltype(ref);
        if constexpr (std::is_same_v<R, FlagRef>) {
          bool b = false;
          // The untrimmed value goes to ParseFlag, which trims it itself.
          if (!ParseFlag(value, b)) return fail(bad);
          ref(settings) = b;
        } else if constexpr (std::is_same_v<R, IntRef> || std::is_same_v<R, ColourRef>) {
          int64_t n = 0;
          if (!ParseInt(text, n)) return fail(bad);
          if constexpr (std::is_same_v<R, IntRef>) {
            // Values outside int32 are refused outright, unlike ReadKey, which saturates them.
            if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return fail(bad);
            if (!InRange(*found, double(n))) return fail(RangeFault(*found, double(n)));
            ref(settings) = int32_t(n);
          } else {
            // Colours take any 32-bit unsigned value, written in hex or decimal.
            if (n < 0 || n > 0xFFFFFFFFLL) return fail(bad);
            if (!InRange(*found, double(n))) return fail(RangeFault(*found, double(n)));
            ref(settings) = uint32_t(n);
          }
        } else if constexpr (std::is_same_v<R, FloatRef>) {
          bool ok = false;
          const double d = text.toDouble(&ok);
          // Fractional values are taken as the user sees them, not in hundredths: "997.5" stores
          // 997.5 and is range-checked as 997.5.
          if (!ok || !std::isfinite(d)) return fail(bad);
          if (!InRange(*found, d)) return fail(RangeFault(*found, d));
          ref(settings) = float(d);
        } else {
          // Text values are stored exactly as given, without the trimming applied to numbers.
          ref(settings) = std::string(value);
        }
        return true;
      },
      found->field);
}

// Finds the key whose member lives at `field` by taking each accessor's address within this same
// `settings`, so `field` must point into that object; an address that matches no key, or a key
// without a range entry, gives nullopt.
std::optional<std::pair<double, double>> SettingRange(Settings& settings, const void* field) {
  for (const Key& k : Keys()) {
    const void* address = std::visit([&](auto ref) -> const void* { return &ref(settings); }, k.field);
    if (address != field) continue;
    const Range* r = RangeOf(k);
    if (!r) return std::nullopt;
    return std::make_pair(r->min, r->max);
  }
  return std::nullopt;
}

std::vector<std::string> SettingKeyNames() {
  std::vector<std::string> names;
  // Test parameters are listed too, although Load never reads them.
  for (const Key& k : Keys()) names.push_back(KeyPath(k).toStdString());
  return names;
}

}  // namespace tsaa
