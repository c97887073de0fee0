// The case tables in tests/cases/ that the back end's tests and the
// interface's tests both read, so that a rule both sides implement is checked
// against one list.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace zc_test {

// The parsed file tests/cases/<name>; throws when it is missing or not JSON,
// which fails the test that asked.
nlohmann::json shared_cases(std::string_view name);

} // namespace zc_test
