// Build-time generator: writes a C++ source that holds every file of the
// built web interface folder as one row of the embedded asset table.
//
// Usage: zc_embed_assets <interface folder> <output .cpp>
// The output is rewritten only when its text changes, so an unchanged
// interface does not recompile the program.
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Row {
    std::string path;
    std::uint64_t modified = 0;
    std::vector<unsigned char> contents;
    std::array<unsigned char, 32> digest{};
};

std::vector<unsigned char> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::array<unsigned char, 32> sha256(const std::vector<unsigned char>& data) {
    std::array<unsigned char, 32> digest{};
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr);
    return digest;
}

std::uint64_t modified_seconds(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || info.st_mtime < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_mtime);
}

// A C++ string literal for a path: printable ASCII stays, the rest is escaped.
std::string literal(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string render(const std::vector<Row>& rows) {
    std::ostringstream out;
    out << "// Generated at build time from the built web interface. Do not edit.\n"
           "#include \"assets/embedded_asset.hpp\"\n\n"
           "namespace zeradeza_client::assets {\n"
           "namespace {\n\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].contents.empty()) {
            continue;
        }
        out << "const std::uint8_t CONTENTS_" << i << "[] = {";
        for (std::size_t b = 0; b < rows[i].contents.size(); ++b) {
            out << (b % 24 == 0 ? "\n" : "") << static_cast<unsigned>(rows[i].contents[b]) << ',';
        }
        out << "\n};\n\n";
    }
    out << "const EmbeddedAsset ROWS[] = {\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        out << "    {" << literal(row.path) << ", " << row.modified << "ULL, std::nullopt, {";
        for (std::size_t b = 0; b < row.digest.size(); ++b) {
            out << (b == 0 ? "" : ",") << static_cast<unsigned>(row.digest[b]);
        }
        out << "}, ";
        if (row.contents.empty()) {
            out << "{}";
        } else {
            out << "{CONTENTS_" << i << ", " << row.contents.size() << "}";
        }
        out << "},\n";
    }
    out << "};\n\n"
           "} // namespace\n\n"
           "std::span<const EmbeddedAsset> embedded_asset_table() {\n"
           "    return ROWS;\n"
           "}\n\n"
           "} // namespace zeradeza_client::assets\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: zc_embed_assets <interface folder> <output .cpp>\n", stderr);
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path output = argv[2];
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "zc_embed_assets: %s is not a folder\n", root.c_str());
        return 1;
    }
    std::vector<Row> rows;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        Row row;
        row.path = entry.path().lexically_relative(root).generic_string();
        row.contents = read_file(entry.path());
        row.digest = sha256(row.contents);
        row.modified = modified_seconds(entry.path());
        rows.push_back(std::move(row));
    }
    if (rows.empty()) {
        std::fprintf(stderr, "zc_embed_assets: %s holds no file\n", root.c_str());
        return 1;
    }
    // Byte order, a prefix first: the lookup bisects on exactly this order.
    std::ranges::sort(rows, {}, &Row::path);

    const std::string text = render(rows);
    std::ifstream current(output, std::ios::binary);
    const std::string existing{std::istreambuf_iterator<char>(current), std::istreambuf_iterator<char>()};
    if (existing == text) {
        return 0;
    }
    fs::create_directories(output.parent_path(), ec);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        std::fprintf(stderr, "zc_embed_assets: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
