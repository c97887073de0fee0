// Signature and checksum verification against an independent Ed25519
// implementation (OpenSSL's command line), and the strict refusals.
#include "update/update_verifier.hpp"
#include "update_tools.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <string>
#include <vector>

namespace zeradeza_client::update {
namespace {

// Checks UpdateVerifier and the SHA-256 helpers against keys and signatures made elsewhere, by the
// openssl command and by libsodium. The fixture creates a new key pair for each test, and
// verifier() builds a verifier from its public half. Good signatures are then altered byte by byte
// to reach cases that a lenient Ed25519 check would accept. Expected failures are told apart by
// the error's kind or text.
std::string base64(const std::vector<std::uint8_t>& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // The length from libsodium's macro includes a terminating zero: 32 bytes need 45, of which 44
    // are text.
    out.resize(out.size() - 1);
    return out;
}

// A fatal assertion cannot be used in a function that returns a value, so a failed decode is
// recorded and yields an empty vector; the caller has to check the size before indexing.
std::vector<std::uint8_t> decoded(const std::string& text) {
    auto bytes = decode_base64(text);
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// The group order L, little-endian.
constexpr std::array<std::uint8_t, 32> GROUP_ORDER = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                                      0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

class UpdateVerifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = zc_test::scratch_dir("update-verifier");
        m_key = std::make_unique<zc_test::OpensslKey>(m_dir);
        // A fatal failure in SetUp keeps the test body from running, so a machine without a
        // suitable openssl fails here with a clear message.
        ASSERT_TRUE(m_key->ok()) << "openssl could not make an Ed25519 key";
    }

    UpdateVerifier verifier() const {
        auto made = UpdateVerifier::create(m_key->public_base64(), "0.12.0");
        EXPECT_TRUE(made);
        return *made;
    }

    std::filesystem::path m_dir;
    // Held by pointer because making the key needs the folder that SetUp creates.
    std::unique_ptr<zc_test::OpensslKey> m_key;
};

TEST_F(UpdateVerifierTest, SignatureByOpensslVerifiesOverTheFileItself) {
    const std::string message = "package bytes \x00\x01\xff and more";
    const std::string signature = m_key->sign_bytes(message);
    EXPECT_TRUE(verifier().verify(zc_test::byte_span(message), signature));
    // Blanks and line ends around the Base64 text are ignored.
    EXPECT_TRUE(verifier().verify(zc_test::byte_span(message), "  " + signature + "\n"));

    std::string tampered = message;
    // Flips a single bit, turning the "k" of "package" into "j".
    tampered[3] ^= 1;
    auto refused = verifier().verify(zc_test::byte_span(tampered), signature);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "signature verification failed");

    // A signature over the digest proves nothing about the file.
    const std::string digest = sha256_hex(zc_test::byte_span(message));
    EXPECT_FALSE(verifier().verify(zc_test::byte_span(message), m_key->sign_bytes(digest)));
}

TEST_F(UpdateVerifierTest, WhatOurVerifierAcceptsOpensslAcceptsToo) {
    // A key and signature made by libsodium, checked both ways.
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    // Zero means initialised now and 1 means it already was; only a negative result is a failure.
    // It has to come before the other libsodium calls.
    ASSERT_EQ(sodium_init() >= 0, true);
    crypto_sign_keypair(public_key, secret_key);
    const std::string message = "another package";
    std::vector<std::uint8_t> signature(crypto_sign_BYTES);
    // The length output is not needed, since a detached signature has the fixed size the vector
    // was given.
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_key);
    const std::string key64 = base64(std::vector<std::uint8_t>(public_key, public_key + 32));
    auto ours = UpdateVerifier::create(key64, "0.12.0");
    ASSERT_TRUE(ours);
    ASSERT_TRUE(ours->verify(zc_test::byte_span(message), base64(signature)));

    // The same key as PEM for openssl: the fixed DER prefix of an Ed25519
    // SubjectPublicKeyInfo, then the 32 key bytes.
    std::vector<std::uint8_t> der = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
    der.insert(der.end(), public_key, public_key + 32);
    const auto pem = m_dir / "sodium-public.pem";
    // The 12 prefix bytes and 32 key bytes make 44, or 60 Base64 characters, which fit on one PEM
    // line without wrapping.
    zc_test::write_text(pem, "-----BEGIN PUBLIC KEY-----\n" + base64(der) + "\n-----END PUBLIC KEY-----\n");
    EXPECT_TRUE(zc_test::openssl_verifies(pem, m_dir, message, base64(signature)));
    // Shows that the openssl check can also say no, so the acceptance above means something.
    EXPECT_FALSE(zc_test::openssl_verifies(pem, m_dir, message + "x", base64(signature)));
}

TEST_F(UpdateVerifierTest, StrictRefusals) {
    const std::string message = "strict";
    const auto good = decoded(m_key->sign_bytes(message));
    // The steps below index bytes 0 to 63, so a shorter vector must stop the test here.
    ASSERT_EQ(good.size(), 64u);

    // s + L is the same scalar, not reduced: the lenient equation would hold.
    auto unreduced = good;
    unsigned carry = 0;
    // Adds L to s, the second half of the signature, byte by byte from the lowest. If a byte of s
    // is 0x20, adding 0xed gives 0x10d: 0x0d is stored and 1 carried. A valid s is below L, so the
    // sum is below 2L and fits in the 32 bytes with no carry left over.
    for (std::size_t i = 0; i < 32; ++i) {
        const unsigned sum = unreduced[32 + i] + GROUP_ORDER[i] + carry;
        unreduced[32 + i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    // R of small order (the identity point).
    auto small_r = good;
    std::fill(small_r.begin(), small_r.begin() + 32, 0);
    // A point is encoded by its y coordinate, lowest byte first, and the identity has y = 1.
    small_r[0] = 1;

    struct Case {
        const char* what;
        std::string signature;
        UpdateError::Kind kind;
    };
    // Text that cannot be decoded has its own kind. A wrong length, including the zero bytes of an
    // empty text, counts as an invalid signature.
    const std::vector<Case> cases = {
        {"s not reduced", base64(unreduced), UpdateError::Kind::SignatureInvalid},
        {"small-order R", base64(small_r), UpdateError::Kind::SignatureInvalid},
        {"63 bytes", base64(std::vector<std::uint8_t>(good.begin(), good.end() - 1)),
         UpdateError::Kind::SignatureInvalid},
        {"65 bytes", base64([&] {
             auto longer = good;
             longer.push_back(0);
             return longer;
         }()),
         UpdateError::Kind::SignatureInvalid},
        {"not Base64", "not base64 at all!", UpdateError::Kind::Base64Decode},
        {"empty", "", UpdateError::Kind::SignatureInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto refused = verifier().verify(zc_test::byte_span(message), c.signature);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, c.kind);
    }
}

TEST(UpdateVerifierKey, KeysThatAreNotPointsAreRefusedAndSmallOrderKeysFailAtVerify) {
    struct Case {
        const char* what;
        std::string key;
        std::string text;
    };
    // y = 2 has no x on the curve.
    std::vector<std::uint8_t> not_a_point(32, 0);
    not_a_point[0] = 2;
    // Base64 is read strictly. 43 characters carry 258 bits for a 256-bit key, and the two spare
    // bits must be zero; ending in "l" instead of "k" sets one of them. Text that decodes but is
    // no usable key gets a different message.
    const std::vector<Case> cases = {
        {"not Base64", "***", "base64 decode failed"},
        {"trailing bits set", "Mnd3o0w751BOeJIY4dX3ARzwmnIYcFMYPa0fPIN3exl=", "base64 decode failed"},
        {"padding missing", "Mnd3o0w751BOeJIY4dX3ARzwmnIYcFMYPa0fPIN3exk", "base64 decode failed"},
        {"31 bytes", base64(std::vector<std::uint8_t>(31, 7)), "invalid public key"},
        {"not a point", base64(not_a_point), "invalid public key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto made = UpdateVerifier::create(c.key, "0.12.0");
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().text(), c.text);
    }
    // The blanks around the key are accepted, so the failure comes from the version, which has
    // only two numbers.
    auto bad_version = UpdateVerifier::create(" Mnd3o0w751BOeJIY4dX3ARzwmnIYcFMYPa0fPIN3exk=\n", "0.12");
    ASSERT_FALSE(bad_version);
    EXPECT_TRUE(bad_version.error().text().starts_with("invalid version: ")) << bad_version.error().text();

    // The identity point decodes, so the key is accepted, but nothing can
    // verify against a key of small order.
    std::vector<std::uint8_t> identity(32, 0);
    identity[0] = 1;
    auto small = UpdateVerifier::create(base64(identity), "0.12.0");
    ASSERT_TRUE(small);
    // R is the identity and s is zero. With the identity as key as well, the plain verification
    // equation holds for any message, so the refusal has to come from the check for small order.
    std::vector<std::uint8_t> signature(64, 0);
    signature[0] = 1;
    const std::string empty;
    auto refused = small->verify(zc_test::byte_span(empty), base64(signature));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, UpdateError::Kind::SignatureInvalid);
}

TEST(Sha256, DigestAndItsComparison) {
    const std::string abc = "abc";
    const std::string digest = sha256_hex(zc_test::byte_span(abc));
    EXPECT_EQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Hex digits compare without regard to case, and surrounding blanks are ignored.
    EXPECT_TRUE(digest_matches(digest, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    EXPECT_TRUE(digest_matches(digest, "  " + digest + "\n"));
    // A digest that is one digit short or one digit long does not match, so a common beginning is
    // not enough.
    EXPECT_FALSE(digest_matches(digest, digest.substr(1)));
    EXPECT_FALSE(digest_matches(digest, digest + "0"));
    // An empty digest, which is what the reader gives an entry without `sha256`, matches nothing
    // here.
    EXPECT_FALSE(digest_matches(digest, ""));
}

} // namespace
} // namespace zeradeza_client::update
