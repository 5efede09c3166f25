// SPDX-License-Identifier: GPL-3.0-or-later
/* Calls the measurement library from C: generates the THD test tone, passes it
 * through a slightly non-linear "device" (y = x + k x^2, a second harmonic of
 * the given percent) and reads the distortion back.
 *
 *   cc thd.c $(pkg-config --cflags --libs tsaa-tests) -lm -o thd
 *   ./thd 1.0
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <tsaa_tests.h>

int main(int argc, char** argv) {
  const float rate = 48000.0f, tone = 1000.0f, attenuation = 3.0f;
  const int32_t count = 4 * 48000, fftSize = 4096, bins = fftSize / 2 + 1;
  const double percent = argc > 1 ? atof(argv[1]) : 1.0;

  float* left = calloc(count, sizeof(float));
  float* right = calloc(count, sizeof(float));
  float* spectrumLeft = calloc(bins, sizeof(float));
  float* spectrumRight = calloc(bins, sizeof(float));
  if (!left || !right || !spectrumLeft || !spectrumRight) return 1;

  THDGenerateOutput(left, right, count, rate, 0, tone, attenuation);

  /* A tone of peak a through y = x + k x^2 gains a second harmonic of k a / 2
   * times the tone: k = 2 h / a. Only the left channel is distorted. */
  float peak = 0.0f;
  for (int32_t i = 0; i < count; ++i) peak = fmaxf(peak, fabsf(left[i]));
  const float k = (float)(2.0 * percent / 100.0 / peak);
  for (int32_t i = 0; i < count; ++i) left[i] += k * left[i] * left[i];

  SpectrumPair spectra = {spectrumLeft, spectrumRight, rate, fftSize};
  THDResult result = {0};
  result.spectra = &spectra;
  THDAnalyzeInput(left, right, count, rate, 0, &result, tone, attenuation, fftSize, 0);
  printf("THD left %.4f %%, right %.4f %%\n", result.thdLeft, result.thdRight);

  free(left);
  free(right);
  free(spectrumLeft);
  free(spectrumRight);
  return 0;
}
