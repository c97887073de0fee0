/*
 * Turns rows into an export file in the chosen format. write_export checks the format and supplies
 * the folder and the time, and write_export_at does the work. CSV and SQL are built whole in
 * memory, JSON is written row by row, and XLSX goes through a ScratchFile whose bytes are then
 * copied. In each case the export file is created as late as the format allows, and its path comes
 * from finish().
 */
#include "tools/export/write_export.hpp"

#include "desktop/download_dir.hpp"
#include "desktop/export_file.hpp"
#include "desktop/export_path.hpp"
#include "support/unicode_text.hpp"
#include "tools/export/csv_cell.hpp"
#include "tools/export/export_format.hpp"
#include "tools/export/json_escape.hpp"
#include "tools/export/sql_inserts.hpp"
#include "tools/export/write_xlsx.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <system_error>

namespace zeradeza_client::tools::exports {

namespace {

using Written = std::expected<std::filesystem::path, std::string>;

std::string system_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

// A private file in the temporary folder that the XLSX writer saves into
// before the workbook is copied to its export file; removed in every case.
class ScratchFile {
public:
    // Creates the file at once, so that its name is taken, and keeps only the path; the descriptor
    // is closed because the workbook writer opens the file by name.
    [[nodiscard]] static std::expected<ScratchFile, std::string> create() {
        std::error_code ignored;
        // The error_code overload does not throw; on failure it returns an empty path, which the
        // next line replaces.
        auto dir = std::filesystem::temp_directory_path(ignored);
        if (dir.empty()) dir = "/tmp";
        std::string pattern = (dir / "zeradeza-export-XXXXXX.xlsx").native();
        // The 5 is the length of ".xlsx", the suffix mkstemps leaves alone while it replaces the
        // six X in place, so `pattern` then holds the real name.
        const int fd = ::mkstemps(pattern.data(), 5);
        if (fd < 0) return std::unexpected(system_text(errno));
        ::close(fd);
        return ScratchFile(std::move(pattern));
    }
    // The moved-from object's path is cleared so that its destructor does not unlink the file the
    // new object now owns.
    ScratchFile(ScratchFile&& other) noexcept : m_path(std::move(other.m_path)) { other.m_path.clear(); }
    ScratchFile& operator=(ScratchFile&&) = delete;
    ~ScratchFile() {
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    explicit ScratchFile(std::filesystem::path path) : m_path(std::move(path)) {}
    std::filesystem::path m_path;
};

// Reads until end of file, in pieces of up to 64 KiB; a read interrupted by a signal is repeated.
[[nodiscard]] std::expected<std::string, std::string> read_whole(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_text(errno));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            // close may change errno, so the read's error is saved first.
            const int error = errno;
            ::close(fd);
            return std::unexpected(system_text(error));
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

// Takes the file by value, so it is destroyed on return, whether the write succeeded or not.
[[nodiscard]] Written write_whole(desktop::ExportFile file, std::string_view bytes) {
    if (auto written = file.write(bytes); !written) return std::unexpected(written.error());
    return file.finish();
}

// JSON goes out a row at a time so that a large export never holds a second
// copy of the rows as text.
[[nodiscard]] Written write_json(desktop::ExportFile file, const std::vector<std::string>& columns,
                                 const std::vector<model::Row>& rows) {
    if (auto written = file.write(JSON_OPEN_LINE); !written) return std::unexpected(written.error());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The last row is the one with i + 1 == rows.size(), and it gets no trailing comma. With
        // no rows the loop is skipped and the file is "[", a line feed, "]", a line feed.
        if (auto written = file.write(json_row_line(columns, rows[i], i + 1 == rows.size())); !written)
            return std::unexpected(written.error());
    }
    if (auto written = file.write(JSON_CLOSE_LINE); !written) return std::unexpected(written.error());
    return file.finish();
}

} // namespace

Written write_export_at(const std::filesystem::path& dir, std::int64_t seconds, std::string_view format,
                        const std::string& table, const std::vector<std::string>& columns,
                        const std::vector<model::Row>& rows, const std::vector<std::string>& column_types) {
    auto chosen = parse_export_format(format);
    if (!chosen) return std::unexpected(chosen.error());
    // Only the file name uses the sanitized form; the SQL format gets `table` as given for its
    // INSERT target.
    const std::string safe_name = desktop::sanitize_export_name(table);
    // A lambda, so that each format decides when the file comes into being.
    const auto open_file = [&] {
        return desktop::ExportFile::create(dir, safe_name, seconds, export_extension(*chosen));
    };

    switch (*chosen) {
    case ExportFormat::Csv:
    case ExportFormat::Sql: {
        // csv_text cannot fail, but its result is wrapped so that both branches have the same
        // type.
        auto text = *chosen == ExportFormat::Csv ? std::expected<std::string, std::string>(csv_text(columns, rows))
                                                 : insert_statements(table, columns, rows, column_types);
        // A cell that SQL cannot carry ends the export here, before the file is created.
        if (!text) return std::unexpected(std::move(text.error()));
        auto file = open_file();
        if (!file) return std::unexpected(file.error());
        return write_whole(std::move(*file), *text);
    }
    case ExportFormat::Json: {
        // The rows are encoded while they are written, so here the file is created before the
        // first of them.
        auto file = open_file();
        if (!file) return std::unexpected(file.error());
        return write_json(std::move(*file), columns, rows);
    }
    case ExportFormat::Xlsx: {
        // The writer saves only to a path of its own choosing; the workbook
        // is built there and then copied into the exclusively created file,
        // so a refused cell never leaves a file in the Downloads folder.
        auto scratch = ScratchFile::create();
        if (!scratch) return std::unexpected(scratch.error());
        // Each return from this case destroys `scratch`, which removes the temporary file.
        if (auto written = write_xlsx(scratch->path(), columns, rows); !written)
            return std::unexpected(written.error());
        // write_xlsx has closed the workbook by now, so the temporary file is complete when it is
        // read.
        auto bytes = read_whole(scratch->path());
        if (!bytes) return std::unexpected(bytes.error());
        auto file = open_file();
        if (!file) return std::unexpected(file.error());
        return write_whole(std::move(*file), *bytes);
    }
    }
    // Reached only if `chosen` holds a value outside the enumerators, since each case above
    // returns.
    return std::unexpected(std::string("Unsupported export format"));
}

std::expected<std::string, std::string> write_export(std::string_view format, const std::string& table,
                                                     const std::vector<std::string>& columns,
                                                     const std::vector<model::Row>& rows,
                                                     const std::vector<std::string>& column_types) {
    // The format is checked first so that a bad one never looks up a folder.
    if (auto chosen = parse_export_format(format); !chosen) return std::unexpected(chosen.error());
    // The name is passed on rather than the parsed format, so write_export_at parses it again.
    auto written = write_export_at(desktop::download_dir(), desktop::unix_seconds_now(), format, table, columns, rows,
                                   column_types);
    if (!written) return std::unexpected(written.error());
    // A path's native bytes need not be UTF-8, while the returned text has to be.
    return support::utf8_lossy(written->native());
}

} // namespace zeradeza_client::tools::exports
