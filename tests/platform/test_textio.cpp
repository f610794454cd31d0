#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"
#include "platform/textio.h"

using namespace quor;
namespace fs = std::filesystem;

namespace {

using testutil::TempDir;

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string hex(const std::vector<uint8_t>& v) {
    return hex(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
}

using quor::testutil::fileBytes;

// "Aé€😀‚ž", U+0081 and "Ω" in UTF-8.
const std::string kSample = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x80\x9A\xC5\xBE\xC2\x81\xCE\xA9";

}  // namespace

TEST(TextEncoding, BytesOfEachEncoding) {
    // Expected bytes from Python's codecs (utf-16-le, ascii with "?", cp1252 with "?").
    EXPECT_EQ(hex(encodeText(kSample, TextEncoding::Utf16Le)), "4100E900AC203DD800DE1A207E018100A903");
    EXPECT_EQ(encodeText(kSample, TextEncoding::Ascii), "A???????");  // one "?" per code point
    EXPECT_EQ(hex(encodeText(kSample, TextEncoding::Ansi1252)), "41E9803F829E813F");
    EXPECT_EQ(encodeText(kSample, TextEncoding::Utf8), kSample);
    // A stray byte that is no UTF-8 counts as one unknown character.
    EXPECT_EQ(encodeText("a\xFF" "b", TextEncoding::Ascii), "a?b");
    EXPECT_EQ(encodeText("a\xFF" "b", TextEncoding::Ansi1252), "a?b");
    EXPECT_EQ(hex(encodeText("", TextEncoding::Utf16Le)), "");
}

TEST(TextEncoding, Ansi1252DecodesEveryHighByte) {
    std::string all;
    for (int b = 0x80; b <= 0xFF; ++b) all.push_back(static_cast<char>(b));
    // Python: cp1252 decode, with the five undefined bytes as the C1 controls.
    EXPECT_EQ(hex(decodeAnsi1252(all)),
              "E282ACC281E2809AC692E2809EE280A6E280A0E280A1CB86E280B0C5A0E280B9C592C28DC5BDC28FC290E28098E28099"
              "E2809CE2809DE280A2E28093E28094CB9CE284A2C5A1E280BAC593C29DC5BEC5B8C2A0C2A1C2A2C2A3C2A4C2A5C2A6C2A7"
              "C2A8C2A9C2AAC2ABC2ACC2ADC2AEC2AFC2B0C2B1C2B2C2B3C2B4C2B5C2B6C2B7C2B8C2B9C2BAC2BBC2BCC2BDC2BEC2BFC380"
              "C381C382C383C384C385C386C387C388C389C38AC38BC38CC38DC38EC38FC390C391C392C393C394C395C396C397C398C399"
              "C39AC39BC39CC39DC39EC39FC3A0C3A1C3A2C3A3C3A4C3A5C3A6C3A7C3A8C3A9C3AAC3ABC3ACC3ADC3AEC3AFC3B0C3B1C3B2"
              "C3B3C3B4C3B5C3B6C3B7C3B8C3B9C3BAC3BBC3BCC3BDC3BEC3BF");
    // Every byte survives decode and encode again.
    EXPECT_EQ(encodeText(decodeAnsi1252(all), TextEncoding::Ansi1252), all);
    EXPECT_EQ(decodeAnsi1252("plain"), "plain");
}

TEST(TextFileWriter, WritesEachEncodingWithCrLf) {
    TempDir dir;
    struct Case {
        TextEncoding enc;
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {TextEncoding::Utf16Le, "u16.txt", encodeText("x,\xC3\xA9\r\n\r\n", TextEncoding::Utf16Le)},
        {TextEncoding::Utf8, "u8.txt", "x,\xC3\xA9\r\n\r\n"},
        {TextEncoding::Ascii, "a.txt", "x,?\r\n\r\n"},
        {TextEncoding::Ansi1252, "w.txt", "x,\xE9\r\n\r\n"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        {
            TextFileWriter w(path, c.enc);
            EXPECT_EQ(w.path(), path);
            w.write("x,");
            w.writeLine("\xC3\xA9");
            w.writeLine();
            w.close();
            w.close();  // closing twice is harmless
        }
        EXPECT_EQ(hex(fileBytes(path)), hex(c.expected)) << c.name;
    }
    EXPECT_EQ(hex(fileBytes(dir.file("u16.txt"))), "78002C00E9000D000A000D000A00");
}

TEST(TextFileWriter, LargeOutputAppendAndErrors) {
    TempDir dir;
    const std::string path = dir.file("big.txt");
    std::string expected;
    {
        TextFileWriter w(path, TextEncoding::Ansi1252);
        for (int i = 0; i < 50000; ++i) {
            std::string line = "line " + std::to_string(i) + " \xE2\x82\xAC";
            w.writeLine(line);
            expected += "line " + std::to_string(i) + " \x80\r\n";
        }
    }  // the destructor flushes
    EXPECT_EQ(fileBytes(path), expected);
    {
        TextFileWriter w(path, TextEncoding::Utf8, true);
        w.writeLine("more");
    }
    EXPECT_EQ(fileBytes(path), expected + "more\r\n");

    const std::string bad = dir.file("missing/folder/x.txt");
    try {
        TextFileWriter w(bad, TextEncoding::Utf8);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
    TextFileWriter w(dir.file("closed.txt"), TextEncoding::Utf8);
    w.close();
    EXPECT_THROW(w.write("late"), FileError);
    // A full device makes close() report the lost data.
    if (fs::exists("/dev/full")) {
        TextFileWriter full("/dev/full", TextEncoding::Utf8);
        full.writeLine("cannot be stored");
        EXPECT_THROW(full.close(), FileError);
    }
}

TEST(BinaryRecords, LittleEndianLayout) {
    BinaryWriter w;
    w.u8(0xAB);
    w.i32(-2);
    w.u32(0x01020304u);
    w.i64(0x0102030405060708LL);
    w.f64(9.17);
    w.f80(1.0L);
    w.f80(-2.5L);
    w.utf16String("Hi\xC3\xA9");
    w.utf16String("");
    w.bytes("\x01\x02", 2);
    // By hand: f80 1.0 is significand 8000000000000000 and exponent 3FFF; -2.5 is A000000000000000 with C000.
    EXPECT_EQ(hex(w.data()),
              "AB"
              "FEFFFFFF"
              "04030201"
              "0807060504030201"
              "D7A3703D0A572240"
              "0000000000000080FF3F"
              "00000000000000A000C0"
              "0600000048006900E900"
              "00000000"
              "0102");
    BinaryReader r(w.data());
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.u32(), 0x01020304u);
    EXPECT_EQ(r.i64(), 0x0102030405060708LL);
    EXPECT_EQ(r.f64(), 9.17);
    EXPECT_EQ(r.f80(), 1.0L);
    EXPECT_EQ(r.f80(), -2.5L);
    EXPECT_EQ(r.utf16String(), "Hi\xC3\xA9");
    EXPECT_EQ(r.utf16String(), "");
    uint8_t two[2];
    r.bytes(two, 2);
    EXPECT_EQ(two[1], 2);
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_THROW(r.u8(), FileError);
}

TEST(BinaryRecords, ExtendedValuesRoundTripExactly) {
    const long double values[] = {0.1L, 1.0L / 3.0L, std::numeric_limits<long double>::max(),
                                  std::numeric_limits<long double>::denorm_min(), -0.0L,
                                  std::numeric_limits<long double>::infinity()};
    BinaryWriter w;
    for (long double v : values) w.f80(v);
    EXPECT_EQ(w.data().size(), 10u * std::size(values));
    BinaryReader r(w.data());
    for (long double v : values) {
        long double back = r.f80();
        EXPECT_EQ(back, v);
        EXPECT_EQ(std::signbit(back), std::signbit(v));
    }
    BinaryWriter n;
    n.f80(std::numeric_limits<long double>::quiet_NaN());
    BinaryReader rn(n.data());
    EXPECT_TRUE(std::isnan(rn.f80()));
}

TEST(BinaryRecords, BadDataIsAnError) {
    const std::vector<uint8_t> negative = {0xFF, 0xFF, 0xFF, 0xFF};
    BinaryReader r1(negative);
    EXPECT_THROW(r1.utf16String(), FileError);
    const std::vector<uint8_t> tooLong = {0x08, 0, 0, 0, 'a', 0};
    BinaryReader r2(tooLong);
    EXPECT_THROW(r2.utf16String(), FileError);
    const std::vector<uint8_t> odd = {0x03, 0, 0, 0, 'a', 0, 'b', 0};
    BinaryReader r3(odd);
    EXPECT_THROW(r3.utf16String(), FileError);
    const std::vector<uint8_t> shortInt = {1, 2, 3};
    BinaryReader r4(shortInt);
    EXPECT_THROW(r4.i32(), FileError);
}

TEST(BinaryRecords, FilesAndExistence) {
    TempDir dir;
    const std::string path = dir.file("rec.bin");
    EXPECT_FALSE(fileExists(path));
    BinaryWriter w;
    for (int i = 0; i < 100000; ++i) w.i32(i);
    w.saveToFile(path);
    EXPECT_TRUE(fileExists(path));
    EXPECT_FALSE(fileExists(dir.path.string()));  // a folder is no file
    std::vector<uint8_t> back = readFileBytes(path);
    EXPECT_EQ(back, w.data());
    const std::string missing = dir.file("none.bin");
    try {
        readFileBytes(missing);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    EXPECT_THROW(w.saveToFile(dir.file("no/folder/x.bin")), FileError);
}

// A write that does not wait for the disk gives readers the same guarantees
// as one that does: the earlier file until the rename, then the new one whole.
class ReplacingWrite : public ::testing::TestWithParam<Durability> {};

TEST_P(ReplacingWrite, TargetChangesOnlyOnCommit) {
    const Durability d = GetParam();
    TempDir dir;
    const std::string path = dir.file("out.txt");
    {
        std::ofstream(path, std::ios::binary) << "old";
    }
    {
        ReplacingTextWriter w(path, TextEncoding::Ansi1252, d);
        w.writeLine("new \xE2\x82\xAC");
        EXPECT_EQ(fileBytes(path), "old");  // nothing visible before the commit
        EXPECT_TRUE(fs::exists(w.tempPath()));
    }  // dropped without commit
    EXPECT_EQ(fileBytes(path), "old");
    EXPECT_TRUE(replacingTempFiles(path).empty());

    // A temporary file left by a killed write (a process id no process can
    // have) is removed; one of a running process (process 1 always runs)
    // belongs to a write under way and stays; a look-alike name is no
    // temporary file of the target's and stays too.
    const std::string lookAlike = path + ".~tmp", dead = path + ".~tmp.2147483647.0", live = path + ".~tmp.1.0";
    for (const std::string& f : {lookAlike, dead, live}) std::ofstream(f, std::ios::binary) << "stale stale stale";
    std::vector<std::string> listed = replacingTempFiles(path);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{live, dead}));  // in name order
    {
        ReplacingTextWriter w(path, TextEncoding::Ansi1252, d);
        w.writeLine("new \xE2\x82\xAC");
        w.commit();
        EXPECT_THROW(w.commit(), FileError);
    }
    EXPECT_EQ(fileBytes(path), "new \x80\r\n");
    EXPECT_EQ(replacingTempFiles(path), std::vector<std::string>{live});
    EXPECT_EQ(fileBytes(lookAlike), "stale stale stale");
    fs::remove(live);
    fs::remove(lookAlike);

    // A link at a temporary name is removed, never written through.
    const std::string outside = dir.file("outside.txt");
    { std::ofstream(outside, std::ios::binary) << "keep"; }
    fs::create_symlink(outside, dead);
    replaceFileBytes(path, "bytes", 5, d);
    EXPECT_EQ(fileBytes(outside), "keep");
    EXPECT_EQ(fileBytes(path), "bytes");

    // A folder that does not exist names the target.
    const std::string bad = dir.file("missing/x.txt");
    try {
        ReplacingTextWriter w(bad, TextEncoding::Utf8, d);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
    EXPECT_THROW(replaceFileBytes(bad, "x", 1, d), FileError);

    // Pieces: empty ones in between are skipped; pieces made on demand may
    // reuse one buffer; a failing piece maker leaves the target as it was.
    const std::string a = "ab", c = "cde";
    const std::vector<std::span<const uint8_t>> parts = {
        {reinterpret_cast<const uint8_t*>(a.data()), a.size()}, {}, {reinterpret_cast<const uint8_t*>(c.data()), c.size()}};
    replaceFileBytes(path, parts, d);
    EXPECT_EQ(fileBytes(path), "abcde");
    std::string piece;
    int calls = 0;
    replaceFileBytes(path, [&]() -> std::span<const uint8_t> {
        if (++calls > 3) return {};
        piece.assign(static_cast<size_t>(calls), static_cast<char>('0' + calls));
        return {reinterpret_cast<const uint8_t*>(piece.data()), piece.size()};
    }, d);
    EXPECT_EQ(fileBytes(path), "122333");
    EXPECT_THROW(replaceFileBytes(path,
                                  [&]() -> std::span<const uint8_t> { throw std::runtime_error("no more pieces"); }, d),
                 std::runtime_error);
    EXPECT_EQ(fileBytes(path), "122333");
    EXPECT_TRUE(replacingTempFiles(path).empty());

    // A large file's size told beforehand sets room aside and changes no
    // byte; told wrong (more than is written) the file is still just what
    // was written.
    const std::string big(3 << 20, 'q');
    for (const size_t told : {big.size(), big.size() + (5 << 20)}) {
        bool given = false;
        replaceFileBytes(path, [&]() -> std::span<const uint8_t> {
            if (given) return {};
            given = true;
            return {reinterpret_cast<const uint8_t*>(big.data()), big.size()};
        }, d, told);
        EXPECT_EQ(fs::file_size(path), big.size()) << told;
        EXPECT_EQ(fileBytes(path), big) << told;
    }

    // The file replaced keeps its permissions; a link in the target's place
    // is replaced, never written through; a folder there is never replaced.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    replaceFileBytes(path, "perm", 4, d);
    EXPECT_EQ(fileBytes(path), "perm");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string link = dir.file("link.txt");
    fs::create_symlink(outside, link);
    replaceFileBytes(link, "link", 4, d);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(fileBytes(link), "link");
    EXPECT_EQ(fileBytes(outside), "keep");
    const std::string folder = dir.file("folder");
    fs::create_directories(folder + "/inside");
    EXPECT_THROW(replaceFileBytes(folder, "x", 1, d), FileError);
    EXPECT_TRUE(fs::is_directory(folder + "/inside"));
    EXPECT_TRUE(replacingTempFiles(folder).empty());
    EXPECT_TRUE(replacingTempFiles(path).empty());
}

// Bytes prepared now are put in place only when published: until then, and
// when the preparation is dropped, the earlier file stays as it was.
TEST_P(ReplacingWrite, PreparedBytesReplaceOnlyWhenPublished) {
    const Durability d = GetParam();
    TempDir dir;
    const std::string path = dir.file("out.kvo");
    { std::ofstream(path, std::ios::binary) << "old"; }
    const std::string a = "new ", c = "bytes";
    const std::vector<std::span<const uint8_t>> parts = {
        {reinterpret_cast<const uint8_t*>(a.data()), a.size()}, {}, {reinterpret_cast<const uint8_t*>(c.data()), c.size()}};
    {
        PreparedReplacement dropped = prepareFileBytes(path, parts, d);
        EXPECT_EQ(fileBytes(dropped.tempPath()), "new bytes");
        EXPECT_EQ(fileBytes(path), "old");
    }
    EXPECT_EQ(fileBytes(path), "old");
    EXPECT_TRUE(replacingTempFiles(path).empty());

    PreparedReplacement moved;
    {
        PreparedReplacement prepared = prepareFileBytes(path, parts, d);
        moved = std::move(prepared);
    }  // the moved-from one removes nothing
    EXPECT_EQ(replacingTempFiles(path).size(), 1u);
    EXPECT_EQ(fileBytes(path), "old");
    moved.publish();
    EXPECT_EQ(fileBytes(path), "new bytes");
    EXPECT_TRUE(replacingTempFiles(path).empty());
    EXPECT_THROW(moved.publish(), FileError);

    // A folder in the target's place: publishing names the target and
    // leaves no temporary file.
    const std::string folder = dir.file("folder");
    fs::create_directories(folder + "/inside");
    PreparedReplacement onFolder = prepareFileBytes(folder, parts, d);
    try {
        onFolder.publish();
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(folder + "/inside"));
    EXPECT_TRUE(replacingTempFiles(folder).empty());
}

INSTANTIATE_TEST_SUITE_P(BothDurabilities, ReplacingWrite, ::testing::Values(Durability::Synced, Durability::Rerunnable),
                         [](const auto& info) {
                             return std::string(info.param == Durability::Synced ? "Synced" : "Rerunnable");
                         });

// Writers of one target at the same time (two runs sharing a folder, or
// two files of one run under the same name) each finish whole: none fails,
// none publishes another's half-written file.
TEST(ReplacingTextWriter, WritersOfOneTargetAtOnceEachFinishWhole) {
    TempDir dir;
    const std::string path = dir.file("shared.txt");
    constexpr int kWriters = 4, kWrites = 40;
    std::vector<std::string> texts;
    for (int w = 0; w < kWriters; ++w) texts.push_back(std::string(20000 + 1000 * w, static_cast<char>('a' + w)));
    std::vector<int> failures(kWriters, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < kWrites; ++i) {
                // Writers that wait for the disk and writers that swap
                // names with the earlier file, mixed.
                const Durability d = w % 2 == 0 ? Durability::Synced : Durability::Rerunnable;
                try {
                    if (i % 2 == 0) {
                        replaceFileBytes(path, texts[w].data(), texts[w].size(), d);
                    } else {
                        ReplacingTextWriter t(path, TextEncoding::Ascii, d);
                        t.write(texts[w]);
                        t.commit();
                    }
                } catch (const FileError&) {
                    ++failures[w];
                }
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, std::vector<int>(kWriters, 0));
    const std::string last = fileBytes(path);
    EXPECT_NE(std::find(texts.begin(), texts.end(), last), texts.end()) << last.size() << " bytes";
    EXPECT_TRUE(replacingTempFiles(path).empty());
}
