// Proof that a downloaded file was published by the maker: SHA-256 against
// the manifest and a strict Ed25519 signature against the built-in key.
#pragma once

#include "update/semver.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::update {

struct UpdateError {
    enum class Kind { InvalidPublicKey, InvalidVersion, SignatureInvalid, Base64Decode };
    Kind kind;
    // The version reader's message for InvalidVersion.
    std::string detail;

    // "invalid public key", "invalid version: {}", "signature verification
    // failed", "base64 decode failed".
    std::string text() const;
};

// Standard Base64 (RFC 4648, "+" and "/") with canonical "=" padding and
// zero trailing bits; nothing else is accepted, white space included.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, UpdateError> decode_base64(std::string_view text);

// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// True when `expected` (trimmed) is the same digest as `actual`, letters
// compared without regard to case.
bool digest_matches(std::string_view actual, std::string_view expected);

class UpdateVerifier {
public:
    // Trims and decodes the key, which must be 32 bytes that decompress to a
    // curve point, and reads `version` as a semantic version.
    [[nodiscard]] static std::expected<UpdateVerifier, UpdateError> create(std::string_view public_key,
                                                                           std::string_view version);

    // Verifies the Base64 signature (trimmed; exactly 64 bytes) over the
    // message itself. Strict: a small-order R or key and an s that is not
    // reduced are refused along with signatures that do not verify.
    [[nodiscard]] std::expected<void, UpdateError> verify(std::span<const std::uint8_t> message,
                                                          std::string_view signature) const;

private:
    UpdateVerifier(std::array<std::uint8_t, 32> key, SemVer version) : m_key(key), m_version(std::move(version)) {}

    std::array<std::uint8_t, 32> m_key;
    SemVer m_version;
};

} // namespace zeradeza_client::update
