// Compares a computed value with a figure written to a given number of decimals: the value must
// round to that figure, so the check is as strict as the figure's own digits.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace evapday_test {

inline ::testing::AssertionResult matches_figure(double actual, std::string_view figure) {
  const std::string text(figure);
  const double expected = std::strtod(text.c_str(), nullptr);
  const auto point = text.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
  // Half a unit in the last given place, widened by a hair for the figure's own binary error.
  const double tolerance = 0.5 * std::pow(10.0, -decimals) * (1.0 + 1e-9);
  if (std::fabs(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
  char shown[64];
  std::snprintf(shown, sizeof shown, "%.*f", decimals + 4, actual);
  return ::testing::AssertionFailure() << shown << " does not round to " << figure;
}

}  // namespace evapday_test
