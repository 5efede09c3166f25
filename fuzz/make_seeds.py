#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the small seed corpora of the fuzz targets into fuzz/corpus/.

Each seed is a valid (or nearly valid) file of its kind, small enough for the
fuzzer to mutate quickly. Run again after changing a format."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- WAV
def wav(tag, channels, rate, bits, frames, extra=b"", data_claim=None, odd_chunk=False):
    container = 4 if tag == 3 else bits // 8
    samples = []
    for i in range(frames):
        v = math.sin(2 * math.pi * i / 8) * 0.5
        for c in range(channels):
            x = v if c == 0 else -v
            if tag == 3:
                samples.append(struct.pack("<f", x))
            elif bits == 8:
                samples.append(struct.pack("<B", int(128 + x * 127)))
            elif bits == 16:
                samples.append(struct.pack("<h", int(x * 32767)))
            elif bits == 24:
                samples.append(struct.pack("<i", int(x * 8388607))[:3])
            else:
                samples.append(struct.pack("<i", int(x * 2147483647)))
    data = b"".join(samples)
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * container * channels, container * channels, bits)
    chunks = b"fmt " + struct.pack("<I", 16) + fmt
    if odd_chunk:
        chunks += b"odd " + struct.pack("<I", 3) + b"abc" + b"\0"
    chunks += extra
    chunks += b"data" + struct.pack("<I", len(data) if data_claim is None else data_claim) + data
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


put("wav_reader_fuzz", "pcm16_stereo_44100.wav", wav(1, 2, 44100, 16, 16))
put("wav_reader_fuzz", "pcm8_mono_48000.wav", wav(1, 1, 48000, 8, 16))
put("wav_reader_fuzz", "pcm24_stereo_96000.wav", wav(1, 2, 96000, 24, 12))
put("wav_reader_fuzz", "pcm32_mono_88200.wav", wav(1, 1, 88200, 32, 8))
put("wav_reader_fuzz", "float_stereo_192000.wav", wav(3, 2, 192000, 32, 8))
put("wav_reader_fuzz", "list_chunk.wav", wav(1, 2, 44100, 16, 8, extra=b"LIST" + struct.pack("<I", 4) + b"INFO"))
put("wav_reader_fuzz", "odd_chunk_padded.wav", wav(1, 2, 44100, 16, 8, odd_chunk=True))
put("wav_reader_fuzz", "data_claims_4GiB.wav", wav(1, 2, 44100, 16, 8, data_claim=0xFFFFFFF0))

# ---------------------------------------------------------------- result files
FORMAT = struct.pack("<5i", 44100, 16, 2, 2, 0)


def curve_codes(levels):
    return b"".join(struct.pack("<H", max(0, min(65535, int((l + 200) * 65000 / 300 + 0.5)))) for l in levels)


def spectrum_codes(levels):
    return b"".join(struct.pack("<H", max(0, min(65535, int((l + 300) * 65000 / 350 + 0.5)))) for l in levels)


def freq_codes(freqs):
    return b"".join(struct.pack("<H", int(f + 0.5) & 0xFFFF) for f in freqs)


FREQS = [20, 100, 1000, 10000, 20000, 70000]
ROW = [-1.0, -0.2, 0.0, -0.1, -0.5, -3.0]


def fr_block(row1=True):
    b = struct.pack("<4f", -1.0, 0.0, -0.2, 0.0) + struct.pack("<i", 0) + FORMAT + struct.pack("<i", len(FREQS))
    b += freq_codes(FREQS) + curve_codes(ROW)
    if row1:
        b += curve_codes(ROW)
    return b


def ct_block():
    return (struct.pack("<6f", -90, -91, -80, -81, -70, -71) + struct.pack("<i", 0) + FORMAT +
            struct.pack("<i", 3) + freq_codes([100, 1000, 10000]) + curve_codes([-90, -80, -70]) * 2)


N = 8
B = N // 2 + 1
SPECTRUM_BLOCK = spectrum_codes([-120, -100, -6, -110, -130]) * 2


def noise_block():
    return struct.pack("<8f", -95, -96, -98, -99, -80, -81, -120, -121) + struct.pack("<2i", 0, 0) + FORMAT + \
        struct.pack("<i", N) + SPECTRUM_BLOCK


def dr_block():
    return struct.pack("<6f", 95, 96, 98, 99, -120, -121) + struct.pack("<i", 0) + FORMAT + struct.pack("<i", N) + SPECTRUM_BLOCK


def thd_block():
    return struct.pack("<8f", 0.001, 0.002, 0.003, 0.004, 0.005, 0.006, 0, 0) + struct.pack("<i", 0) + FORMAT + \
        struct.pack("<i", N) + SPECTRUM_BLOCK


def imd_block():
    return struct.pack("<4f", 0.003, 0.004, 0.005, 0.006) + struct.pack("<i", 0) + FORMAT + struct.pack("<i", N) + SPECTRUM_BLOCK


def header(version, name=b"Card One", conditions=b"loopback", comments=b"seed"):
    def text(t):
        return t[:49] + b"\0" * (50 - len(t[:49]))
    return (bytes([version]) if version is not None else b"") + text(name) + text(conditions) + text(comments)


def entries(blocks):
    return b"".join(struct.pack("<i", len(b)) + b for b in blocks)


ALL = [fr_block(), noise_block(), dr_block(), thd_block(), imd_block(), ct_block(), ct_block(), fr_block(),
       fr_block(False)]
TRAILER = struct.pack("<i", 2) + bytes([0, 1])
put("result_file_fuzz", "v249_all.sav", header(249) + entries(ALL) + TRAILER)
put("result_file_fuzz", "v249_some_empty.sav", header(249) + entries([fr_block(False)]) + struct.pack("<8i", *[0] * 8) + TRAILER)
put("result_file_fuzz", "v250_seven.sav", header(250) + entries(ALL[:7]) + TRAILER)
put("result_file_fuzz", "v255_seven.sav", header(255) + entries(ALL[:7]))
put("result_file_fuzz", "legacy_four.sav", header(None, name=b"Legacy card") + entries(ALL[:4]))
put("result_file_fuzz", "header_only.sav", header(249))

# ---------------------------------------------------------------- microphone files
put("microphone_file_fuzz", "three_points.mdf",
    "MDF v1\nVendor line\nCalibrated 2011\nModel=M1\nSerial=0042\nSensitivity=12.5 mV/Pa\nTemperature=20\n"
    "Points=3\nIdx Freq dB Phase\n1 20 -2 0\n2 1000 0 0\n3 20000 -4 0\n")
put("microphone_file_fuzz", "crlf_blank_lines.mdf",
    "MDF 2\r\n\r\n a\r\n b\r\n\tModel=Mic X\r\nSerial=1\r\nc\r\nd\r\n\r\nPoints=4\r\nhead\r\n"
    "1 10 +0.5 0\r\n2 100 -1e-1 0\r\n3 1000.5 0 0\r\n4 40000 -12 0\r\n")

# ---------------------------------------------------------------- language files
put("language_file_fuzz", "comments_and_strings.lng",
    '/* block */ "Modes..." // line\r\n"Ping", "" "Properties"\n/*/ odd */ "multi\nline" / "last')
put("language_file_fuzz", "lf_only_comment.lng", '// only LF\n"never"\n"read"\n')
put("language_file_fuzz", "numbered.lng", "".join('/* %3d */ "Text %d"\r\n' % (i, i) for i in range(12)))

# ---------------------------------------------------------------- settings files
put("settings_file_fuzz", "defaults.conf",
    "[TestOptions]\nSaveWAV=0\nNormalize=1\nCalFreq=100000\nLineWidth=2\nGraphColors0=16777215\nSkinNum=1\n"
    "Language=English\nFR_LF=4000\nFR_HF=1500000\n\n[EnabledTests]\nFR=1\nNL=0\n\n[WFOut]\nRes=16\nSamp=4410\nDev=0\n\n"
    "[WFIn]\nRes=24\nSamp=9600\nDev=-1\n\n[LastDir]\nDir=/tmp/a b\nFilter=2\n\n[System]\nWidth=800\nHeight=600\n\n"
    "[MRU%20folders]\nDir1=/home/u/m\nDir2=\"/q,uoted\"\n")
put("settings_file_fuzz", "odd_values.conf",
    "[TestOptions]\nCalFreq=0x7fffffff\nLineWidth=-5\nSkinNum=7\nLanguage=@Invalid()\n[WFOut]\nSamp=abc\nRes=33\n"
    "[System]\nWidth=99999999999\n")
