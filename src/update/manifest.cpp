/*
 * Reads the manifest in one forward pass over a JSON cursor. Each object's members go through a
 * callback that stores the known ones and skips the rest, and a false result travels up through
 * the nested calls to read(). The message stays in the shared cursor until read() turns it into
 * the error text.
 */
#include "update/manifest.hpp"

#include "wire/json_cursor.hpp"

#include <fmt/format.h>

#include <optional>
#include <set>

namespace zeradeza_client::update {

namespace {

class ManifestReader {
public:
    explicit ManifestReader(std::string_view text) : m_in(text) {}

    [[nodiscard]] std::expected<Manifest, std::string> read() {
        Manifest manifest;
        // The order matters: finish() looks for trailing text only once the manifest object has
        // been read whole.
        if (!read_manifest(manifest) || !m_in.finish()) return std::unexpected("json: " + m_in.describe());
        return manifest;
    }

private:
    wire::JsonCursor m_in;

    // True the first time a member name is seen in one object.
    bool first_time(std::set<std::string>& seen, const std::string& key) {
        if (seen.insert(key).second) return true;
        return m_in.fail(fmt::format("duplicate field `{}`", key));
    }

    bool read_string(std::string& out) {
        auto value = m_in.string_value("a string");
        if (!value) return false;
        out = std::move(*value);
        return true;
    }

    bool read_file(FileEntry& file) {
        // A new set for each entry, so two files may both have a "name" while one file may not
        // have it twice.
        std::set<std::string> seen;
        bool ok = m_in.each_field("struct FileEntry", [&](const std::string& key) {
            if (key == "name") return first_time(seen, key) && read_string(file.name);
            if (key == "sha256") return first_time(seen, key) && read_string(file.sha256);
            if (key == "signature") return first_time(seen, key) && read_string(file.signature);
            if (key == "size") {
                if (!first_time(seen, key)) return false;
                auto size = m_in.u64_value();
                if (size) file.size = *size;
                return size.has_value();
            }
            return m_in.skip_value();
        });
        if (!ok) return false;
        // Can be checked only after the whole object, since members come in any order. Other
        // absent members keep their defaults, such as size 0.
        if (!seen.contains("name")) return m_in.fail("missing field `name`");
        return true;
    }

    bool read_manifest(Manifest& manifest) {
        std::set<std::string> seen;
        bool ok = m_in.each_field("struct Manifest", [&](const std::string& key) {
            if (key == "version") return first_time(seen, key) && read_string(manifest.version);
            if (key == "files") {
                if (!first_time(seen, key)) return false;
                return m_in.each_element("a sequence", [&](std::size_t) {
                    FileEntry file;
                    if (!read_file(file)) return false;
                    // An entry joins the list only once it is complete.
                    manifest.files.push_back(std::move(file));
                    return true;
                });
            }
            return m_in.skip_value();
        });
        if (!ok) return false;
        // A missing "files" is accepted and leaves the list empty.
        if (!seen.contains("version")) return m_in.fail("missing field `version`");
        return true;
    }
};

} // namespace

std::expected<Manifest, std::string> read_manifest(std::string_view text) {
    return ManifestReader(text).read();
}

} // namespace zeradeza_client::update
