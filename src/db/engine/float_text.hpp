// The one text form of floating-point values in result cells, shared by the
// MySQL-protocol and SQLite cell conversions so a number reads the same
// whichever engine produced it.
#pragma once

#include <string>

namespace zeradeza_client::db {

// Whole numbers below 1e15 in magnitude print without a point ("3", "-0");
// everything else prints as the shortest positional text that reads back as
// exactly `value`, never with an exponent. NaN is "NaN", infinities "inf" and
// "-inf".
std::string float_text(double value);

// The same rules for a single-precision value, so a FLOAT column holding 0.1
// shows "0.1" and not the digits of its widened double.
std::string float32_text(float value);

} // namespace zeradeza_client::db
