// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why the live analyzer does not start or cannot play what is asked, each
// with its language slot: tsaa-cli prints the English, the live window the
// loaded language. Figures fill the marks, formatted the same in every
// language.

#include <string>

#include "app/base/said_texts.h"
#include "signal/live_generator.h"

namespace tsaa {
namespace said {

inline constexpr SaidText kLiveNoInput{498, "No input device is chosen."};
inline constexpr SaidText kLiveFftSize{771, "The FFT size must be a power of two from 4096 to 262144."};
inline constexpr SaidText kGeneratorRate{766, "The sample rate is not usable."};
inline constexpr SaidText kGeneratorLevel{767, "The level must lie between -200 and 0 dBFS."};
inline constexpr SaidText kGeneratorFrequency{768,
                                              "The frequency must lie between 10 Hz and %1 Hz at this sample rate."};
inline constexpr SaidText kGeneratorPairRate{769, "The %1 Hz tone of this pair needs a sample rate of at least %2 Hz."};
inline constexpr SaidText kGeneratorDither{770, "The dither must be that of format 8, 16, 24, 32 or 33."};

}  // namespace said

SaidLine GeneratorProblemLine(const GeneratorProblem& problem);

}  // namespace tsaa
