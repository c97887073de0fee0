// The process set-up the program does first, done in every test process
// that links the program before its first test runs.
#include "app/tls_library.hpp"

namespace {

[[gnu::constructor]] void set_up_like_the_program() {
    zeradeza_client::app::keep_tls_library_until_exit();
}

} // namespace
