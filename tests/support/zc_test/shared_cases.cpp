#include "zc_test/shared_cases.hpp"

#include <fstream>
#include <stdexcept>
#include <string>

namespace zc_test {

nlohmann::json shared_cases(std::string_view name) {
    // The folder is known to this file alone: a definition that every test
    // file saw would also have to be in every precompiled header they share.
    const std::string path = std::string(ZC_SHARED_CASES_DIR) + "/" + std::string(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return nlohmann::json::parse(in);
}

} // namespace zc_test
