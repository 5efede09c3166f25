// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/audio/device_manager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "app/audio/device_events.h"
#include "app/audio/device_texts.h"
#include "support/core_app.h"

namespace tsaa {
namespace {

// Returns the check support's shared QCoreApplication; the event-delivery tests call it first so
// that a Qt application exists before they process queued signals.
QCoreApplication& App() { return check::CoreApp(); }

// A device kind whose every operation can be told to fail with a text, and
// that remembers what it was asked.
class FakeDevice : public CAbstractDevice {
 public:
  // Each fake answers with `outputs` output entries and `inputs` input entries, each named with
  // `prefix`. It passes a null pointer to the base.
  FakeDevice(std::string prefix, int outputs, int inputs)
      : CAbstractDevice(nullptr), prefix_(std::move(prefix)), outputs_(outputs), inputs_(inputs) {}

  // An operation name missing from this map succeeds and returns 1. A name present makes Result
  // set that sentence as the device error and return 0.
  std::map<std::string, std::string> failures;  // operation -> lastError text
  // Operation names in call order, filled by Result and GetRecording. Tests read the last entry,
  // or check that the vector stays empty to show that a kind was never reached.
  std::vector<std::string> calls;
  // The descriptors passed to the last OpenOutput or OpenInput, kept so that tests can check each
  // field the manager built.
  WaveFormatEx plain;
  WaveFormatExtensible extensible;
  // Stays -1 until an open stores the manager's extensible choice.
  int useExtensible = -1;
  // Stays -99 until an open stores the id of the selected entry. Output ids are index + 10 and
  // input ids are index + 20, so a test can tell which entry was used.
  int deviceId = -99;
  StreamFormat played;
  // Stays -1 until StartRecording stores the frame count it was given.
  int recordFrames = -1;
  // When set, GetRecording returns null, so a test can check that the manager passes a null
  // recording on.
  bool recordingIsNull = false;

  int GetOutputCount() override { return outputs_; }
  // An index at or past the count returns 0. Otherwise the entry gets id index + 10 and points
  // back at this fake; for example, [B] index 0 gets id 10.
  int GetOutputInfo(int index, DeviceInfo& entry) override {
    if (index >= outputs_) return 0;
    FillDeviceInfo(entry, prefix_, "out " + std::to_string(index));
    entry.deviceId = index + 10;
    entry.device = this;
    return 1;
  }
  // Stores every argument before asking Result, so the descriptors can be inspected even when the
  // open is made to fail.
  int OpenOutput(const WaveFormatEx& p, const WaveFormatExtensible& e, int useExt, int id) override {
    plain = p;
    extensible = e;
    useExtensible = useExt;
    deviceId = id;
    return Result("OpenOutput");
  }
  int CloseOutput() override { return Result("CloseOutput"); }
  // Keeps only the format; the waveform is ignored.
  int Play(const Waveform& w, const StreamFormat& f) override {
    played = f;
    (void)w;
    return Result("Play");
  }
  int StopPlayback() override { return Result("StopPlayback"); }
  int ReleasePlayback() override { return Result("ReleasePlayback"); }
  int GetInputCount() override { return inputs_; }
  // Input ids are index + 20, so [A] in 1 gets id 21.
  int GetInputInfo(int index, DeviceInfo& entry) override {
    if (index >= inputs_) return 0;
    FillDeviceInfo(entry, prefix_, "in " + std::to_string(index));
    entry.deviceId = index + 20;
    entry.device = this;
    return 1;
  }
  // Also stores `f` in the base's inputFormat, whose sampleRate sets the rate of the waveform
  // GetRecording returns.
  int OpenInput(const WaveFormatEx& p, const WaveFormatExtensible& e, int useExt, int id,
                const StreamFormat& f) override {
    plain = p;
    extensible = e;
    useExtensible = useExt;
    deviceId = id;
    inputFormat = f;
    return Result("OpenInput");
  }
  int CloseInput() override { return Result("CloseInput"); }
  int StartRecording(int frames) override {
    recordFrames = frames;
    return Result("StartRecording");
  }
  int StopRecording() override { return Result("StopRecording"); }
  // Logs the call, then returns either null or a 100-frame waveform at the input rate. Its left
  // channel is the ramp i/100, so left[50] is 0.5, and its right channel is left at zero.
  std::unique_ptr<Waveform> GetRecording() override {
    calls.push_back("GetRecording");
    if (recordingIsNull) return nullptr;
    auto w = std::make_unique<Waveform>(100, float(inputFormat.sampleRate));
    for (int i = 0; i < 100; ++i) w->left()[i] = float(i) / 100.0f;
    return w;
  }

 private:
  // Shared end of every forwarding operation. The manager turns a 0 into a DeviceError whose text
  // is "<sentence> \nDRIVER REPORTED: fake driver text".
  int Result(const std::string& op) {
    calls.push_back(op);
    auto it = failures.find(op);
    if (it == failures.end()) return 1;
    SetError(it->second.c_str(), "fake driver text");
    return 0;
  }
  std::string prefix_;
  int outputs_, inputs_;
};

// A manager built from two fakes: [A] with two outputs and two inputs, and [B] with one output and
// no inputs. The manager owns both fakes; `a` and `b` are non-owning pointers that stay valid only
// while `manager` lives.
struct Rig {
  AudioDeviceManager manager{nullptr};
  FakeDevice* a = nullptr;
  FakeDevice* b = nullptr;
  Rig() {
    auto first = std::make_unique<FakeDevice>("[A] ", 2, 2);
    auto second = std::make_unique<FakeDevice>("[B] ", 1, 0);
    // The raw pointers are taken before the unique_ptrs are moved into the vector, because after
    // the move the unique_ptrs are empty.
    a = first.get();
    b = second.get();
    std::vector<std::unique_ptr<CAbstractDevice>> kinds;
    kinds.push_back(std::move(first));
    kinds.push_back(std::move(second));
    // The order of the vector becomes the order of the lists: every [A] entry comes before [B]'s.
    manager.BuildDeviceLists(std::move(kinds));
  }
};

TEST(DeviceManager, ListsEveryKindsOutputsThenInputsInOrder) {
  Rig rig;
  // 2 outputs from [A] + 1 from [B] = 3; 2 inputs from [A] + 0 from [B] = 2.
  ASSERT_EQ(rig.manager.outputCount(), 3);
  ASSERT_EQ(rig.manager.inputCount(), 2);
  const auto& out = rig.manager.Outputs();
  EXPECT_STREQ(out[0].name, "[A] out 0");
  EXPECT_STREQ(out[1].name, "[A] out 1");
  EXPECT_STREQ(out[2].name, "[B] out 0");
  // The third output is [B]'s index 0, so its id is 0 + 10 = 10, not 12. Each entry keeps its own
  // kind's index rather than its position in the list.
  EXPECT_EQ(out[2].device, rig.b);
  EXPECT_EQ(out[2].deviceId, 10);
  EXPECT_STREQ(rig.manager.Inputs()[1].name, "[A] in 1");
  EXPECT_EQ(rig.manager.Inputs()[1].device, rig.a);
  // Both tables end in 0, and memcmp over sizeof compares the terminator as well, so extra
  // trailing values also fail the check.
  const int32_t bits[] = {8, 16, 24, 32, 33, 0};
  const int32_t rates[] = {44100, 48000, 88200, 96000, 176400, 192000, 0};
  EXPECT_EQ(std::memcmp(out[0].bits, bits, sizeof(bits)), 0);
  EXPECT_EQ(std::memcmp(out[0].rates, rates, sizeof(rates)), 0);
  EXPECT_EQ(out[0].isAsio, 0);
  // Defaults of the two stream formats.
  EXPECT_EQ(rig.manager.output, (StreamFormat{44100, 16, 2, 2, 0}));
  EXPECT_EQ(rig.manager.input, (StreamFormat{44100, 16, 2, 2, 0}));
  // Extensible descriptors are chosen by default.
  EXPECT_EQ(rig.manager.useExtensible, 1);
}

TEST(DeviceManager, BuildsBothDescriptorsForEveryFormatCode) {
  struct Case {
    int32_t code;
    uint16_t tag, bits, valid;
    int32_t bytes;
    FormatGuid sub;
  };
  // Each case lists the code, plain tag, container bits, valid bits, bytes per sample and subtype.
  // Code 33 is the only one with tag 3 and the float subtype, yet it still uses 32 bits in 4
  // bytes.
  const Case cases[] = {{8, 1, 8, 8, 1, kSubtypePcm},
                        {16, 1, 16, 16, 2, kSubtypePcm},
                        {24, 1, 24, 24, 3, kSubtypePcm},
                        {32, 1, 32, 32, 4, kSubtypePcm},
                        {33, 3, 32, 32, 4, kSubtypeIeeeFloat}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A fresh Rig for each case, so the state one case leaves in the fakes cannot leak into the
    // next.
    Rig rig;
    // Device index 2 selects [B] out 0. Bytes per sample is given as 0, so the check below shows
    // that OpenOutput derives it from the code.
    rig.manager.output = StreamFormat{96000, c.code, 2, 0, 2};
    rig.manager.useExtensible = 0;
    rig.manager.OpenOutput();
    EXPECT_EQ(rig.manager.output.bytesPerSample, c.bytes);
    const WaveFormatEx& p = rig.b->plain;
    EXPECT_EQ(p.wFormatTag, c.tag);
    EXPECT_EQ(p.nChannels, 2);
    EXPECT_EQ(p.nSamplesPerSec, 96000u);
    // Worked for code 24: 96000 × 3 × 2 = 576000 bytes per second, with a block align of 3 × 2 =
    // 6.
    EXPECT_EQ(p.nAvgBytesPerSec, 96000u * c.bytes * 2);
    EXPECT_EQ(p.nBlockAlign, c.bytes * 2);
    EXPECT_EQ(p.wBitsPerSample, c.bits);
    EXPECT_EQ(p.cbSize, 0);
    const WaveFormatExtensible& e = rig.b->extensible;
    // The extensible wrapper always carries its own tag and cbSize 22, and copies the block align
    // from the plain descriptor.
    EXPECT_EQ(e.format.wFormatTag, 0xFFFE);
    EXPECT_EQ(e.format.cbSize, 22);
    EXPECT_EQ(e.format.nBlockAlign, p.nBlockAlign);
    EXPECT_EQ(e.wValidBitsPerSample, c.valid);
    // Mask 3 covers the two channels of a stereo stream.
    EXPECT_EQ(e.dwChannelMask, 3u);
    EXPECT_EQ(e.SubFormat, c.sub);
    // FormatCodeOf maps both descriptors back to the same code, so the round trip loses nothing.
    EXPECT_EQ(FormatCodeOf(p), c.code);
    EXPECT_EQ(FormatCodeOf(e), c.code);
    // The selected entry's own device and id, and the extensible choice.
    EXPECT_EQ(rig.b->deviceId, 10);
    EXPECT_EQ(rig.b->useExtensible, 0);
    EXPECT_TRUE(rig.a->calls.empty());
  }
}

TEST(DeviceManager, InputOpensWithItsFormatOnTheSelectedInput) {
  Rig rig;
  // Device index 1 selects [A] in 1, which has id 21. Bytes per sample 0 must become 3 for 24
  // bits, and the default extensible choice 1 is passed through.
  rig.manager.input = StreamFormat{48000, 24, 2, 0, 1};
  rig.manager.OpenInput();
  EXPECT_EQ(rig.a->deviceId, 21);
  EXPECT_EQ(rig.a->useExtensible, 1);
  EXPECT_EQ(rig.a->plain.wBitsPerSample, 24);
  EXPECT_EQ(rig.manager.input.bytesPerSample, 3);
  rig.manager.StartRecording(12345);
  EXPECT_EQ(rig.a->recordFrames, 12345);
}

TEST(DeviceManager, EveryForwardingOperationThrowsTheDeviceText) {
  const std::vector<std::pair<std::string, std::function<void(AudioDeviceManager&)>>> ops = {
      {"OpenOutput", [](AudioDeviceManager& m) { m.OpenOutput(); }},
      {"OpenInput", [](AudioDeviceManager& m) { m.OpenInput(); }},
      {"CloseOutput", [](AudioDeviceManager& m) { m.CloseOutput(); }},
      {"Play", [](AudioDeviceManager& m) { m.Play(Waveform(10, 44100)); }},
      {"StopPlayback", [](AudioDeviceManager& m) { m.StopPlayback(); }},
      {"ReleasePlayback", [](AudioDeviceManager& m) { m.ReleasePlayback(); }},
      {"CloseInput", [](AudioDeviceManager& m) { m.CloseInput(); }},
      {"StartRecording", [](AudioDeviceManager& m) { m.StartRecording(100); }},
      {"StopRecording", [](AudioDeviceManager& m) { m.StopRecording(); }},
  };
  for (const auto& [name, call] : ops) {
    SCOPED_TRACE(name);
    Rig rig;
    // Both selections are on [A], so every operation, whether output or input, reaches `a`.
    rig.manager.output.deviceIndex = 1;  // [A] out 1
    rig.manager.input.deviceIndex = 0;   // [A] in 0
    // A first call without a failure shows the operation works on this selection, so the throw
    // below can only come from the armed failure.
    EXPECT_NO_THROW(call(rig.manager));
    rig.a->failures[name] = "Cannot do " + name;
    try {
      call(rig.manager);
      ADD_FAILURE() << "no failure raised";
    } catch (const DeviceError& e) {
      // The sentence is followed by a space before the newline, then the driver's own text.
      EXPECT_EQ(std::string(e.what()), "Cannot do " + name + " \nDRIVER REPORTED: fake driver text");
    }
    // The failing operation is the last one logged, so the manager made no further device call
    // after the failure.
    EXPECT_EQ(rig.a->calls.back(), name);
    EXPECT_TRUE(rig.b->calls.empty());
  }
}

TEST(DeviceManager, PlayPassesTheOutputFormat) {
  Rig rig;
  rig.manager.output = StreamFormat{88200, 33, 2, 4, 0};
  // Device index 0 selects [A] out 0; Play hands the manager's whole output format to the device.
  rig.manager.Play(Waveform(5, 88200));
  EXPECT_EQ(rig.a->played, rig.manager.output);
}

TEST(DeviceManager, AStaleSelectionFailsInsteadOfCrashing) {
  Rig rig;
  // Index 3 is past the three outputs and -1 is before the first input. The manager throws before
  // any device is called, and GetRecording returns null instead of throwing.
  rig.manager.output.deviceIndex = 3;
  rig.manager.input.deviceIndex = -1;
  EXPECT_THROW(rig.manager.OpenOutput(), DeviceError);
  EXPECT_THROW(rig.manager.Play(Waveform(1, 44100)), DeviceError);
  EXPECT_THROW(rig.manager.OpenInput(), DeviceError);
  EXPECT_EQ(rig.manager.GetRecording(), nullptr);
  EXPECT_TRUE(rig.a->calls.empty() && rig.b->calls.empty());
}

// A device's fault read in English is the device text as it always read:
// "<sentence> \nDRIVER REPORTED: <report>", the library's words as they came,
// ours filled with their names and figures.
TEST(DeviceFaults, ReadInEnglishAsTheDeviceTexts) {
  const struct {
    DeviceFault fault;
    const char* english;
  } cases[] = {
      {FaultOf(said::kDeviceNotOpened), "Audio device has not been opened"},
      {FaultOf(said::kCannotPrepareBuffer, "Device or resource busy"),
       "Cannot prepare memory buffer \nDRIVER REPORTED: Device or resource busy"},
      {FaultOf(said::kCannotPrepareBuffer, nullptr), "Cannot prepare memory buffer \nDRIVER REPORTED: "},
      {FaultOf(said::kCannotPlayBuffer, SaidLine{said::kNoPlaybackLinks, {"tsaa:out_left", "tsaa:out_right"}}),
       "Cannot play memory buffer \nDRIVER REPORTED: no playback ports are connected to tsaa:out_left or "
       "tsaa:out_right"},
      {FaultOf(said::kCannotOpenForRecording, SaidLine{said::kJackOtherRate, {"default", "48000", "44100"}}),
       "Cannot open specified audio device for recording \nDRIVER REPORTED: JACK server \"default\" runs at 48000 "
       "Hz; 44100 Hz cannot be used"},
      {FaultOf(said::kRecordingStopped, SaidLine{said::kJackStopped, {"default"}}, "shut down by the user"),
       "Recording stopped \nDRIVER REPORTED: JACK server \"default\" has stopped (shut down by the user)"},
      {FaultOf(said::kCannotCloseDevice, SaidLine{said::kDeviceNoAnswer, {}}),
       "Cannot close waveform device \nDRIVER REPORTED: The audio device does not respond"},
  };
  // For each case, English(), DeviceError::what() and the expected string must agree, and every
  // constructed fault is non-empty. Only a default DeviceFault is empty.
  for (const auto& c : cases) {
    EXPECT_EQ(English(c.fault), c.english);
    EXPECT_FALSE(c.fault.empty());
    EXPECT_EQ(DeviceError(c.fault).what(), std::string(c.english));
  }
  EXPECT_TRUE(DeviceFault{}.empty());
  // A stale selection is refused in the program's own words.
  Rig rig;
  rig.manager.output.deviceIndex = 3;
  try {
    rig.manager.OpenOutput();
    ADD_FAILURE() << "no failure raised";
  } catch (const DeviceError& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid audio device selected");
    EXPECT_EQ(e.fault().sentence.text.slot, said::kNoSuchEntry.slot);
  }
}

TEST(DeviceManager, GetRecordingPassesNullOnAndCopiesLeftInMonoMode) {
  Rig rig;
  // Index 0 selects [A] in 0. The rate 48000 becomes the fake's inputFormat, which is why the
  // recording reports 48000.
  rig.manager.input = StreamFormat{48000, 16, 2, 2, 0};
  rig.manager.OpenInput();
  auto stereo = rig.manager.GetRecording();
  ASSERT_NE(stereo, nullptr);
  EXPECT_EQ(stereo->sampleRate(), 48000.0f);
  EXPECT_EQ(stereo->right()[50], 0.0f);

  // With mono mode on, the manager copies left into right, so right[50] becomes the ramp value
  // 50/100 = 0.5 instead of 0.
  rig.manager.useMono = 1;
  auto mono = rig.manager.GetRecording();
  ASSERT_NE(mono, nullptr);
  for (int i = 0; i < mono->count(); ++i) ASSERT_EQ(mono->right()[i], mono->left()[i]) << i;
  EXPECT_FLOAT_EQ(mono->right()[50], 0.5f);

  // A null recording from the device comes back as null, not as an empty waveform.
  rig.a->recordingIsNull = true;
  EXPECT_EQ(rig.manager.GetRecording(), nullptr);
}

// The name field holds at most 127 bytes plus its terminator. The prefix is kept whole and only
// the name is shortened.
TEST(DeviceInfoName, PrefixAndNameAreCutToFitWithoutSplittingACharacter) {
  DeviceInfo entry;
  std::string longName(200, 'x');
  // 7 + 200 bytes is more than 127, so the name is cut to 127 − 7 = 120 bytes.
  FillDeviceInfo(entry, "[ALSA] ", longName);
  EXPECT_EQ(std::strlen(entry.name), 127u);
  EXPECT_EQ(std::string(entry.name).substr(0, 7), "[ALSA] ");

  DeviceInfo utf;
  // 7 + 2*60 = 127 bytes fit exactly; one more two-byte character does not.
  std::string accents;
  // 61 two-byte characters make 122 bytes; 7 + 122 = 129 is too long.
  for (int i = 0; i < 61; ++i) accents += "\xC3\xA9";
  FillDeviceInfo(utf, "[ALSA] ", accents);
  EXPECT_EQ(std::strlen(utf.name), 127u);
  std::string cut = "[ALSA] " + accents.substr(0, 120);
  EXPECT_EQ(std::string(utf.name), cut);

  DeviceInfo odd;
  // 8 + 120 = 128 is one byte too many. Cutting at 127 would split a character, so only 59
  // characters are kept: 8 + 118 = 126.
  FillDeviceInfo(odd, "[ALSA]  ", accents);  // 8-byte prefix: the 60th character no longer fits
  EXPECT_EQ(std::strlen(odd.name), 126u);
}

// No sound server and no card: the ALSA "default" entries are still there, and
// nothing tries to start a server.
TEST(DeviceManagerPlatform, WithoutAServerTheDefaultEntriesRemain) {
  ::setenv("PULSE_SERVER", "unix:/nonexistent/tsaa/native", 1);
  AudioDeviceManager manager(nullptr);
  // Builds the lists from the platform's own device kinds rather than fakes; the environment
  // variable above points the sound server at a socket that does not exist.
  manager.BuildDeviceLists(44100);
  ASSERT_GE(manager.outputCount(), 1);
  ASSERT_GE(manager.inputCount(), 1);
  EXPECT_STREQ(manager.Outputs()[0].name, "[ALSA] default");
  EXPECT_STREQ(manager.Inputs()[0].name, "[ALSA] default");
  EXPECT_EQ(manager.Outputs()[0].deviceId, -1);
  // rfind with position 0 equals 0 only when the name starts with the prefix, so no output may
  // come from the sound server.
  for (const DeviceInfo& out : manager.Outputs())
    EXPECT_NE(std::string(out.name).rfind("[PulseAudio] ", 0), 0u) << out.name;
}

TEST(DeviceEventsDelivery, PostsFromAnyThreadArriveLaterOnTheMainThread) {
  App();
  DeviceEvents events;
  std::vector<std::pair<DeviceEvent, Qt::HANDLE>> seen;
  QObject::connect(&events, &DeviceEvents::deviceEvent,
                   [&](DeviceEvent e) { seen.emplace_back(e, QThread::currentThreadId()); });
  // Posting from the main thread must not call the slot synchronously; delivery waits for the
  // event loop.
  events.Post(DeviceEvent::MM_WOM_DONE);
  EXPECT_TRUE(seen.empty()) << "delivery must not happen inside Post";
  // The worker posts and is joined before the loop runs, so both events are queued when processing
  // starts.
  std::thread worker([&] { events.Post(DeviceEvent::MM_WIM_DATA); });
  worker.join();
  // The wait is bounded at five seconds, so a lost event fails the assertion instead of hanging
  // the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (seen.size() < 2 && std::chrono::steady_clock::now() < deadline) QCoreApplication::processEvents();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, DeviceEvent::MM_WOM_DONE);
  EXPECT_EQ(seen[1].first, DeviceEvent::MM_WIM_DATA);
  // Both slots ran on the main thread, including the one posted from the worker.
  EXPECT_EQ(seen[0].second, QThread::currentThreadId());
  EXPECT_EQ(seen[1].second, QThread::currentThreadId());
  EXPECT_EQ(int(DeviceEvent::MM_WOM_DONE), 0x3BD);
  EXPECT_EQ(int(DeviceEvent::MM_WIM_DATA), 0x3C0);
}

// Raised events (a real-time thread's way) are counted, each one delivered
// once on the main thread by the waker; what is still counted when the last
// source stops is delivered too.
TEST(DeviceEventsDelivery, RaisedEventsAreDeliveredByTheWakerOncePerRaise) {
  App();
  DeviceEvents events;
  std::vector<std::pair<DeviceEvent, Qt::HANDLE>> seen;
  QObject::connect(&events, &DeviceEvents::deviceEvent,
                   [&](DeviceEvent e) { seen.emplace_back(e, QThread::currentThreadId()); });
  // Called twice, so the waker counts two sources; the first StopWaker below leaves it running.
  events.StartWaker();
  events.StartWaker();
  std::thread worker([&] {
    // Raise only counts the event; nothing is delivered while the main loop is idle, as the check
    // after join shows.
    events.Raise(DeviceEvent::MM_WIM_DATA);
    events.Raise(DeviceEvent::MM_WOM_DONE);
    events.Raise(DeviceEvent::MM_WOM_DONE);
  });
  worker.join();
  EXPECT_TRUE(seen.empty());
  // Processes events in 10 ms slices until n deliveries arrive, giving up after five seconds.
  auto waitFor = [&](size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen.size() < n && std::chrono::steady_clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  };
  waitFor(3);
  ASSERT_EQ(seen.size(), 3u);
  // Playback completions first, as the callbacks end their buffers in that order.
  EXPECT_EQ(seen[0].first, DeviceEvent::MM_WOM_DONE);
  // Delivery is grouped by kind: both completions come before the data event, even though the data
  // event was raised first.
  EXPECT_EQ(seen[1].first, DeviceEvent::MM_WOM_DONE);
  EXPECT_EQ(seen[2].first, DeviceEvent::MM_WIM_DATA);
  for (const auto& s : seen) EXPECT_EQ(s.second, QThread::currentThreadId());
  // One of the two starts is still open, so the waker keeps running.
  events.StopWaker();
  EXPECT_TRUE(events.wakerRunning());  // one source is still open
  events.Raise(DeviceEvent::MM_WIM_DATA);
  // This stop closes the last source. The event raised just before it is still counted and must be
  // delivered once.
  events.StopWaker();
  EXPECT_FALSE(events.wakerRunning());
  waitFor(4);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[3].first, DeviceEvent::MM_WIM_DATA);
  // One more pass over the event loop adds nothing, so no event is delivered twice.
  QCoreApplication::processEvents();
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
}  // namespace tsaa
