// Base64 text of bytes, written by OpenSSL's encoder, so tests of the
// program's own decoder check it against an independent writer.
#pragma once

#include <openssl/evp.h>

#include <string>

namespace zc_test {

inline std::string base64_encode(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

} // namespace zc_test
