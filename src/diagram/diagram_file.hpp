// Diagram files that the ER diagram tab exports: Mermaid, DBML, PlantUML and
// SVG text written byte for byte, and PNG sent as Base64. Each save makes a
// new file "{name}-er-{unix seconds}.{ext}" in the user's Downloads folder.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zeradeza_client::diagram {

// The bytes to write for `data` in the format named by `ext` (ASCII letter
// case ignored): the text itself, or for "png" the Base64 text decoded,
// optionally behind "data:image/png;base64,". Fails with "Unsupported
// diagram format: {}" (the lower-cased extension) or "The PNG could not be
// decoded: {}".
[[nodiscard]] std::expected<std::string, std::string> diagram_content(std::string_view ext, std::string data);

// The base of the file name: "diagram" for an empty name, else the name with
// every character that is not a Unicode letter, a Unicode number or '-'
// turned into '_', so it never leaves the folder it is written into.
std::string diagram_file_base(std::string_view name);

// Writes `content` into a new file of `dir` named after `name`, `seconds`
// and `ext` (lower case), adding "-2", "-3", ... after the seconds when the
// name is taken, so an existing file is never replaced. Fails with "Could
// not write the diagram: {}" and the system's text (a missing folder, no
// permission, a full disk); a failed write leaves no file behind.
[[nodiscard]] std::expected<std::filesystem::path, std::string>
write_diagram_file(const std::filesystem::path& dir, std::string_view name, std::int64_t seconds, std::string_view ext,
                   std::string_view content);

// The whole save: the content, then the file in desktop::download_dir() for
// the current second. The answer is the file's path as text. Blocking file
// work: run it on the blocking pool.
[[nodiscard]] std::expected<std::string, std::string> save_diagram(std::string name, std::string ext, std::string data);

} // namespace zeradeza_client::diagram
