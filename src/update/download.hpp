// Downloading an update package and proving it before anything keeps it:
// the manifest's SHA-256 must match and the release key's signature must
// verify. Only then are the bytes written, to a file of a new name.
#pragma once

#include "update/manifest.hpp"
#include "update/update_source.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace zeradeza_client::update {

// Refused downloads end at this size even when the manifest names more.
inline constexpr std::uint64_t MAX_PACKAGE_BYTES = std::uint64_t{512} * 1024 * 1024;

// Succeeds when a signature will be checked: the source carries a key and
// the file a signature. A build without a key refuses every update, and an
// unsigned file is refused with the text that sends the user to the site.
[[nodiscard]] std::expected<void, std::string> signature_required(const UpdateSource& source,
                                                                  std::string_view signature);

// The checks on downloaded bytes, in order: a checksum in the manifest, the
// digest, a signature, a usable key, the signature itself.
[[nodiscard]] std::expected<void, std::string> verify_package(std::span<const std::uint8_t> bytes,
                                                              const FileEntry& file, const UpdateSource& source);

// Blocking: GETs the file within 180 seconds, refusing a file name that is
// not plain and a body larger than the manifest's size (or the ceiling),
// and verifies it. Answers the verified bytes.
[[nodiscard]] std::expected<std::string, std::string> download_verified(const FileEntry& file,
                                                                        const UpdateSource& source);

// Writes `bytes` to a new file in `folder` (created when missing) named
// `name`, or "name (2)" and so on when that is taken; an existing file or
// link is never written through. Failure: "could not save the update: {}";
// a partly written file is removed. The saved file is remembered as this
// process's download.
[[nodiscard]] std::expected<std::filesystem::path, std::string>
save_update(const std::filesystem::path& folder, std::string_view name, std::string_view bytes);

// `download_verified`, then `save_update` under the manifest's file name.
[[nodiscard]] std::expected<std::filesystem::path, std::string>
download_and_verify(const FileEntry& file, const UpdateSource& source, const std::filesystem::path& folder);

// The download command: checks again, refuses when nothing newer is
// available, and saves the verified package in the Downloads folder.
// Answers the saved path as text.
asio::awaitable<std::expected<std::string, std::string>> download_update(UpdateSource source);

} // namespace zeradeza_client::update
