// The command's arguments: decimal integers converted to the parameter
// types of the called function.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/cgrun/harness.h"

namespace cgrun {

// Turns the decimal integer texts into the argument words that `call`
// takes, each converted to its parameter's type as C converts an integer
// value: an integer parameter takes the value (modulo its width), a
// floating one the value rounded to its type (3 becomes 3.0), a complex
// one the value as its real part and zero as its imaginary part, and an
// imaginary one the value as its imaginary part. A value above the signed
// 64-bit range is read as unsigned. Arguments past the declared parameters
// are passed as integers. Returns an empty string, or what is wrong.
std::string decimal_arguments(const Program &p, const std::string &func, const std::vector<std::string> &texts,
                              std::vector<int64_t> *words);

}  // namespace cgrun
