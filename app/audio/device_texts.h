// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the sound devices say when an operation or a stream fails, each with
// its language slot. A driver's or library's own text is never among them: it
// is passed on as it is.

#include "app/base/said_texts.h"

namespace tsaa::said {

// %1 our sentence, %2 what the driver reported.
inline constexpr SaidText kDriverReported{814, "%1 \nDRIVER REPORTED: %2"};
inline constexpr SaidText kNoSuchEntry{815, "Invalid audio device selected"};
inline constexpr SaidText kDeviceNotOpened{816, "Audio device has not been opened"};
inline constexpr SaidText kCannotOpenForPlayback{817, "Cannot open specified audio device for playback"};
inline constexpr SaidText kCannotOpenForRecording{818, "Cannot open specified audio device for recording"};
inline constexpr SaidText kCannotCloseDevice{819, "Cannot close waveform device"};
inline constexpr SaidText kCannotPrepareBuffer{820, "Cannot prepare memory buffer"};
inline constexpr SaidText kCannotPlayBuffer{821, "Cannot play memory buffer"};
inline constexpr SaidText kCannotStopPlayback{822, "Cannot stop playback"};
inline constexpr SaidText kCannotUnprepareBuffer{823, "Cannot unprepare memory buffer"};
inline constexpr SaidText kCannotQueueBuffer{824, "Cannot add memory buffer to recording queue"};
inline constexpr SaidText kCannotStartRecording{825, "Cannot start recording"};
inline constexpr SaidText kCannotGetPosition{826, "Cannot get the current recording position"};
inline constexpr SaidText kCannotStopRecording{827, "Cannot stop recording"};
inline constexpr SaidText kPlaybackStopped{828, "Playback stopped"};
inline constexpr SaidText kRecordingStopped{829, "Recording stopped"};
inline constexpr SaidText kDeviceNoAnswer{830, "The audio device does not respond"};

// JACK: %1 a server's or a port's name.
inline constexpr SaidText kNoJackServerListed{831, "No JACK server \"%1\" was found when the device lists were built"};
inline constexpr SaidText kNoJackPort{832, "JACK port \"%1\" does not exist"};
inline constexpr SaidText kJackNotRunning{833, "JACK server \"%1\" is not running"};
inline constexpr SaidText kJackCommunication{834, "Communication error with JACK server \"%1\""};
inline constexpr SaidText kJackVersion{835, "The JACK server speaks another protocol version"};
inline constexpr SaidText kJackSharedMemory{836, "Cannot access the JACK server's shared memory"};
inline constexpr SaidText kJackInit{837, "Cannot initialise the JACK client"};
inline constexpr SaidText kJackNameTaken{838, "The JACK client name is taken"};
inline constexpr SaidText kJackCannotConnect{839, "Cannot connect to JACK server \"%1\""};
inline constexpr SaidText kJackCannotRegister{840, "Cannot register JACK port %1"};
inline constexpr SaidText kJackCannotActivate{841, "Cannot activate the JACK client"};
inline constexpr SaidText kJackStopped{842, "JACK server \"%1\" has stopped"};
// %1 the server, %2 its rate, %3 the stream's rate.
inline constexpr SaidText kJackOtherRate{843, "JACK server \"%1\" runs at %2 Hz; %3 Hz cannot be used"};
inline constexpr SaidText kPreviousBufferPlaying{844, "The previous buffer is still playing"};
inline constexpr SaidText kPreviousRecordingRunning{845, "The previous recording is still running"};
// %1 and %2 our two ports.
inline constexpr SaidText kNoPlaybackLinks{846, "no playback ports are connected to %1 or %2"};
inline constexpr SaidText kNoCaptureLinks{847, "no capture ports are connected to %1 or %2"};
inline constexpr SaidText kOutOfMemory{848, "Out of memory"};
inline constexpr SaidText kNegativeLength{849, "Negative buffer length"};
inline constexpr SaidText kNothingRecorded{850, "Nothing has been recorded"};

// The progress lines of the modes test.
inline constexpr SaidText kTestingOneMode{851, "Testing sound card support of the specified mode..."};
inline constexpr SaidText kTestingModes{852, "Testing supported sound card modes..."};

}  // namespace tsaa::said
