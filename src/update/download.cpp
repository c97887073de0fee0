/*
 * Finds a newer release, fetches it into memory, checks it, and only then writes it to disk, so a
 * package that fails a check leaves no file in the folder. download_update runs the update check
 * first and then hands a DownloadJob to a blocking job, where download_and_verify chains the
 * fetch, the checks and the save. Each step stops at its first failure and passes a readable
 * sentence up through std::expected.
 */
#include "update/download.hpp"

#include "desktop/download_dir.hpp"
#include "desktop/export_file.hpp"
#include "http/reply_text.hpp"
#include "support/blocking_job.hpp"
#include "support/co_try.hpp"
#include "support/unicode_text.hpp"
#include "update/downloaded_files.hpp"
#include "update/file_name.hpp"
#include "update/http_get.hpp"
#include "update/update_check.hpp"
#include "update/update_verifier.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace zeradeza_client::update {

namespace {

constexpr std::chrono::seconds DOWNLOAD_TIMEOUT{180};

// The span borrows the text's memory, so the string must outlive it.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Holds its own copies of the entry and the source, so it does not depend on the coroutine's
// variables. The folder is looked up when the job runs, not when it is built.
struct DownloadJob {
    FileEntry file;
    UpdateSource source;
    [[nodiscard]] std::expected<std::filesystem::path, std::string> operator()() const {
        return download_and_verify(file, source, desktop::download_dir());
    }
};

} // namespace

// Tests only that a key and a signature are present; whether they match is left to verify_package.
std::expected<void, std::string> signature_required(const UpdateSource& source, std::string_view signature) {
    // Without a key nothing can be proven, so nothing is installed.
    if (!has_public_key(source))
        return std::unexpected(fmt::format("this build carries no update signing key, so no update can be verified "
                                           "— download it manually from {} if you trust it",
                                           MAKER_SITE_HOST));
    if (support::trim_white_space(signature).empty())
        return std::unexpected(fmt::format("this update is not signed, and unsigned updates are not accepted — "
                                           "download it manually from {} if you trust it",
                                           MAKER_SITE_HOST));
    return {};
}

// Needs the whole package in memory. The checksum only ties the bytes to the manifest entry; the
// signature ties them to the key, so both must pass.
std::expected<void, std::string> verify_package(std::span<const std::uint8_t> bytes, const FileEntry& file,
                                                const UpdateSource& source) {
    if (support::trim_white_space(file.sha256).empty())
        return std::unexpected("this update has no checksum in the manifest — refusing to install it");
    if (!digest_matches(sha256_hex(bytes), file.sha256))
        return std::unexpected("the downloaded update failed checksum verification");
    // Runs before the verifier is created, so a build without a key gets the manual download
    // advice instead of the unusable key error.
    if (auto required = signature_required(source, file.signature); !required) return required;
    auto verifier = UpdateVerifier::create(source.public_key, current_version());
    if (!verifier) return std::unexpected("the bundled update signing key is unusable: " + verifier.error().text());
    if (!verifier->verify(bytes, file.signature))
        return std::unexpected("the downloaded update failed signature verification — it was not published by us");
    return {};
}

std::expected<std::string, std::string> download_verified(const FileEntry& file, const UpdateSource& source) {
    // The name becomes a file on disk and the last part of a URL, so only a
    // plain name is accepted.
    if (!is_plain_file_name(file.name))
        return std::unexpected(
            fmt::format("the update's file name \"{}\" is not a plain file name — refusing to download it",
                        http::shown_text(file.name, {})));
    // A size of 0 means none was stated. A stated 1000 gives a cap of 1000, while one above
    // MAX_PACKAGE_BYTES is cut to that limit and the error below then blames the general limit.
    const std::uint64_t cap = file.size == 0 ? MAX_PACKAGE_BYTES : std::min(file.size, MAX_PACKAGE_BYTES);
    auto body = http_get(download_url(source, file.name), HttpGetLimits{DOWNLOAD_TIMEOUT, cap});
    if (!body) {
        if (body.error().kind == HttpGetError::Kind::TooLarge)
            return std::unexpected(fmt::format("download failed: the file is larger than the {} bytes {}", cap,
                                               cap == file.size ? "the manifest states" : "an update may have"));
        return std::unexpected("download failed: " + body.error().detail);
    }
    if (auto verified = verify_package(as_bytes(*body), file, source); !verified)
        return std::unexpected(std::move(verified.error()));
    return std::move(*body);
}

// Does not check the name itself: download_verified has already refused names that are not plain,
// and any other caller must do the same.
std::expected<std::filesystem::path, std::string> save_update(const std::filesystem::path& folder,
                                                              std::string_view name, std::string_view bytes) {
    // A folder that cannot be made is reported by the file creation that follows.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // Attempt 1 asks for number 0 and attempt 2 for number 1. The counter is unsigned, so an
    // attempt 0 would wrap around.
    auto file = desktop::ExportFile::create_first_free(
        folder, [name](unsigned attempt) { return numbered_file_name(name, attempt - 1); });
    if (!file) return std::unexpected("could not save the update: " + file.error());
    if (auto written = file->write(bytes); !written)
        return std::unexpected("could not save the update: " + written.error());
    auto path = file->finish();
    if (!path) return std::unexpected("could not save the update: " + path.error());
    // Reached only once finish has succeeded, so a failed save is not recorded.
    remember_download(*path);
    return path;
}

std::expected<std::filesystem::path, std::string> download_and_verify(const FileEntry& file, const UpdateSource& source,
                                                                      const std::filesystem::path& folder) {
    auto bytes = download_verified(file, source);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return save_update(folder, file.name, *bytes);
}

asio::awaitable<std::expected<std::string, std::string>> download_update(UpdateSource source) {
    ZC_CO_TRY(check, check_for_update(source));
    // The file is tested as well because it is dereferenced for the job below.
    if (!check->check.available || !check->file)
        co_return std::unexpected("No newer update is available for this platform.");
    ZC_CO_TRY(saved, support::run_blocking_job(DownloadJob{*check->file, std::move(source)}));
    co_return support::utf8_lossy(saved->string());
}

} // namespace zeradeza_client::update
