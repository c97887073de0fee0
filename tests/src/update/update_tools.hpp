// Shared steps of the update tests: files, shell commands, an Ed25519 key
// made and used by OpenSSL's command line (an implementation independent of
// the one the program verifies with), and packages made by the system's tar.
#pragma once

#include "update/manifest.hpp"
#include "update/update_source.hpp"
#include "update/update_verifier.hpp"
#include "zc_test/shell.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>

namespace zc_test {

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// An Ed25519 key pair that lives in `dir` and is used through `openssl`.
class OpensslKey {
public:
    explicit OpensslKey(const std::filesystem::path& dir) : m_dir(dir) {
        std::filesystem::create_directories(dir);
        m_ok =
            shell("openssl genpkey -algorithm ed25519 -out " + shell_quote(secret().string()) + " 2>&1").status == 0 &&
            shell("openssl pkey -in " + shell_quote(secret().string()) + " -pubout -out " +
                  shell_quote(public_pem().string()) + " 2>&1")
                    .status == 0;
        // The raw key is the last 32 bytes of the DER public key.
        m_public = trimmed(shell("openssl pkey -in " + shell_quote(secret().string()) +
                                 " -pubout -outform DER | tail -c 32 | base64 -w0")
                               .out);
    }

    bool ok() const { return m_ok && m_public.size() == 44; }
    const std::string& public_base64() const { return m_public; }
    std::filesystem::path public_pem() const { return m_dir / "public.pem"; }

    // Base64 of the signature over the file's bytes, as `openssl pkeyutl`
    // makes it.
    std::string sign(const std::filesystem::path& file) const {
        const auto sig = m_dir / "last.sig";
        shell("openssl pkeyutl -sign -rawin -inkey " + shell_quote(secret().string()) + " -in " +
              shell_quote(file.string()) + " -out " + shell_quote(sig.string()));
        return trimmed(shell("base64 -w0 " + shell_quote(sig.string())).out);
    }

    std::string sign_bytes(const std::string& bytes) const {
        const auto file = m_dir / "message.bin";
        write_text(file, bytes);
        return sign(file);
    }

private:
    std::filesystem::path secret() const { return m_dir / "secret.pem"; }

    std::filesystem::path m_dir;
    bool m_ok = false;
    std::string m_public;
};

// True when `openssl pkeyutl -verify` accepts the Base64 signature over the
// bytes for the PEM public key.
inline bool openssl_verifies(const std::filesystem::path& public_pem, const std::filesystem::path& dir,
                             const std::string& bytes, const std::string& signature_base64) {
    const auto message = dir / "verify-message.bin";
    const auto sig64 = dir / "verify.sig.b64";
    const auto sig = dir / "verify.sig";
    write_text(message, bytes);
    write_text(sig64, signature_base64);
    if (shell("base64 -d " + shell_quote(sig64.string()) + " > " + shell_quote(sig.string())).status != 0) return false;
    return shell("openssl pkeyutl -verify -pubin -inkey " + shell_quote(public_pem.string()) + " -rawin -in " +
                 shell_quote(message.string()) + " -sigfile " + shell_quote(sig.string()) + " >/dev/null 2>&1")
               .status == 0;
}

// A gzip-compressed tar archive of the files (relative path to content, a
// path ending in "/" makes a folder), made by the system's tar.
inline std::string make_package(const std::filesystem::path& dir, const std::map<std::string, std::string>& files) {
    const auto root = dir / "package-root";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    for (const auto& [path, content] : files) {
        if (path.ends_with('/')) {
            std::filesystem::create_directories(root / path);
            continue;
        }
        write_text(root / path, content);
        std::filesystem::permissions(root / path, std::filesystem::perms(0755));
    }
    const auto archive = dir / "package.tar.gz";
    shell("tar czf " + shell_quote(archive.string()) + " -C " + shell_quote(root.string()) + " .");
    return read_text(archive);
}

inline std::span<const std::uint8_t> byte_span(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A manifest entry for `bytes` with its digest and the key's signature.
inline zeradeza_client::update::FileEntry signed_entry(const std::string& name, const std::string& bytes,
                                                       const OpensslKey& key) {
    return {name, bytes.size(), zeradeza_client::update::sha256_hex(byte_span(bytes)), key.sign_bytes(bytes)};
}

} // namespace zc_test
