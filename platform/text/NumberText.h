#pragma once

#include <cstdint>
#include <string>

// Numbers as exports write them: the same text in every locale.
namespace platform::text {

// The shortest decimal text that reads back to the same value, laid out by
// the decimal exponent of those digits: plain with at least one fraction
// digit ("1.0", "0.0125", "-2.5") from 0.0001 up to an upper bound, in
// exponent form with at least two exponent digits ("1e-05", "1.6777218e+07")
// below and above. The bound is where the type stops holding every integer
// exactly: 2^24 for float, 2^54 for double (2^53 and the even integers above
// it up to 2^54 still print as they are). "nan", "inf" and "-inf" stand for
// the values that are not numbers.
void appendShortestNumber(std::string& out, float value);
void appendShortestNumber(std::string& out, double value);
std::string shortestNumberText(float value);
std::string shortestNumberText(double value);

// `decimals` fraction digits, rounded to nearest ("1.500000" for 1.5 and 6).
// The value must be finite and `decimals` at most 17.
void appendFixedNumber(std::string& out, double value, int decimals);

void appendInteger(std::string& out, std::int64_t value);

} // namespace platform::text
