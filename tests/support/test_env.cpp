/*
 * Looks up test settings and makes scratch folders. A setting comes from the process environment
 * first and otherwise from a file of KEY=value lines, parsed once per process on the first lookup
 * that needs it. The base of the scratch folders goes through the same lookup.
 */
#include "zc_test/test_env.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unistd.h>

namespace zc_test {
namespace {

std::string env_file_path() {
    if (const char* p = std::getenv("ZC_TEST_ENV_FILE"); p != nullptr && *p != '\0') return p;
    return "/tmp/zc-test/env";
}

const std::map<std::string, std::string>& file_values() {
    static std::map<std::string, std::string> values;
    static std::once_flag once;
    std::call_once(once, [] {
        std::ifstream in(env_file_path());
        std::string line;
        while (std::getline(in, line)) {
            auto eq = line.find('=');
            // Only the first equals sign splits, so K=a=b gives K the value a=b.
            if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
            std::string value = line.substr(eq + 1);
            // A lone quote is both front and back, so the size check leaves it as it is.
            if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
                value = value.substr(1, value.size() - 2);
            values[line.substr(0, eq)] = value;
        }
    });
    return values;
}

} // namespace

bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

std::optional<std::string> env(const std::string& key) {
    // An empty variable counts as unset and falls through to the file.
    if (const char* v = std::getenv(key.c_str()); v != nullptr && *v != '\0') return std::string(v);
    const auto& values = file_values();
    if (auto it = values.find(key); it != values.end() && !it->second.empty()) return it->second;
    return std::nullopt;
}

std::string scratch_dir(const std::string& name) {
    static std::atomic<int> counter{0};
    auto base = env("ZC_SCRATCH_DIR").value_or(std::filesystem::temp_directory_path().string());
    auto dir =
        std::filesystem::path(base) / (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // The counter keeps calls of one process apart, as in x-412-0 and x-412-1. An earlier process
    // with the same id may have left this folder behind.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace zc_test
