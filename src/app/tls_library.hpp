// How long the TLS library's state lives. OpenSSL frees its state at exit
// unless told otherwise, while threads of the blocking pool (an answer still
// streaming, a pool thread reaching its idle limit) may still use it or end
// then; either touches freed state, and a thread that ends after it loses
// its own. The state is left for the process's end to reclaim.
#pragma once

namespace zeradeza_client::app {

// Keeps OpenSSL's state until the process ends. Called once at start-up,
// before anything uses TLS (Connector/C, libcurl and the program initialise
// OpenSSL on their first use, and the first initialisation decides).
void keep_tls_library_until_exit();

} // namespace zeradeza_client::app
