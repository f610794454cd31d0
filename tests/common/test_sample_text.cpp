// Reading back samples and saved bins: UTF-8 unless a byte-order mark says
// otherwise, any line end, fields split at every comma.
#include <gtest/gtest.h>

#include <fstream>

#include "common/sample_text.h"
#include "test_util.h"

using namespace quor;

namespace {

// Binary mode writes each byte as given, so CR, LF, the byte-order marks and the zero bytes of the
// UTF-16 cases reach the file unchanged; the temporary stream closes the file at the end of the
// statement, before the reader opens it.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(SampleText, LinesWhateverTheMarkAndLineEnd) {
    testutil::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Mark FF FE, then each character as a 16-bit unit with its low byte first; the unit E9 must
    // come back as the UTF-8 pair C3 A9, and the CR LF pair must end a single line.
    const std::string u16le = std::string("\xFF\xFE", 2) + std::string("a\0,\0b\0\r\0\n\0\xE9\0,\0c\0", 16);
    // Big-endian units with a lone LF and no end after the last line, 14 bytes after the mark.
    const std::string u16be = std::string("\xFE\xFF", 2) + std::string("\0a\0,\0b\0\n\0\xE9\0,\0c", 14);
    const Case cases[] = {
        {"utf8", "a,b\r\n\xC3\xA9,c\r\n"},
        {"utf8 mark", "\xEF\xBB\xBF" "a,b\r\n\xC3\xA9,c"},
        {"lf", "a,b\n\xC3\xA9,c\n"},
        {"lone cr", "a,b\r\xC3\xA9,c\r"},
        {"utf16le mark", u16le},
        {"utf16be mark", u16be},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("f.csv");
        writeBytes(path, c.bytes);
        TSampleLineReader r(path);
        std::vector<std::string> lines;
        std::string line;
        while (r.next(line)) lines.push_back(line);
        // A final line end must not add an empty third line, whatever the mark or line end.
        EXPECT_EQ(lines, (std::vector<std::string>{"a,b", "\xC3\xA9,c"})) << c.name;
        EXPECT_EQ(r.lineNumber(), 2) << c.name;
    }
    // Opening a file that does not exist must fail with a message that names the file.
    EXPECT_NE(testutil::errorOf([&] { TSampleLineReader r(dir.file("missing.csv")); }).find("missing.csv"),
              std::string::npos);
}

TEST(SampleText, SplitsAtEveryComma) {
    // Empty text still gives one empty field, not none.
    EXPECT_EQ(splitAtCommas(""), (std::vector<std::string>{""}));
    // Quotes do not group: the comma between them splits, and the trailing comma adds an empty
    // last field.
    EXPECT_EQ(splitAtCommas("a,,\"b,c\","), (std::vector<std::string>{"a", "", "\"b", "c\"", ""}));
    EXPECT_EQ(splitAtCommas(" x , y"), (std::vector<std::string>{" x ", " y"}));
}
