// Compares a computed value with a reference written to a given number of
// digits: it must agree to half a unit of the last digit shown, with a little
// slack for values that sit on a rounding boundary.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

inline double LastDigitUnit(const std::string& text)
{
    const std::size_t e = text.find_first_of("eE");
    const std::string mantissa = text.substr(0, e);
    const int exponent = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
    const std::size_t dot = mantissa.find('.');
    const int decimals = dot == std::string::npos ? 0 : int(mantissa.size() - dot - 1);
    return std::pow(10.0, exponent - decimals);
}

inline ::testing::AssertionResult MatchesDigits(double actual, const std::string& reference)
{
    const double expected = std::stod(reference);
    const double tolerance = 0.6 * LastDigitUnit(reference);
    if (std::fabs(actual - expected) <= tolerance)
        return ::testing::AssertionSuccess();
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", actual);
    return ::testing::AssertionFailure() << text << " differs from " << reference << " by more than " << tolerance;
}
