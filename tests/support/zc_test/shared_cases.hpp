// The case tables in tests/cases/ that the back end's tests and the
// interface's tests both read, so that a rule both sides implement is checked
// against one list.
#pragma once

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zc_test {

// The parsed file tests/cases/<name>; throws when it is missing or not JSON,
// which fails the test that asked.
inline nlohmann::json shared_cases(std::string_view name) {
    const std::string path = std::string(ZC_SHARED_CASES_DIR) + "/" + std::string(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return nlohmann::json::parse(in);
}

} // namespace zc_test
