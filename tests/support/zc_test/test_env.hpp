// Access to the live test services that scripts/test-services starts.
//
// The script writes KEY=VALUE lines to an env file; tests read each key from
// the process environment first and fall back to that file, so a test binary
// runs the same from ctest, from scripts/test or by hand.
#pragma once

#include <optional>
#include <string>

namespace zc_test {

// The value of one key (for example "ZC_MARIADB_PORT"), or nothing.
std::optional<std::string> env(const std::string& key);

// True when running under CI, where a missing service is a failure.
bool under_ci();

// A fresh empty folder under the test scratch area, removed by nobody: the
// scratch area is emptied by scripts/test-services.
std::string scratch_dir(const std::string& name);

} // namespace zc_test

// Fetches a service setting a test cannot do without into `var`. When it is
// missing the test fails under CI=true (a service that CI should have started
// is gone) and is skipped elsewhere.
#define ZC_REQUIRE_ENV(var, key)                                                                                       \
    std::string var;                                                                                                   \
    if (auto zc_value_##var = ::zc_test::env(key)) {                                                                   \
        var = *zc_value_##var;                                                                                         \
    } else if (::zc_test::under_ci()) {                                                                                \
        FAIL() << "test service setting " << (key) << " is missing under CI";                                          \
    } else {                                                                                                           \
        GTEST_SKIP() << "test service setting " << (key) << " is missing (run scripts/test-services start)";           \
    }
