/*
 * Fetches the published manifest and turns it into an answer about whether this platform has an
 * update. The coroutine hands the blocking fetch to a job, then evaluates the manifest against the
 * running version without further requests of its own. Transport and parse failures end as one
 * line of text, while a manifest lacking a suitable file is still a successful check.
 */
#include "update/update_check.hpp"

#include "support/blocking_job.hpp"
#include "support/co_try.hpp"
#include "update/file_name.hpp"
#include "update/http_get.hpp"
#include "update/semver.hpp"

namespace zeradeza_client::update {

namespace {

constexpr std::chrono::seconds MANIFEST_TIMEOUT{8};
constexpr std::uint64_t MANIFEST_MAX_BYTES = 10 * 1024 * 1024;

// Keeps its own copy of the source, so the job does not depend on an object of the caller's.
struct FetchJob {
    UpdateSource source;
    [[nodiscard]] std::expected<Manifest, std::string> operator()() const { return fetch_manifest(source); }
};

} // namespace

std::expected<Manifest, std::string> fetch_manifest(const UpdateSource& source) {
    auto body = http_get(manifest_url(source), HttpGetLimits{MANIFEST_TIMEOUT, MANIFEST_MAX_BYTES});
    if (!body) {
        switch (body.error().kind) {
        case HttpGetError::Kind::Status:
            return std::unexpected("update server returned HTTP " + std::to_string(body.error().status));
        case HttpGetError::Kind::Unreachable:
            return std::unexpected("could not reach the update server: " + body.error().detail);
        // An unreadable or oversized body gets the same prefix as a manifest that does not parse.
        case HttpGetError::Kind::Body:
        case HttpGetError::Kind::TooLarge:
            return std::unexpected("invalid update manifest: " + body.error().detail);
        }
    }
    auto manifest = read_manifest(*body);
    if (!manifest) return std::unexpected("invalid update manifest: " + manifest.error());
    return manifest;
}

CheckOutcome evaluate_manifest(const Manifest& manifest, const UpdateSource& source) {
    CheckOutcome outcome;
    for (const FileEntry& file : manifest.files) {
        if (is_platform_artifact(file.name)) {
            outcome.file = file;
            // The first match wins, so the order of files in the manifest decides between several.
            break;
        }
    }
    const bool newer = is_newer_version(manifest.version, current_version());
    UpdateCheck& check = outcome.check;
    check.current = std::string(current_version());
    check.latest = manifest.version;
    if (outcome.file) {
        check.filename = outcome.file->name;
        check.url = download_url(source, outcome.file->name);
        check.size = outcome.file->size;
        check.sha256 = outcome.file->sha256;
    }
    check.is_signed = has_public_key(source);
    // A newer version without a file for this platform stays unavailable, though `latest` still
    // shows it.
    check.available = newer && outcome.file.has_value();
    return outcome;
}

// Taken by value because the source is used again after the coroutine has been suspended.
asio::awaitable<std::expected<CheckOutcome, std::string>> check_for_update(UpdateSource source) {
    ZC_CO_TRY(manifest, support::run_blocking_job(FetchJob{source}));
    co_return evaluate_manifest(*manifest, source);
}

} // namespace zeradeza_client::update
