// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the sound devices say when an operation or a stream fails, each with
// its language slot. A driver's or library's own text is never among them: it
// is passed on as it is.

#include "app/base/said_texts.h"

namespace tsaa::said {

// %1 our sentence, %2 what the driver reported.
inline constexpr SaidText kDriverReported{814, "%1 \nDRIVER REPORTED: %2"};
// Thrown by AudioDeviceManager when the selected index lies outside its list or the entry has no
// device object; like most texts here it has no placeholder and is filled with no arguments.
inline constexpr SaidText kNoSuchEntry{815, "Invalid audio device selected"};
inline constexpr SaidText kDeviceNotOpened{816, "Audio device has not been opened"};
inline constexpr SaidText kCannotOpenForPlayback{817, "Cannot open specified audio device for playback"};
inline constexpr SaidText kCannotOpenForRecording{818, "Cannot open specified audio device for recording"};
// This and the other operation failures above and below carry no placeholder; when a driver did
// report something, that text goes into the second half of kDriverReported, never into these
// sentences.
inline constexpr SaidText kCannotCloseDevice{819, "Cannot close waveform device"};
inline constexpr SaidText kCannotPrepareBuffer{820, "Cannot prepare memory buffer"};
inline constexpr SaidText kCannotPlayBuffer{821, "Cannot play memory buffer"};
inline constexpr SaidText kCannotStopPlayback{822, "Cannot stop playback"};
inline constexpr SaidText kCannotUnprepareBuffer{823, "Cannot unprepare memory buffer"};
inline constexpr SaidText kCannotQueueBuffer{824, "Cannot add memory buffer to recording queue"};
inline constexpr SaidText kCannotStartRecording{825, "Cannot start recording"};
inline constexpr SaidText kCannotGetPosition{826, "Cannot get the current recording position"};
inline constexpr SaidText kCannotStopRecording{827, "Cannot stop recording"};
// Playback and recording stops are separate texts, so each can be translated on its own.
inline constexpr SaidText kPlaybackStopped{828, "Playback stopped"};
inline constexpr SaidText kRecordingStopped{829, "Recording stopped"};
// Takes no argument, so it names no device; the entry concerned has to appear elsewhere if a
// listener needs it.
inline constexpr SaidText kDeviceNoAnswer{830, "The audio device does not respond"};

// JACK: %1 a server's or a port's name.
inline constexpr SaidText kNoJackServerListed{831, "No JACK server \"%1\" was found when the device lists were built"};
// Here %1 is a port's name, not a server's as in the JACK texts around it.
inline constexpr SaidText kNoJackPort{832, "JACK port \"%1\" does not exist"};
inline constexpr SaidText kJackNotRunning{833, "JACK server \"%1\" is not running"};
inline constexpr SaidText kJackCommunication{834, "Communication error with JACK server \"%1\""};
// Names no server although it concerns one, so it is filled with no arguments.
inline constexpr SaidText kJackVersion{835, "The JACK server speaks another protocol version"};
inline constexpr SaidText kJackSharedMemory{836, "Cannot access the JACK server's shared memory"};
inline constexpr SaidText kJackInit{837, "Cannot initialise the JACK client"};
inline constexpr SaidText kJackNameTaken{838, "The JACK client name is taken"};
inline constexpr SaidText kJackCannotConnect{839, "Cannot connect to JACK server \"%1\""};
// Its %1 is not quoted, unlike the server names in the neighbouring texts.
inline constexpr SaidText kJackCannotRegister{840, "Cannot register JACK port %1"};
inline constexpr SaidText kJackCannotActivate{841, "Cannot activate the JACK client"};
inline constexpr SaidText kJackStopped{842, "JACK server \"%1\" has stopped"};
// %1 the server, %2 its rate, %3 the stream's rate.
inline constexpr SaidText kJackOtherRate{843, "JACK server \"%1\" runs at %2 Hz; %3 Hz cannot be used"};
inline constexpr SaidText kPreviousBufferPlaying{844, "The previous buffer is still playing"};
inline constexpr SaidText kPreviousRecordingRunning{845, "The previous recording is still running"};
// %1 and %2 our two ports.
inline constexpr SaidText kNoPlaybackLinks{846, "no playback ports are connected to %1 or %2"};
// The capture counterpart of kNoPlaybackLinks, with the same two port arguments in the same order.
inline constexpr SaidText kNoCaptureLinks{847, "no capture ports are connected to %1 or %2"};
inline constexpr SaidText kOutOfMemory{848, "Out of memory"};
// Takes no argument: the length concerned is not shown.
inline constexpr SaidText kNegativeLength{849, "Negative buffer length"};
inline constexpr SaidText kNothingRecorded{850, "Nothing has been recorded"};

// The live analyzer's streams; %1 a device's name or the library's text.
inline constexpr SaidText kCannotStream{772, "The device \"%1\" cannot stream continuously."};
// Among the ALSA texts of the live analyzer only this one has no %1; the others end with a colon
// and expect the library's text there.
inline constexpr SaidText kAlsaDeviceGone{773, "The ALSA device is no longer there."};
inline constexpr SaidText kAlsaCannotOpen{774, "Cannot open the ALSA device: %1"};
inline constexpr SaidText kAlsaNoFormat{775, "The ALSA device takes none of the sample formats: %1"};
inline constexpr SaidText kAlsaNoChannels{776, "The ALSA device has neither one nor two channels: %1"};
// %1 the rate, %2 the library's text.
inline constexpr SaidText kAlsaOtherRate{777, "The ALSA device does not run at %1 Hz: %2"};
inline constexpr SaidText kAlsaCannotSetUp{778, "Cannot set up the ALSA device: %1"};
inline constexpr SaidText kAlsaCannotPrepare{779, "Cannot prepare the ALSA device: %1"};
// Unlike kJackCannotRegister above, it names no port and takes no argument.
inline constexpr SaidText kJackCannotRegisterPorts{780, "Cannot register the JACK ports"};
inline constexpr SaidText kPulseCannotPlay{781, "Cannot play on the PulseAudio sink: %1"};
// The recording counterpart of kPulseCannotPlay; %1 is the library's text, as the group's comment
// gives.
inline constexpr SaidText kPulseCannotRecord{782, "Cannot record from the PulseAudio source: %1"};

// The JACK server's report in its properties dialog (tsaa-cli's stays English).
inline constexpr SaidText kReportDevice{783, "Device: %1"};
inline constexpr SaidText kReportFeatures{784, "Features:"};
inline constexpr SaidText kReportInputCount{785, "Input channels: %1"};
// kReportInputCount and kReportOutputCount take the count as %1, whereas kReportInputs and
// kReportOutputs below are bare headings with no placeholder.
inline constexpr SaidText kReportOutputCount{786, "Output channels: %1"};
inline constexpr SaidText kReportInputLatency{787, "Input latency: %1"};
inline constexpr SaidText kReportOutputLatency{788, "Output latency: %1"};
inline constexpr SaidText kReportBufferSize{789, "Buffer size: %1"};
inline constexpr SaidText kReportRealtime{790, "Real-time mode - %1"};
inline constexpr SaidText kReportOn{791, "on"};
inline constexpr SaidText kReportOff{792, "off"};
// A single rate line, distinct from kReportRateLine, which pairs a rate with a verdict.
inline constexpr SaidText kReportRate{793, "Sample rate: %1 Hz"};
// %1 a rate, %2 kReportSupported or kReportNotSupported.
inline constexpr SaidText kReportRateLine{794, "%1 Hz - %2"};
inline constexpr SaidText kReportSupported{795, "supported"};
inline constexpr SaidText kReportNotSupported{796, "not supported"};
inline constexpr SaidText kReportInputs{797, "Input channels:"};
inline constexpr SaidText kReportOutputs{798, "Output channels:"};
// %1 the number, %2 the port, %3 its type.
inline constexpr SaidText kReportChannel{799, "channel: %1 (%2) - %3"};
// The error form of kReportChannel keeps only the number: there is no port or type to show.
inline constexpr SaidText kReportChannelError{800, "channel: %1 - error"};

// The progress lines of the modes test.
inline constexpr SaidText kTestingOneMode{851, "Testing sound card support of the specified mode..."};
// Takes no argument, like kTestingOneMode; the two differ only in whether one mode or all are
// tested.
inline constexpr SaidText kTestingModes{852, "Testing supported sound card modes..."};

}  // namespace tsaa::said
