// The fatal end of a missing binding.
#include "tirlo/container.hpp"

#include <cstdio>
#include <cstdlib>

namespace tirlo {

void Container::missing_binding(const std::string& type_path) {
    // A forgotten binding is a bug of the program, never an answer to the page.
    std::fprintf(stderr, "no binding registered for `%s` \u2014 did you forget App::bind()?\n", type_path.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace tirlo
