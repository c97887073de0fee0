#include "update/open_with_desktop.hpp"

#include "support/reap_process.hpp"
#include "update/downloaded_files.hpp"
#include "update/file_name.hpp"
#include "update/process.hpp"

#include <filesystem>

namespace zeradeza_client::update {

std::expected<void, std::string> xdg_open(const std::string& target) {
    // The opener may itself be the viewer or browser it starts, which the
    // user keeps after closing this program.
    auto opener = spawn_process("xdg-open", {target}, support::ChildLife::OutlivesProgram);
    if (!opener) return std::unexpected("could not open the file: " + opener.error());
    support::reap_in_background(*opener);
    return {};
}

std::expected<void, std::string> open_update(const std::string& path) {
    const std::filesystem::path file(path);
    const auto name = file.filename();
    // The interface may pass any text, so only what this process saved opens.
    if (name.empty() || name == "." || name == ".." || !is_platform_artifact(name.string()) ||
        !is_remembered_download(file))
        return std::unexpected("that file is not an update this app downloaded");
    return xdg_open(path);
}

std::expected<void, std::string> open_url(const std::string& url) {
    if (!url.starts_with("https://") && !url.starts_with("http://"))
        return std::unexpected("only http(s) URLs can be opened");
    return xdg_open(url);
}

} // namespace zeradeza_client::update
