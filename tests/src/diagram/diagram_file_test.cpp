// Diagram files: the content of each format, the file's name and place in
// the Downloads folder, never replacing a file, and the `save_diagram`
// command end to end with a real PNG decoded again from the written file.
#include "commands/command_frame.hpp"
#include "commands/diagram_commands.hpp"
#include "diagram/diagram_file.hpp"
#include "wire/decode.hpp"

#include "zc_test/async_run.hpp"
#include "zc_test/base64.hpp"
#include "zc_test/msg_builder.hpp"
#include "zc_test/scoped_env.hpp"
#include "zc_test/test_env.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zeradeza_client::diagram {
namespace {

namespace fs = std::filesystem;
using zc_test::Bytes;
using zc_test::msg;

// Tests the saving of diagrams from the parts up to the whole. `diagram_content` decides what
// bytes a format yields, `diagram_file_base` makes a harmless file name, and `write_diagram_file`
// puts the two in a folder without replacing anything. The `save_diagram` command is then run with
// encoded arguments, and the fixture points it at a scratch Downloads folder through the
// environment and a user-dirs file. Files are read back as raw bytes, so a changed line ending or
// encoding would show.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Directory iteration has no defined order, so the result is sorted.
std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(DiagramContent, TextFormatsPassUnchangedAndOthersAreRefused) {
    struct Case {
        std::string ext;
        std::string data;
        std::string expected; // the content, or the failure text
        bool ok;
    };
    // The byte 0xff can never occur in valid UTF-8. It shows that text formats are passed on
    // without being checked or converted.
    const std::string text = "erDiagram\n  A ||--o{ B : has\n\xff raw bytes stay";
    // The format is matched without regard to case, and a refusal quotes it in lower case, so
    // "JPG" is reported as jpg. Four Base64 characters give three bytes: "QUJD" becomes "ABC".
    // Offsets count from zero, so the colon after "DATA" is at 4.
    const std::vector<Case> cases = {
        {"mmd", text, text, true},
        {"DBML", text, text, true},
        {"Puml", text, text, true},
        {"svg", "<svg/>", "<svg/>", true},
        {"jpg", "x", "Unsupported diagram format: jpg", false},
        {"JPG", "x", "Unsupported diagram format: jpg", false},
        {"", "x", "Unsupported diagram format: ", false},
        {".svg", "x", "Unsupported diagram format: .svg", false},
        {"PNG", "QUJD", "ABC", true},
        {"png", "data:image/png;base64,QUJD", "ABC", true},
        // Only the exact prefix is a data URL; anything else is Base64 text.
        {"png", "DATA:image/png;base64,QUJDQU", "The PNG could not be decoded: invalid character ':' at offset 4",
         false},
        {"png", "QU*D", "The PNG could not be decoded: invalid character '*' at offset 2", false},
        {"png", "QUJ", "The PNG could not be decoded: invalid length 3: Base64 text comes in groups of four characters",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext + " " + c.data);
        auto content = diagram_content(c.ext, c.data);
        // The failure text is streamed only if the outcome is not the expected one. Being an
        // assertion, it also keeps the next line from reading the wrong side of the result.
        ASSERT_EQ(content.has_value(), c.ok) << (content ? *content : content.error());
        EXPECT_EQ(c.ok ? *content : content.error(), c.expected);
    }
}

TEST(DiagramFileBase, KeepsLettersNumbersAndDashesOnly) {
    // One underscore replaces one character and runs are not merged, so the six characters of
    // "../../" become six underscores. Letters and numbers are meant in the Unicode sense: the
    // Roman numeral and the Arabic digit stay. The fallback name is for an empty name only; "%%"
    // still gives "__".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"sales db/2024", "sales_db_2024"}, {"", "diagram"}, {"../../etc/passwd", "______etc_passwd"},
        {"Straße-Ⅻ-٣", "Straße-Ⅻ-٣"},       {"%%", "__"},    {"a.b\\c", "a_b_c"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(diagram_file_base(name), expected);
    }
}

TEST(WriteDiagramFile, NamesTheFileAndNeverReplacesOne) {
    const fs::path dir = zc_test::scratch_dir("diagram-write");

    auto first = write_diagram_file(dir, "sales db/2024", 1700000000, "svg", "<svg>1</svg>");
    ASSERT_TRUE(first) << first.error();
    // The name is made of the cleaned base, "-er-", the seconds passed in and the extension.
    EXPECT_EQ(*first, dir / "sales_db_2024-er-1700000000.svg");

    // The same name in the same second gets the next free variant.
    auto second = write_diagram_file(dir, "sales db/2024", 1700000000, "svg", "<svg>2</svg>");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, dir / "sales_db_2024-er-1700000000-2.svg");

    // Empty content is no error either: the file is still made.
    auto empty_name = write_diagram_file(dir, "", 1700000000, "mmd", "");
    ASSERT_TRUE(empty_name) << empty_name.error();
    EXPECT_EQ(*empty_name, dir / "diagram-er-1700000000.mmd");

    // A name that tries to climb out lands inside the folder all the same.
    auto climbing = write_diagram_file(dir, "../../escape", 1700000000, "dbml", "x");
    ASSERT_TRUE(climbing) << climbing.error();
    EXPECT_EQ(climbing->parent_path(), dir);

    // Read only after the second write, so this also proves that the first file was left alone.
    EXPECT_EQ(read_bytes(*first), "<svg>1</svg>");
    EXPECT_EQ(read_bytes(*second), "<svg>2</svg>");
    // Two svg files, one mmd and one dbml; a stray temporary file would raise the count.
    EXPECT_EQ(files_in(dir).size(), 4u);
}

TEST(WriteDiagramFile, FailsWithTheSystemTextAndLeavesNothing) {
    const fs::path dir = zc_test::scratch_dir("diagram-write-fail");
    // The folder must already exist. The writer does not create it and passes on the system's
    // reason.
    auto missing = write_diagram_file(dir / "absent", "db", 1, "svg", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Could not write the diagram: No such file or directory");

    // A symbolic link planted under the name is not followed.
    const fs::path target = dir / "target.txt";
    std::ofstream(target) << "keep";
    // The link occupies exactly the name the next call would choose first, so the writer has to
    // treat it as taken and move on to "-2". Had it opened the link, the target's text would be
    // gone.
    fs::create_symlink(target, dir / "db-er-1.svg");
    auto written = write_diagram_file(dir, "db", 1, "svg", "x");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, dir / "db-er-1-2.svg");
    EXPECT_EQ(read_bytes(target), "keep");
}

// Goes through the table's wrapper, so argument decoding and answer encoding are part of the test.
// The container is empty because the command needs nothing from it.
tirlo::CommandResult call_save_diagram(const Bytes& body) {
    commands::TableCommand<commands::SaveDiagramCommand> command;
    return zc_test::run_async(command.call(std::make_shared<const tirlo::Container>(), body));
}

// The command's answer as a path, or its failure text.
std::expected<fs::path, std::string> save(const std::string& name, const std::string& ext, const std::string& data) {
    auto result = call_save_diagram(msg().arr(3).str(name).str(ext).str(data));
    if (!result) return std::unexpected(result.error().display());
    // The decoder expects a list of arguments, while the answer is a bare string. 0x91 is the
    // MessagePack head of an array with one element, so putting it in front makes the answer a
    // list of one.
    Bytes wrapped{0x91};
    wrapped.insert(wrapped.end(), result->begin(), result->end());
    auto path = wire::decode_args<std::string>(wrapped);
    // Given a prefix of its own, so that a broken answer is not mistaken for a failure the command
    // reported.
    if (!path) return std::unexpected("undecodable answer: " + path.error());
    return fs::path(std::get<0>(*path));
}

class SaveDiagramTest : public testing::Test {
protected:
    void SetUp() override {
        m_root = zc_test::scratch_dir("diagram-command");
        // Saving does not create the Downloads folder, so the fixture has to.
        fs::create_directories(home() / "Downloads");
        fs::create_directories(m_root / "config");
        m_env.set("HOME", home().string()).set("XDG_CONFIG_HOME", (m_root / "config").string());
        configure("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    }

    // Replaces the whole file. The setting is read again on each lookup, so a test may call this
    // between two saves.
    void configure(const std::string& user_dirs) {
        std::ofstream(m_root / "config" / "user-dirs.dirs", std::ios::trunc) << user_dirs;
    }

    // Derived from `m_root`, so this and `downloads()` are meaningful only after `SetUp` has set
    // it.
    fs::path home() const { return m_root / "home"; }
    fs::path downloads() const { return home() / "Downloads"; }

private:
    fs::path m_root;
    zc_test::ScopedEnv m_env;
};

// A small image with distinct pixels, encoded as PNG by the toolkit.
struct Png {
    // The encoded file next to the plain RGBA pixels it was made from, rows joined without
    // padding: 3 by 2 pixels at 4 bytes make 24 bytes.
    std::string bytes;
    std::string pixels;
    int width = 3;
    int height = 2;
};

Png make_png() {
    Png png;
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, png.width, png.height);
    // A row in memory may be longer than its pixels because of padding, so rows are found by the
    // stride and not by width times four.
    const int stride = gdk_pixbuf_get_rowstride(image);
    guchar* data = gdk_pixbuf_get_pixels(image);
    // The largest value is 97 + 11 * 13 + 1 = 241, so nothing wraps at 256, and the 24 values are
    // all different. Swapped channels, rows or columns would therefore be noticed.
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width * 4; ++x)
            data[y * stride + x] = static_cast<guchar>(y * 97 + x * 13 + 1);
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(image, &buffer, &size, "png", nullptr, nullptr));
    png.bytes.assign(buffer, size);
    // Copied row by row to leave out the padding, whose content is undefined and would spoil the
    // comparison.
    for (int y = 0; y < png.height; ++y)
        png.pixels.append(reinterpret_cast<const char*>(data + y * stride), static_cast<std::size_t>(png.width * 4));
    g_free(buffer);
    g_object_unref(image);
    return png;
}

// The RGBA pixels of the PNG file at `path`, decoded by the toolkit.
std::string decoded_pixels(const fs::path& path, int& width, int& height) {
    GError* error = nullptr;
    GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), &error);
    // On failure the toolkit hands over an error object that the caller must free. The empty
    // result then fails the comparison in the test, and the two sizes keep the values they had.
    if (image == nullptr) {
        ADD_FAILURE() << "not a readable PNG: " << error->message;
        g_error_free(error);
        return {};
    }
    width = gdk_pixbuf_get_width(image);
    height = gdk_pixbuf_get_height(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const guchar* data = gdk_pixbuf_get_pixels(image);
    std::string pixels;
    for (int y = 0; y < height; ++y)
        pixels.append(reinterpret_cast<const char*>(data + y * stride), static_cast<std::size_t>(width * 4));
    // The pixel data belongs to the image, so it may be released only after the copy above.
    g_object_unref(image);
    return pixels;
}

TEST_F(SaveDiagramTest, WritesEveryFormatIntoDownloads) {
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"mmd", "erDiagram\n  orders }o--|| customers : places\n"},
        {"dbml", "Table orders {\n  id int [pk]\n}\n"},
        {"puml", "@startuml\nentity orders\n@enduml\n"},
        {"SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>Größe</text></svg>"},
    };
    for (const auto& [ext, data] : texts) {
        SCOPED_TRACE(ext);
        auto path = save("sales db/2024", ext, data);
        ASSERT_TRUE(path) << path.error();
        EXPECT_EQ(path->parent_path(), downloads());
        const std::string file = path->filename().string();
        // The seconds in the name come from the clock, so only the parts around them are compared.
        EXPECT_TRUE(file.starts_with("sales_db_2024-er-")) << file;
        EXPECT_TRUE(file.ends_with("." + std::string(ext == "SVG" ? "svg" : ext))) << file;
        EXPECT_EQ(read_bytes(*path), data);
    }

    const Png png = make_png();
    auto plain = save("shop", "png", zc_test::base64_encode(png.bytes));
    auto data_url = save("shop", "PNG", "data:image/png;base64," + zc_test::base64_encode(png.bytes));
    // The results are held by pointer: one star gives the result, two give the path inside it.
    for (const auto* path : {&plain, &data_url}) {
        ASSERT_TRUE(*path) << path->error();
        EXPECT_TRUE((*path)->filename().string().ends_with(".png"));
        // Equal bytes prove the Base64 was undone exactly; decoding the file afterwards proves
        // that an image reader accepts it.
        EXPECT_EQ(read_bytes(**path), png.bytes);
        int width = 0;
        int height = 0;
        EXPECT_EQ(decoded_pixels(**path, width, height), png.pixels);
        EXPECT_EQ(width, png.width);
        EXPECT_EQ(height, png.height);
    }
    // The second PNG of the same name did not replace the first.
    EXPECT_NE(*plain, *data_url);
    // Four text files and two PNGs.
    EXPECT_EQ(files_in(downloads()).size(), 6u);
}

TEST_F(SaveDiagramTest, RefusesBadInputBeforeAnyFileIsMade) {
    // The second row is twelve valid characters plus a line break, which makes 13: white space is
    // not skipped. In the third, the last group carries two bytes, 16 of its 18 bits, so two bits
    // are spare. 'p' has the value 41, binary 101001, and leaves 01 there, where 'o', 101000,
    // would leave zeros.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"jpg", "x", "command failed: Unsupported diagram format: jpg"},
        {"png", "iVBORw0KGgo=\n",
         "command failed: The PNG could not be decoded: invalid length 13: Base64 text comes "
         "in groups of four characters"},
        {"png", "iVBORw0KGgp=",
         "command failed: The PNG could not be decoded: invalid last symbol 'p' at offset 10: "
         "its spare bits are not zero"},
    };
    for (const auto& [ext, data, error] : cases) {
        SCOPED_TRACE(ext + " " + data);
        auto path = save("db", ext, data);
        ASSERT_FALSE(path);
        EXPECT_EQ(path.error(), error);
    }
    // The content is settled before a file is opened, so a refusal leaves no empty file behind.
    EXPECT_TRUE(files_in(downloads()).empty());
}

TEST_F(SaveDiagramTest, FollowsTheDownloadsSetting) {
    // No Downloads folder configured: the home folder.
    configure("");
    auto in_home = save("", "mmd", "erDiagram\n");
    ASSERT_TRUE(in_home) << in_home.error();
    EXPECT_EQ(in_home->parent_path(), home());
    EXPECT_TRUE(in_home->filename().string().starts_with("diagram-er-"));

    // A configured folder that does not exist is not created.
    configure("XDG_DOWNLOAD_DIR=\"$HOME/Missing\"\n");
    auto missing = save("db", "svg", "<svg/>");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "command failed: Could not write the diagram: No such file or directory");
    EXPECT_FALSE(fs::exists(home() / "Missing"));
}

} // namespace
} // namespace zeradeza_client::diagram
