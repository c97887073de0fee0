// OpenSSL initialised without its exit-time clean-up.
#include "app/tls_library.hpp"

#include <openssl/crypto.h>

namespace zeradeza_client::app {

void keep_tls_library_until_exit() {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace zeradeza_client::app
