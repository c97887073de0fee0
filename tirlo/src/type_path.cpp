// Demangling for type paths; only the fatal message and the bindings key use it.
#include "tirlo/type_path.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace tirlo::detail {

std::string demangled_name(const std::type_info& info) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(info.name(), nullptr, nullptr, &status),
                                                     &std::free);
    if (status != 0 || !name) return info.name();
    return name.get();
}

} // namespace tirlo::detail
