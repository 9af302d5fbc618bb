#pragma once

#include <string>

namespace vantrel {

// The number text shared by the house and object exports: the shortest
// decimal text that reads back to the same 32-bit float. Human-scale
// magnitudes (from 0.0001 up to 2^24) are written plainly with at least one
// fraction digit ("1.0", "0.0125", "-2.5"); smaller non-zero and larger ones in
// exponent form with at least two exponent digits ("1e-05", "1.6777218e+07").
// Never localised.
void appendNumber(std::string& out, float value);
std::string numberText(float value);

// "(x, y, z)".
void appendTriple(std::string& out, float x, float y, float z);

} // namespace vantrel
