// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/results/frd_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tsaa {

std::string FrdText(const FRData& curve, int channel, const std::string& title) {
  if (channel < 0 || channel >= int(curve.levels.size())) return {};
  const auto& row = curve.levels[size_t(channel)];
  std::string text = "* " + title + "\n* Freq(Hz) Level(dB) Phase(deg)\n";
  const size_t n = std::min({size_t(std::max(curve.points, 0)), curve.frequencies.size(), row.size()});
  char line[96];
  for (size_t i = 0; i < n; ++i) {
    // A table of points has no way to say "not measured": such a point is left out.
    if (std::isnan(row[i])) continue;
    // Enough digits that reading the table back gives the same floats.
    std::snprintf(line, sizeof line, "%.9g %.9g 0\n", double(curve.frequencies[i]), double(row[i]));
    text += line;
  }
  return text;
}

std::string FrdTitle(const std::string& resultName, int channel) {
  return resultName + ", frequency response, " + (channel == 0 ? "left" : "right") + " channel";
}

}  // namespace tsaa
