#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Calls the measurement library from Python (ctypes, no other module): the same
as thd.c. The library is found through pkg-config, or give its path:

    python3 thd.py 1.0 [/usr/lib/tsaa/libtests.so]
"""
import ctypes
import subprocess
import sys


class SpectrumPair(ctypes.Structure):
    _fields_ = [("left", ctypes.POINTER(ctypes.c_float)), ("right", ctypes.POINTER(ctypes.c_float)),
                ("sampleRate", ctypes.c_float), ("fftSize", ctypes.c_int32)]


class THDResult(ctypes.Structure):
    _fields_ = [(name, ctypes.c_float) for name in
                ("thdLeft", "thdRight", "thdnLeft", "thdnRight", "thdnALeft", "thdnARight",
                 "reserved1", "reserved2")] + [("spectra", ctypes.POINTER(SpectrumPair))]


def library_path():
    if len(sys.argv) > 2:
        return sys.argv[2]
    libdir = subprocess.run(["pkg-config", "--variable=libdir", "tsaa-tests"], check=True,
                            capture_output=True, text=True).stdout.strip()
    return libdir + "/libtests.so"


def main():
    percent = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
    lib = ctypes.CDLL(library_path())
    floats = ctypes.POINTER(ctypes.c_float)
    i32, f32 = ctypes.c_int32, ctypes.c_float
    lib.THDGenerateOutput.argtypes = [floats, floats, i32, f32, i32, f32, f32]
    lib.THDGenerateOutput.restype = None
    lib.THDAnalyzeInput.argtypes = [floats, floats, i32, f32, i32, ctypes.POINTER(THDResult), f32, f32, i32, i32]
    lib.THDAnalyzeInput.restype = None

    rate, tone, attenuation = 48000.0, 1000.0, 3.0
    count, fft_size = 4 * 48000, 4096
    left, right = (ctypes.c_float * count)(), (ctypes.c_float * count)()
    lib.THDGenerateOutput(left, right, count, rate, 0, tone, attenuation)

    # y = x + k x^2 adds a second harmonic of k a / 2 times a tone of peak a.
    k = 2.0 * percent / 100.0 / max(abs(x) for x in left)
    for i in range(count):
        left[i] += k * left[i] * left[i]

    bins = fft_size // 2 + 1
    spectra = SpectrumPair((ctypes.c_float * bins)(), (ctypes.c_float * bins)(), rate, fft_size)
    result = THDResult(spectra=ctypes.pointer(spectra))
    lib.THDAnalyzeInput(left, right, count, rate, 0, ctypes.byref(result), tone, attenuation, fft_size, 0)
    print(f"THD left {result.thdLeft:.4f} %, right {result.thdRight:.4f} %")


if __name__ == "__main__":
    main()
