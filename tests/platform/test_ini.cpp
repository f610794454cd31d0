/*
 * Tests drive IniFile against files in a temporary folder: raw bytes go in through writeRaw, an
 * IniFile opened on the path reads and edits sections and keys, and the bytes left on disk are
 * compared whole through fileBytes. Section and key names match without regard to case, while the
 * spelling first met stays in listings and output. Changes reach the file through updateFile or
 * when the object is released, and writing a value that is already there leaves the file
 * untouched. Line ends, foreign lines and the encoding the file was read in carry over into what
 * is written back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_util.h"
#include "platform/ini.h"

using namespace quor;
namespace fs = std::filesystem;

namespace {

using testutil::TempDir;

// Binary mode lets CR, LF and high bytes reach the file exactly as given; the stream closes when
// the function returns, before any IniFile opens the path.
void writeRaw(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

using quor::testutil::fileBytes;

}  // namespace

// Names are read and written in other case, then the whole file is checked: untouched lines stay
// where they were, edited keys keep their first spelling, blanks around "=" go from an edited
// line, new keys join the end of their section, a new section is appended with a blank line after
// it, and every line end becomes CR LF.
TEST(IniFile, RoundTripKeepsForeignLinesAndOrder) {
    TempDir dir;
    const std::string path = dir.file("run.kvc");
    // Mixed line ends, a comment, a key spelled with blanks and other case.
    writeRaw(path,
             "; run configuration\r\n"
             "[General]\r\n"
             "RunName=Old run\n"
             "Foreign=keep me\r\n"
             "  DiscountRate = 0.07\r\n"
             "\r\n"
             "[Other]\n"
             "X=1\n"
             "[uncertainty]\r\n"
             "Seed=5");
    // writeBinary stores these bytes in order as two uppercase hex digits each, which is the
    // "D7A3703D0A572240" expected below.
    const unsigned char revenue[8] = {0xD7, 0xA3, 0x70, 0x3D, 0x0A, 0x57, 0x22, 0x40};  // 9.17
    {
        IniFile ini(path);
        EXPECT_EQ(ini.readString("GENERAL", "runname", ""), "Old run");
        // The text "0.07", once its blanks are trimmed, converts to the same double as the
        // literal, so an exact comparison holds.
        EXPECT_EQ(ini.readFloat("general", "discountrate", 0), 0.07);
        ini.writeString("general", "RUNNAME", "New");
        ini.writeFloat("General", "DiscountRate", 0.03);
        ini.writeInteger("General", "NewKey", 42);
        // "Uncertainty" finds the existing "[uncertainty]" section, so no new section is made and
        // the lowercase header stays; true is stored as "1".
        ini.writeBool("Uncertainty", "MeanUncertLevel", true);
        ini.writeBinary("PWSRevenue", "Data", revenue, sizeof revenue);
        ini.updateFile();
    }
    EXPECT_EQ(fileBytes(path),
              "; run configuration\r\n"
              "[General]\r\n"
              "RunName=New\r\n"
              "Foreign=keep me\r\n"
              "DiscountRate=0.03\r\n"
              "NewKey=42\r\n"
              "\r\n"
              "[Other]\r\n"
              "X=1\r\n"
              "[uncertainty]\r\n"
              "Seed=5\r\n"
              "MeanUncertLevel=1\r\n"
              "\r\n"
              "[PWSRevenue]\r\n"
              "Data=D7A3703D0A572240\r\n"
              "\r\n");
    IniFile back(path);
    EXPECT_EQ(back.readString("General", "RunName", ""), "New");
    EXPECT_EQ(back.readString("General", "Foreign", ""), "keep me");
    EXPECT_EQ(back.readFloat("General", "DiscountRate", 0), 0.03);
    EXPECT_EQ(back.readInteger("General", "NewKey", 0), 42);
    EXPECT_EQ(back.readInteger("Other", "X", 0), 1);
    EXPECT_EQ(back.readInteger("UNCERTAINTY", "Seed", 0), 5);
    EXPECT_TRUE(back.readBool("Uncertainty", "MeanUncertLevel", false));
    double d = 0;
    // readBinary returns how many bytes it decoded, 8 here, and copies them into d.
    EXPECT_EQ(back.readBinary("pwsrevenue", "data", &d, sizeof d), 8u);
    EXPECT_EQ(d, 9.17);
    // Each section is listed once, in file order, in the spelling first met.
    EXPECT_EQ(back.sections(), (std::vector<std::string>{"General", "Other", "uncertainty", "PWSRevenue"}));
    EXPECT_EQ(back.keys("general"), (std::vector<std::string>{"RunName", "Foreign", "DiscountRate", "NewKey"}));
}

TEST(IniFile, NewFileLayoutAndWriteOnRelease) {
    TempDir dir;
    const std::string path = dir.file("new.kvc");
    {
        IniFile ini(path);
        EXPECT_TRUE(ini.sections().empty());
        ini.writeString("General", "RunName", "Run Name");
        ini.writeString("Uncertainty", "Seed", "0");
        // The late key lands after "RunName" inside [General], not after [Uncertainty], as the
        // expected bytes show.
        ini.writeString("General", "SystemType", "0");  // a late key joins its section
        ini.writeFloat("Valuation", "RevenueInflationFactor", 1.03);
        // 0.00001 is written as "1E-5", while 1.03 stays in plain decimals.
        ini.writeFloat("Valuation", "Tiny", 0.00001);
    }  // released: written
    EXPECT_EQ(fileBytes(path),
              "[General]\r\nRunName=Run Name\r\nSystemType=0\r\n\r\n"
              "[Uncertainty]\r\nSeed=0\r\n\r\n"
              "[Valuation]\r\nRevenueInflationFactor=1.03\r\nTiny=1E-5\r\n\r\n");
    // Unchanged on reading alone: nothing is written back.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    // The stamp is taken after the time is set an hour back, so any rewrite in the next block
    // would move it to now and fail the comparison.
    auto stamp = fs::last_write_time(path);
    {
        IniFile ini(path);
        ini.writeString("General", "RunName", "Run Name");  // same value: no change
    }
    EXPECT_EQ(fs::last_write_time(path), stamp);
}

// Defaults come back for every read, readBinary returns 0 and leaves the buffer alone (buf[0]
// stays 1), and with nothing written no file appears.
TEST(IniFile, MissingFileReadsAsEmptyAndIsNotCreated) {
    TempDir dir;
    const std::string path = dir.file("none.kvc");
    {
        IniFile ini(path);
        EXPECT_EQ(ini.readString("General", "RunName", "def"), "def");
        EXPECT_EQ(ini.readInteger("General", "N", 7), 7);
        EXPECT_FALSE(ini.sectionExists("General"));
        EXPECT_FALSE(ini.valueExists("General", "RunName"));
        unsigned char buf[2] = {1, 2};
        EXPECT_EQ(ini.readBinary("General", "Data", buf, 2), 0u);
        EXPECT_EQ(buf[0], 1);
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(IniFile, ConversionsAndDefaults) {
    TempDir dir;
    const std::string path = dir.file("values.ini");
    writeRaw(path,
             "[S]\r\n"
             "Dec=42\r\nNeg= -17 \r\nHex=0x1F\r\nHexUpper=0X10\r\nDollar=$FF\r\nHexAll=0xFFFFFFFF\r\n"
             "Big=3000000000\r\nText=abc\r\nEmpty=\r\nReal=1.5\r\nComma=1,5\r\nSpaced= 2.5 \r\n"
             "Exp=1E-5\r\nB0=0\r\nB1=1\r\nB2=-1\r\nBYes=yes\r\n"
             "Eq=a=b=c\r\nPadded=  x  \r\n"
             "Dup=first\r\nDUP=second\r\n"
             "; Commented=1\r\n"
             "[s]\r\nDec=99\r\nOnlyHere=1\r\n");
    IniFile ini(path);
    struct IntCase {
        const char* key;
        int32_t expected;
    };
    // 0xFFFFFFFF takes all 32 bits and reads as -1; 3000000000 does not fit and gives the default,
    // as text, empty and "1.5" do. "OnlyHere" comes from "[s]", which joins "[S]", while "Dec"
    // keeps its first value 42.
    const IntCase ints[] = {{"Dec", 42},    {"Neg", -17},  {"Hex", 31},  {"HexUpper", 16}, {"Dollar", 255},
                            {"HexAll", -1}, {"Big", -5},   {"Text", -5}, {"Empty", -5},    {"Real", -5},
                            {"Missing", -5}, {"Commented", -5}, {"OnlyHere", 1}};
    for (const auto& c : ints) EXPECT_EQ(ini.readInteger("S", c.key, -5), c.expected) << c.key;
    // readInt64 reads the same "Big" that readInteger refused.
    EXPECT_EQ(ini.readInt64("S", "Big", 0), 3000000000LL);
    EXPECT_EQ(ini.readFloat("S", "Real", -1), 1.5);
    EXPECT_EQ(ini.readFloat("S", "Comma", -1), -1);  // the decimal comma does not convert
    EXPECT_EQ(ini.readFloat("S", "Spaced", -1), 2.5);
    EXPECT_EQ(ini.readFloat("S", "Exp", -1), 0.00001);
    EXPECT_EQ(ini.readFloat("S", "Dec", -1), 42.0);
    EXPECT_EQ(ini.readFloat("S", "Text", -1), -1);
    EXPECT_FALSE(ini.readBool("S", "B0", true));
    EXPECT_TRUE(ini.readBool("S", "B1", false));
    // Any nonzero integer, -1 included, reads as true; "yes" is no integer, so the next two lines
    // get back whichever default they pass.
    EXPECT_TRUE(ini.readBool("S", "B2", false));
    EXPECT_TRUE(ini.readBool("S", "BYes", true));
    EXPECT_FALSE(ini.readBool("S", "BYes", false));
    EXPECT_EQ(ini.readString("S", "Eq", ""), "a=b=c");  // after the first "="
    EXPECT_EQ(ini.readString("S", "Padded", ""), "  x  ");
    // Of "Dup" and "DUP", the first line wins.
    EXPECT_EQ(ini.readString("S", "dup", ""), "first");
    // An empty value exists and is returned as "", not as the default.
    EXPECT_EQ(ini.readString("S", "Empty", "def"), "");
    EXPECT_TRUE(ini.valueExists("s", "EMPTY"));
}

TEST(IniFile, BinaryValues) {
    TempDir dir;
    const std::string path = dir.file("bin.ini");
    writeRaw(path,
             "[B]\r\n"
             "Hex=00FF7a80\r\n"
             "Odd=ABC\r\n"
             "Bad=12ZZ34\r\n"
             "Blank=  0102  \r\n"
             "Text=hello\r\n");
    IniFile ini(path);
    unsigned char buf[8];
    std::memset(buf, 0xEE, sizeof buf);
    // Eight digits give four bytes, lowercase "7a" reads as 0x7A, and the fifth byte keeps the
    // 0xEE fill.
    EXPECT_EQ(ini.readBinary("B", "Hex", buf, sizeof buf), 4u);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 5), (std::vector<unsigned char>{0x00, 0xFF, 0x7A, 0x80, 0xEE}));
    // At most maxBytes are taken from the front; the rest of the buffer stays.
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(ini.readBinary("B", "Hex", buf, 2), 2u);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 3), (std::vector<unsigned char>{0x00, 0xFF, 0xEE}));
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(ini.readBinary("B", "Odd", buf, sizeof buf), 1u);  // the odd last digit is dropped
    EXPECT_EQ(buf[0], 0xAB);
    EXPECT_EQ(buf[1], 0xEE);
    EXPECT_EQ(ini.readBinary("B", "Bad", buf, sizeof buf), 3u);  // a non-hex pair gives 0
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 3), (std::vector<unsigned char>{0x12, 0x00, 0x34}));
    // Unlike readString, which keeps "  x  " whole, binary reads trim the blanks first: "0102"
    // gives two bytes.
    EXPECT_EQ(ini.readBinary("B", "Blank", buf, sizeof buf), 2u);
    EXPECT_EQ(buf[0], 0x01);
    EXPECT_EQ(buf[1], 0x02);
    // "hello" has five characters: two full pairs give two bytes, and the odd "o" is dropped.
    EXPECT_EQ(ini.readBinary("B", "Text", buf, sizeof buf), 2u);
    EXPECT_EQ(buf[0], 0x00);  // "he" is not hex
    EXPECT_EQ(buf[1], 0x00);  // "ll" is not hex
}

TEST(IniFile, MegabyteLines) {
    TempDir dir;
    const std::string path = dir.file("big.ini");
    std::vector<unsigned char> data(1500000);
    // A varied pattern, so a byte lost or moved inside the long line shows in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>((i * 7919u) >> 3);
    {
        IniFile ini(path);
        ini.writeString("A", "Before", "1");
        ini.writeBinary("EntryPointProbs", "Data", data.data(), data.size());
        ini.writeString("Z", "After", "2");
    }
    std::string raw = fileBytes(path);
    // The layout text with an empty Data value, plus two hex digits per byte: 3,000,000 characters
    // for 1,500,000 bytes.
    EXPECT_EQ(raw.size(), std::string("[A]\r\nBefore=1\r\n\r\n[EntryPointProbs]\r\nData=\r\n\r\n[Z]\r\nAfter=2\r\n\r\n").size() +
                              data.size() * 2);
    IniFile back(path);
    // Ten spare bytes show that readBinary stops at the end of the data and returns 1500000, not
    // the buffer size.
    std::vector<unsigned char> read(data.size() + 10, 0);
    EXPECT_EQ(back.readBinary("EntryPointProbs", "Data", read.data(), read.size()), data.size());
    read.resize(data.size());
    EXPECT_EQ(read, data);
    EXPECT_EQ(back.readString("Z", "After", ""), "2");
    // A hand-made 3 MB text line reads whole as well.
    const std::string path2 = dir.file("long.ini");
    std::string longValue(3 * 1024 * 1024, 'q');
    // LF-only line ends, so the long line is split by LF alone.
    writeRaw(path2, "[L]\nV=" + longValue + "\nW=end\n");
    IniFile other(path2);
    EXPECT_EQ(other.readString("L", "V", ""), longValue);
    EXPECT_EQ(other.readString("L", "W", ""), "end");
}

TEST(IniFile, EraseDeleteAndListing) {
    TempDir dir;
    const std::string path = dir.file("edit.ini");
    writeRaw(path, "[A]\r\nk1=1\r\nk2=2\r\nK1=dup\r\n\r\n[B]\r\nx=1\r\n\r\n[a]\r\nk3=3\r\n");
    {
        IniFile ini(path);
        EXPECT_EQ(ini.sections(), (std::vector<std::string>{"A", "B"}));
        // Keys of [A] and [a] are listed together, k1 once although "K1" repeats it, in first
        // spelling.
        EXPECT_EQ(ini.keys("A"), (std::vector<std::string>{"k1", "k2", "k3"}));
        // Every line of the key goes, in every section that matches the name.
        ini.deleteKey("a", "K1");
        EXPECT_FALSE(ini.valueExists("A", "k1"));  // every occurrence goes
        EXPECT_EQ(ini.readString("A", "k2", ""), "2");
        // The header, its keys and the blank line after them all go, as the expected bytes show.
        ini.eraseSection("b");
        EXPECT_FALSE(ini.sectionExists("B"));
        EXPECT_TRUE(ini.sectionExists("a"));
        ini.updateFile();
    }
    EXPECT_EQ(fileBytes(path), "[A]\r\nk2=2\r\n\r\n[a]\r\nk3=3\r\n");
}

TEST(IniFile, ValueIsOneLine) {
    TempDir dir;
    const std::string path = dir.file("line.ini");
    {
        IniFile ini(path);
        // The value is cut at its first CR LF when written, so only "first" is stored and "[Evil]"
        // never becomes a section, not even after a reload.
        ini.writeString("General", "RunName", "first\r\n[Evil]\r\nInjected=1");
        EXPECT_EQ(ini.readString("General", "RunName", ""), "first");
    }
    IniFile back(path);
    EXPECT_EQ(back.readString("General", "RunName", ""), "first");
    EXPECT_FALSE(back.sectionExists("Evil"));
}

// Lines end at LF or CR LF only, so a lone CR read inside a value is part of
// it, and writing the value back keeps it (a run configuration loaded and
// saved again must not lose the rest of its run name).
TEST(IniFile, LoneCarriageReturnStaysInItsValue) {
    TempDir dir;
    const std::string path = dir.file("cr.ini");
    writeRaw(path, "[General]\nRunName=Demo\rrun 2\nOther=1\n");
    {
        IniFile ini(path);
        EXPECT_EQ(ini.readString("General", "RunName", ""), "Demo\rrun 2");
        ini.writeString("General", "RunName", ini.readString("General", "RunName", ""));
        // The cut falls at the CR LF, not at the lone CR before it, so "cut\rhere" survives.
        ini.writeString("General", "Ending", "cut\rhere\r\nNot=this");
        ini.updateFile();
    }
    IniFile back(path);
    EXPECT_EQ(back.readString("General", "RunName", ""), "Demo\rrun 2");
    EXPECT_EQ(back.readString("General", "Ending", ""), "cut\rhere");
    EXPECT_EQ(back.readString("General", "Other", ""), "1");
    EXPECT_FALSE(back.valueExists("General", "Not"));
}

// A byte-order mark promises UTF-8; bytes that break the promise are read
// in the 8-bit code page all the same, so every text read is UTF-8 and
// reads the same from a file it is written to.
TEST(IniFile, ByteOrderMarkOverBytesThatAreNoUtf8) {
    TempDir dir;
    const std::string path = dir.file("bom.ini");
    // A byte-order mark followed by the byte F6, which is no valid UTF-8.
    writeRaw(path, "\xEF\xBB\xBF[G]\r\nName=J\xF6rg\r\n");
    std::string name;
    {
        IniFile ini(path);
        name = ini.readString("G", "Name", "");
        // The stray byte is taken from the 8-bit code page and returned in its two-byte UTF-8
        // form.
        EXPECT_EQ(name, "J\xC3\xB6rg");
    }
    const std::string copy = dir.file("copy.ini");
    {
        IniFile out(copy);
        // The UTF-8 text is written to a fresh file, which must give back the same string.
        out.writeString("G", "Name", name);
    }
    IniFile back(copy);
    EXPECT_EQ(back.readString("G", "Name", ""), "J\xC3\xB6rg");
}

TEST(IniFile, EncodingsOfExistingFiles) {
    TempDir dir;
    const std::string ansi = dir.file("ansi.ini");
    writeRaw(ansi, "[G]\r\nName=J\xF6rg \x80\r\n");  // Windows-1252 bytes
    {
        IniFile ini(ansi);
        // With no byte-order mark, the Windows-1252 bytes are read as UTF-8 text, each high byte
        // turned into its UTF-8 form.
        EXPECT_EQ(ini.readString("G", "Name", ""), "J\xC3\xB6rg \xE2\x82\xAC");
        ini.writeString("G", "K", "v");
    }
    // Written back in the code page it was read in, the old bytes unchanged.
    EXPECT_EQ(fileBytes(ansi), "[G]\r\nName=J\xF6rg \x80\r\nK=v\r\n");
    {
        // A text the code page cannot hold (an omega) keeps its characters:
        // the file is then written as UTF-8.
        IniFile ini(ansi);
        ini.writeString("G", "K", "\xCE\xA9");
    }
    // Once a value needs UTF-8, the whole file switches: the old Name line is rewritten in UTF-8
    // as well, and no byte-order mark is added.
    EXPECT_EQ(fileBytes(ansi), "[G]\r\nName=J\xC3\xB6rg \xE2\x82\xAC\r\nK=\xCE\xA9\r\n");
    const std::string bom = dir.file("bom.ini");
    writeRaw(bom, "\xEF\xBB\xBF[G]\r\nA=\xC3\xA9\r\n");
    {
        IniFile ini(bom);
        EXPECT_EQ(ini.readString("G", "A", ""), "\xC3\xA9");
        ini.writeString("G", "A", "x");
    }
    // A file read with a byte-order mark keeps it when written back.
    EXPECT_EQ(fileBytes(bom), "\xEF\xBB\xBF[G]\r\nA=x\r\n");
}

TEST(IniFile, ErrorsNameTheFile) {
    TempDir dir;
    const std::string missingFolder = dir.file("no/such/folder/run.kvc");
    {
        // Opening still works, since a missing file reads as empty; the error comes only when
        // updateFile tries to write into the missing folder.
        IniFile ini(missingFolder);
        ini.writeString("General", "RunName", "x");
        try {
            ini.updateFile();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(missingFolder), std::string::npos) << e.what();
        }
    }  // the destructor swallows the same failure
    // An existing file that cannot be read is an error, not an empty file.
    const std::string folder = dir.file("folder.kvc");
    // A folder stands at the path, so the file exists but cannot be read, and the constructor
    // throws with the path in its message.
    fs::create_directory(folder);
    try {
        IniFile ini(folder);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
    }
}
