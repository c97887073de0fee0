// libsodium's Ed25519 verification is the strict form: it refuses keys and R
// points of small order, non-canonical keys and s values that are not
// reduced modulo the group order.
#include "update/update_verifier.hpp"

#include "support/ascii_case.hpp"
#include "support/unicode_text.hpp"
#include "wire/base64.hpp"

#include <sodium.h>

#include <cstring>

namespace zeradeza_client::update {

namespace {

bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// True when the 32 bytes decompress to a point of the curve. libsodium has no
// call for just that; adding the base point decompresses the operand and
// fails exactly when it is not a point, without refusing small-order points
// (which `verify` refuses later, as a signature failure).
bool decompresses(const std::array<std::uint8_t, 32>& key) {
    // The encoding of the group's base point: y = 4/5, x positive.
    static const unsigned char base[crypto_core_ed25519_BYTES] = {
        0x58, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
        0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66};
    unsigned char sum[crypto_core_ed25519_BYTES];
    return crypto_core_ed25519_add(sum, key.data(), base) == 0;
}

} // namespace

std::string UpdateError::text() const {
    switch (kind) {
    case Kind::InvalidPublicKey:
        return "invalid public key";
    case Kind::InvalidVersion:
        return "invalid version: " + detail;
    case Kind::SignatureInvalid:
        return "signature verification failed";
    case Kind::Base64Decode:
        return "base64 decode failed";
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, UpdateError> decode_base64(std::string_view text) {
    auto bytes = wire::decode_base64(text);
    if (!bytes) return std::unexpected(UpdateError{UpdateError::Kind::Base64Decode, {}});
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(sizeof digest * 2);
    for (unsigned char b : digest) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0x0f]);
    }
    return out;
}

bool digest_matches(std::string_view actual, std::string_view expected) {
    expected = support::trim_white_space(expected);
    return support::ascii_iequals(actual, expected);
}

std::expected<UpdateVerifier, UpdateError> UpdateVerifier::create(std::string_view public_key,
                                                                  std::string_view version) {
    // libsodium must be set up before its first use.
    if (!sodium_ready()) return std::unexpected(UpdateError{UpdateError::Kind::Base64Decode, {}});
    auto bytes = decode_base64(support::trim_white_space(public_key));
    if (!bytes) return std::unexpected(bytes.error());
    if (bytes->size() != 32) return std::unexpected(UpdateError{UpdateError::Kind::InvalidPublicKey, {}});
    std::array<std::uint8_t, 32> key{};
    std::memcpy(key.data(), bytes->data(), key.size());
    if (!decompresses(key)) return std::unexpected(UpdateError{UpdateError::Kind::InvalidPublicKey, {}});
    auto parsed = parse_semver(version);
    if (!parsed) return std::unexpected(UpdateError{UpdateError::Kind::InvalidVersion, parsed.error()});
    return UpdateVerifier(key, std::move(*parsed));
}

std::expected<void, UpdateError> UpdateVerifier::verify(std::span<const std::uint8_t> message,
                                                        std::string_view signature) const {
    if (!sodium_ready()) return std::unexpected(UpdateError{UpdateError::Kind::Base64Decode, {}});
    auto bytes = decode_base64(support::trim_white_space(signature));
    if (!bytes) return std::unexpected(bytes.error());
    if (bytes->size() != crypto_sign_BYTES)
        return std::unexpected(UpdateError{UpdateError::Kind::SignatureInvalid, {}});
    if (crypto_sign_verify_detached(bytes->data(), message.data(), message.size(), m_key.data()) != 0)
        return std::unexpected(UpdateError{UpdateError::Kind::SignatureInvalid, {}});
    return {};
}

} // namespace zeradeza_client::update
