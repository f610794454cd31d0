// Access tables: the committed fixtures (built from the CSV sources in
// tests/fixtures/access by build.sh) in both file formats, the files of other
// software in the real-files folder, and the in-memory table.
#include "platform/access.h"

#include "test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace quor {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Builds the path of a committed fixture under the folder given by the QUOR_FIXTURES_DIR macro.
std::string fixture(const std::string& name) { return std::string(QUOR_FIXTURES_DIR) + "/access/" + name; }

using testutil::realFile;

// Returns the raw bits of a double so that tests can compare values exactly. EXPECT_EQ on doubles
// treats -0.0 and 0.0 as equal, while their bits differ. memcpy reinterprets the bytes without
// breaking aliasing rules.
uint64_t bitsOf(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Runs f and returns the DatabaseError's message (fails when none is thrown).
template <typename F>
std::string errorOf(F&& f) {
    // Only a DatabaseError is caught here; any other exception escapes and fails the test. After
    // ADD_FAILURE the function returns an empty string, so the caller's HasSubstr checks also run
    // and fail.
    try {
        f();
    } catch (const DatabaseError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no DatabaseError thrown";
    return {};
}

// A folder of scratch files, removed afterwards.
class TempDir {
public:
    // The folder name joins the process id with a counter shared by all TempDirs. Folders made in
    // one process therefore differ by the counter, and folders made by concurrent test processes
    // differ by the pid.
    TempDir() {
        path_ = fs::temp_directory_path() / ("quor_access_" + std::to_string(::getpid()) + "_" +
                                             std::to_string(counter_++));
        fs::create_directories(path_);
    }
    // The error_code overload is used so that a failed removal does not throw from the destructor.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Writes the bytes in binary mode, with no newline translation, and returns the full path. The
    // stream is a temporary, so the file is flushed and closed at the end of the statement, before
    // the path is used.
    std::string write(const std::string& name, const std::string& bytes) const {
        std::string p = (path_ / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
    static inline int counter_ = 0;
};

// Sets an environment variable for its lifetime.
class ScopedEnv {
public:
    // Keeps the old value, if there was one, so the destructor can put it back; a variable that
    // was unset before is unset again rather than left empty. name_ holds only the pointer, so the
    // name must outlive the object, which string literals do.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// Reads at most limit bytes, then shrinks the buffer to gcount(). A shorter file gives just its
// own length, and a file that cannot be opened gives an empty string.
std::string readBytes(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string s(limit, '\0');
    in.read(s.data(), static_cast<std::streamsize>(limit));
    s.resize(static_cast<size_t>(in.gcount()));
    return s;
}

// ---------------------------------------------------------------------------
// Fixtures: the same tables as Jet 4 (.mdb) and ACE 12 (.accdb).

class AccessFixture : public ::testing::TestWithParam<const char*> {
protected:
    // Each test opens its own database from the parameter's file name, so tests share no dataset
    // state.
    void SetUp() override { db = AccessDatabase::open(fixture(GetParam())); }
    std::unique_ptr<AccessDatabase> db;
};

// Runs every AccessFixture test against both fixture files. The name generator turns each
// parameter into the suffix "accdb" or "mdb" so that failures say which format broke.
INSTANTIATE_TEST_SUITE_P(BothFormats, AccessFixture, ::testing::Values("variables.mdb", "variables.accdb"),
                         [](const auto& info) {
                             return std::string(info.param).find("accdb") != std::string::npos ? "accdb" : "mdb";
                         });

// The four user tables come back in catalog order, not sorted, and path() returns the path exactly
// as it was given to open.
TEST_P(AccessFixture, ListsUserTablesInCatalogOrder) {
    EXPECT_EQ(db->tableNames(), (std::vector<std::string>{"InputDesc", "InputValues", "Odd Types", "Long Memo"}));
    EXPECT_EQ(db->path(), fixture(GetParam()));
}

// Walks InputDesc row by row and checks its text fields. For each row it also checks that a text
// field read as a number gives 0 when empty, and otherwise raises a DatabaseError naming the
// table, the row and the field.
TEST_P(AccessFixture, ReadsDescriptionTableByFieldName) {
    struct Row {
        const char* id;
        const char* sizeDep;
        const char* distribution;
        const char* baselineSame;
        const char* notes;
    };
    // From inputdesc.csv; NULL and "" both read as "".
    const Row expected[] = {
        {"cost_a", "Y", "Triangular", "Y", "Plain note"},
        {"p_lsl", "Y", "Uniform", "N", "Caf\u00e9 \u00bfqu\u00e9? \u2014 \u6c34\u9053 \u03a9 \u2264 1"},
        {"rate_b", "N", "", "", ""},
        {"empty_text", "", "", "", ""},
        {"y_lower", "y", "Constant", "Y", "Quote \" and comma, inside"},
    };
    auto ds = db->openTable("InputDesc");
    EXPECT_EQ(ds->tableName(), "InputDesc");
    EXPECT_EQ(ds->fieldNames(), (std::vector<std::string>{"ID_Name", "SystemSizeDep", "SourceWaterDep", "LSLDep",
                                                          "CCTDep", "SystemTypeDep", "Distribution", "BaselineSame",
                                                          "Notes"}));
    ds->first();
    // The row number in the expected error is r's 1-based position in expected, taken from the
    // pointer difference. For example, p_lsl is at index 1, so its error must say "row 2".
    for (const Row& r : expected) {
        ASSERT_FALSE(ds->eof()) << r.id;
        EXPECT_EQ(ds->fieldText("ID_Name"), r.id);
        EXPECT_EQ(ds->fieldText("SystemSizeDep"), r.sizeDep) << r.id;
        EXPECT_EQ(ds->fieldText("Distribution"), r.distribution) << r.id;
        EXPECT_EQ(ds->fieldText("BaselineSame"), r.baselineSame) << r.id;
        EXPECT_EQ(ds->fieldText("Notes"), r.notes) << r.id;
        // Text read as a number: empty reads as 0, other text is refused.
        if (std::string(r.distribution).empty())
            EXPECT_EQ(ds->fieldInt("Distribution"), 0) << r.id;
        else
            EXPECT_THAT(errorOf([&] { ds->fieldInt("Distribution"); }),
                        HasSubstr("\"InputDesc\", row " + std::to_string(&r - &expected[0] + 1) +
                                  ", field \"Distribution\""))
                << r.id;
        // Notes is read as a double in the same way: only rows with empty Notes give 0.0, and
        // every other row is refused.
        if (std::string(r.notes).empty())
            EXPECT_EQ(ds->fieldDouble("Notes"), 0.0) << r.id;
        else
            EXPECT_THAT(errorOf([&] { ds->fieldDouble("Notes"); }), HasSubstr("field \"Notes\"")) << r.id;
        ds->next();
    }
    EXPECT_TRUE(ds->eof());
    ds->next();  // stays at the end
    EXPECT_TRUE(ds->eof());
    // first() rewinds even after the end has been reached, so a dataset can be walked again.
    ds->first();
    EXPECT_EQ(ds->fieldText("ID_Name"), "cost_a");
}

// Reads InputValues, whose values sit at the edges of the integer and double ranges. Doubles are
// compared by their bits, so any rounding on the way would show.
TEST_P(AccessFixture, ReadsValueTableIntegersAndExactDoubles) {
    struct Row {
        const char* id;
        int64_t size, source, lsl, cct, type;
        double x, min, max, mode;
        const char* xText;
        const char* minText;
        const char* maxText;
        const char* modeText;
        const char* custom;
    };
    // From inputvalues.csv; the third row is all NULL.
    const Row expected[] = {
        {"cost_a", 1, 1, 0, 0, 1, 0.1, 1e-300, -2.5e10, 0.30000000000000004, "0.1", "1E-300", "-25000000000",
         "0.30000000000000004", ""},
        {"cost_a", 9, 2, 1, 1, 2, 5e-324, 1.7976931348623157e308, -0.0, 123456789.12345679, "5E-324",
         "1.7976931348623157E308", "0", "123456789.12345679", "0.1,0.2,0.7"},
        {"p_lsl", 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", "", "", ""},
        {"rate_b", -2147483648LL, -32768, 255, 2147483647, 0, 2.2250738585072014e-308, -1.5, 1e15,
         3.141592653589793, "2.2250738585072014E-308", "-1.5", "1E15", "3.141592653589793", ""},
    };
    auto ds = db->openTable("InputValues");
    ds->first();
    for (const Row& r : expected) {
        ASSERT_FALSE(ds->eof());
        SCOPED_TRACE(r.id);
        EXPECT_EQ(ds->fieldText("ID_Name"), r.id);
        EXPECT_EQ(ds->fieldInt("SystemSize"), r.size);
        EXPECT_EQ(ds->fieldInt("SourceWater"), r.source);
        EXPECT_EQ(ds->fieldInt("LSL"), r.lsl);
        EXPECT_EQ(ds->fieldInt("CCT"), r.cct);
        EXPECT_EQ(ds->fieldInt("SystemType"), r.type);
        // Bit for bit: the stored values must arrive unrounded (and -0 stays -0).
        EXPECT_EQ(bitsOf(ds->fieldDouble("XValue")), bitsOf(r.x));
        EXPECT_EQ(bitsOf(ds->fieldDouble("MinValue")), bitsOf(r.min));
        EXPECT_EQ(bitsOf(ds->fieldDouble("MaxValue")), bitsOf(r.max));
        EXPECT_EQ(bitsOf(ds->fieldDouble("MostLikely")), bitsOf(r.mode));
        // A double's text is the digits the expected rows list, with an upper-case E for
        // exponents. For example, 1e-300 reads as "1E-300", -2.5e10 as "-25000000000", and -0.0 as
        // "0".
        EXPECT_EQ(ds->fieldText("XValue"), r.xText);
        EXPECT_EQ(ds->fieldText("MinValue"), r.minText);
        EXPECT_EQ(ds->fieldText("MaxValue"), r.maxText);
        EXPECT_EQ(ds->fieldText("MostLikely"), r.modeText);
        EXPECT_EQ(ds->fieldText("Custom"), r.custom);
        // Integers read as doubles and as text, doubles read as integers.
        EXPECT_EQ(ds->fieldDouble("SystemSize"), static_cast<double>(r.size));
        // An integer's text is its decimal digits, except in the all-NULL row. That row is
        // recognised here by its empty xText, and every field in it reads as "".
        EXPECT_EQ(ds->fieldText("SystemSize"), r.xText[0] ? std::to_string(r.size) : "");
        ds->next();
    }
    EXPECT_TRUE(ds->eof());

    // Doubles as integers: truncated toward zero; out of range is refused.
    ds->first();
    // 0.1 truncates to 0, and -2.5e10 lies inside the int64 range, so it converts exactly.
    EXPECT_EQ(ds->fieldInt("XValue"), 0);
    EXPECT_EQ(ds->fieldInt("MaxValue"), -25000000000LL);
    // Row 2's MinValue is the largest double, far beyond int64, so it is refused. MostLikely
    // 123456789.12345679 in the same row truncates to 123456789.
    ds->next();
    EXPECT_THAT(errorOf([&] { ds->fieldInt("MinValue"); }),  // 1.8E308
                HasSubstr("\"InputValues\", row 2, field \"MinValue\""));
    EXPECT_EQ(ds->fieldInt("MostLikely"), 123456789);
    ds->next();
    ds->next();
    // Row 4: -1.5 truncates toward zero to -1, 1e15 fits exactly, and 3.14159... gives 3.
    EXPECT_EQ(ds->fieldInt("MinValue"), -1);
    EXPECT_EQ(ds->fieldInt("MaxValue"), 1000000000000000LL);
    EXPECT_EQ(ds->fieldInt("MostLikely"), 3);
    // A memo holding several numbers is not one number.
    ds->first();
    ds->next();
    EXPECT_THAT(errorOf([&] { ds->fieldDouble("Custom"); }), HasSubstr("row 2, field \"Custom\""));
}

// Table and field names match in any case. tableName() reports the catalog's spelling, not the
// spelling that was asked for.
TEST_P(AccessFixture, NamesMatchWithoutRegardToCase) {
    auto ds = db->openTable("inputVALUES");
    EXPECT_EQ(ds->tableName(), "InputValues");
    ds->first();
    EXPECT_EQ(ds->fieldText("id_name"), "cost_a");
    EXPECT_EQ(bitsOf(ds->fieldDouble("XVALUE")), bitsOf(0.1));
    EXPECT_EQ(ds->fieldInt("systemsize"), 1);
    EXPECT_TRUE(ds->hasField("mostlikely"));
    EXPECT_FALSE(ds->hasField("MostLikelyX"));
    EXPECT_EQ(db->openTable("odd types")->tableName(), "Odd Types");
}

// Each row reads the same fields as text and as numbers: a yes/no flag as "1"/"0" and as an
// integer, a date as text and as a day count, and a single as text and as its widened double.
TEST_P(AccessFixture, ReadsYesNoDatesAndSingles) {
    struct Row {
        const char* name;
        const char* flag;
        const char* when;
        double whenDays;
        const char* small;
        double smallValue;
        const char* text;
    };
    // From oddtypes.csv. Day counts: days since 1899-12-30 plus the time of
    // day; before that day the time counts away from zero (-1.25). Singles
    // read as doubles are the stored single widened.
    const Row expected[] = {
        {"yes row", "1", "2021-12-02 13:45:30", 44532 + (13 * 3600 + 45 * 60 + 30) / 86400.0, "0.1",
         static_cast<double>(0.1f), "\u00dcn\u00efc\u00f6d\u00e9"},
        {"no row", "0", "1899-12-30 00:00:00", 0.0, "-2.5", -2.5, "plain"},
        {"null row", "0", "", 0.0, "", 0.0, ""},
        {"early", "1", "1899-12-29 06:00:00", -1.25, "16777216", 16777216.0, ""},
        {"late", "0", "9999-12-31 23:59:59", 2958465 + 86399 / 86400.0, "3.4028235E38",
         static_cast<double>(3.4028235e38f), "x"},
    };
    auto ds = db->openTable("Odd Types");
    ds->first();
    for (const Row& r : expected) {
        ASSERT_FALSE(ds->eof());
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ds->fieldText("Name"), r.name);
        EXPECT_EQ(ds->fieldText("Flag"), r.flag);
        EXPECT_EQ(ds->fieldInt("Flag"), r.flag[0] == '1' ? 1 : 0);
        EXPECT_EQ(ds->fieldText("When"), r.when);
        // Exact equality: the day count must be the stored double itself, not a value recomputed
        // from the text.
        EXPECT_EQ(ds->fieldDouble("When"), r.whenDays);
        EXPECT_EQ(ds->fieldText("Small"), r.small);
        EXPECT_EQ(ds->fieldDouble("Small"), r.smallValue);
        EXPECT_EQ(ds->fieldText("Text"), r.text);
        ds->next();
    }
    EXPECT_TRUE(ds->eof());
}

TEST_P(AccessFixture, ReadsLongMemoWholeAndKeepsTheRowAroundIt) {
    // The rule of build.sh: 3000 pieces, every 100th with an accented i.
    std::string body;
    for (int i = 0; i < 3000; ++i) {
        char piece[16];
        std::snprintf(piece, sizeof piece, "%04d;", i);
        body += (i % 100 == 0 ? "\u00edtem" : "item") + std::string(piece);
    }
    // Each piece is "item" (4 bytes) or "ítem" (5 bytes, because í takes two in UTF-8), plus 5
    // bytes for "%04d;". That gives 3000 × 9 + 30 accented pieces = 27030.
    ASSERT_EQ(body.size(), 27030u);
    auto ds = db->openTable("Long Memo");
    ds->first();
    // The whole memo must come back, and After, stored in the same row, must still read correctly.
    EXPECT_EQ(ds->fieldText("Body"), body);
    EXPECT_EQ(bitsOf(ds->fieldDouble("After")), bitsOf(0.1));
    ds->next();
    EXPECT_EQ(ds->fieldText("Body"), "short");
    EXPECT_EQ(ds->fieldDouble("After"), -2.5);
    ds->next();
    // The third row's Body is empty, yet its other fields still read as integers.
    EXPECT_EQ(ds->fieldText("Body"), "");
    EXPECT_EQ(ds->fieldInt("After"), 7);
    EXPECT_EQ(ds->fieldInt("Id"), 3);
    ds->next();
    EXPECT_TRUE(ds->eof());
}

// Destroying the AccessDatabase with db.reset() must leave the dataset it opened readable.
TEST_P(AccessFixture, DatasetOutlivesItsDatabase) {
    auto ds = db->openTable("InputDesc");
    db.reset();
    ds->first();
    EXPECT_EQ(ds->fieldText("ID_Name"), "cost_a");
}

// A missing table's error names the table and the file. A missing field's error names the field,
// the table and the file.
TEST_P(AccessFixture, MissingTableAndFieldNameThemselves) {
    std::string msg = errorOf([&] { db->openTable("InputDescs"); });
    EXPECT_THAT(msg, HasSubstr("\"InputDescs\""));
    EXPECT_THAT(msg, HasSubstr(fixture(GetParam())));

    auto ds = db->openTable("InputValues");
    ds->first();
    msg = errorOf([&] { ds->fieldDouble("XValues"); });
    EXPECT_THAT(msg, HasSubstr("\"XValues\""));
    EXPECT_THAT(msg, HasSubstr("\"InputValues\""));
    EXPECT_THAT(msg, HasSubstr(fixture(GetParam())));
    // The unary plus turns each capture-free lambda into a plain function pointer, so all three
    // have one type and fit in one initializer list.
    for (auto read : {+[](Dataset& d) { d.fieldText("Nope"); }, +[](Dataset& d) { d.fieldInt("Nope"); },
                      +[](Dataset& d) { d.fieldDouble("Nope"); }})
        EXPECT_THAT(errorOf([&] { read(*ds); }), HasSubstr("\"Nope\""));

    // Past the last row no field can be read; a missing field is still named.
    while (!ds->eof()) ds->next();
    // Only the field name is required in the error past the end, whatever else the message says.
    EXPECT_THAT(errorOf([&] { ds->fieldText("ID_Name"); }), HasSubstr("\"ID_Name\""));
}

// libmdb honours MDBICONV; our text stays UTF-8 whatever it says.
TEST_P(AccessFixture, TextIsUtf8WhateverTheEnvironmentAsks) {
    // The variable is set only for this scope, and the database is reopened under it, because the
    // db from SetUp was opened before the change. Row 2's notes hold characters outside
    // ISO-8859-1, so any conversion would show.
    ScopedEnv charset("MDBICONV", "ISO-8859-1");
    auto other = AccessDatabase::open(fixture(GetParam()));
    auto ds = other->openTable("InputDesc");
    ds->first();
    ds->next();
    EXPECT_EQ(ds->fieldText("Notes"), "Caf\u00e9 \u00bfqu\u00e9? \u2014 \u6c34\u9053 \u03a9 \u2264 1");
}

// ---------------------------------------------------------------------------
// Files that are not (readable) Access databases.

TEST(AccessOpen, RefusesWhatIsNotAnAccessFileNamingIt) {
    // Every case must be refused with a message that holds the path and the given phrase. The
    // version case matches only "Access database".
    TempDir tmp;
    // 1 << 20 bytes is only a read limit. The file must be longer than 8192 bytes so that the
    // slices taken below stay inside it.
    std::string mdb = readBytes(fixture("variables.mdb"), 1 << 20);
    ASSERT_GT(mdb.size(), 8192u);
    struct Case {
        std::string path;
        const char* says;
    };
    const Case cases[] = {
        {tmp.path() + "/absent.accdb", "not found"},
        {tmp.path(), "not a file"},
        {tmp.write("empty.mdb", ""), "not an Access database"},
        {tmp.write("text.mdb", "ID_Name,XValue\ncost_a,0.1\n"), "not an Access database"},
        {fixture("inputdesc.csv"), "not an Access database"},
        // A workbook (zip) given an Access name.
        {tmp.write("book.accdb", std::string("PK\x03\x04", 4) + std::string(4000, 'x')), "not an Access database"},
        // The right first bytes but only part of the first page.
        {tmp.write("head.mdb", mdb.substr(0, 100)), "not an Access database"},
        // A Jet 4 header with an unknown version byte.
        {tmp.write("version.mdb", mdb.substr(0, 0x14) + '\x7f' + mdb.substr(0x15, 8192 - 0x15)), "Access database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string msg = errorOf([&] { AccessDatabase::open(c.path); });
        EXPECT_THAT(msg, HasSubstr(c.path));
        EXPECT_THAT(msg, HasSubstr(c.says));
    }
}

TEST(AccessOpen, TruncatedDatabaseFailsCleanly) {
    TempDir tmp;
    std::string mdb = readBytes(fixture("variables.mdb"), 1 << 20);
    // The header page alone: the catalog is missing. Either the open or the
    // table read must fail with an error naming the file.
    std::string path = tmp.write("cut.mdb", mdb.substr(0, 4096));
    // The open and openTable share one lambda, so an error from whichever of them fails first is
    // accepted.
    std::string msg = errorOf([&] {
        auto db = AccessDatabase::open(path);
        db->openTable("InputDesc");
    });
    EXPECT_THAT(msg, HasSubstr(path));
}

// A path names one file: libmdb's search along MDBPATH never applies.
TEST(AccessOpen, PathIsNotSearchedElsewhere) {
    // Runs in an empty scratch folder while MDBPATH points at the fixtures folder, which does hold
    // variables.mdb. The open must still fail with "not found".
    TempDir tmp;
    std::string cwd = fs::current_path().string();
    fs::current_path(tmp.path());
    std::string msg;
    {
        ScopedEnv search("MDBPATH", std::string(QUOR_FIXTURES_DIR) + "/access");
        msg = errorOf([] { AccessDatabase::open("variables.mdb"); });
    }
    // The working directory is restored before any check runs. ScopedEnv has already restored
    // MDBPATH at the end of the inner block.
    fs::current_path(cwd);
    EXPECT_THAT(msg, HasSubstr("\"variables.mdb\" not found"));
}

// A relative path resolves against the current folder; here that is the fixtures folder itself.
TEST(AccessOpen, RelativePathOpensTheFileInTheCurrentFolder) {
    std::string cwd = fs::current_path().string();
    fs::current_path(std::string(QUOR_FIXTURES_DIR) + "/access");
    std::unique_ptr<AccessDatabase> db;
    EXPECT_NO_THROW(db = AccessDatabase::open("variables.accdb"));
    // The directory is restored before ASSERT_TRUE, which returns on failure and would otherwise
    // skip the restore.
    fs::current_path(cwd);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->tableNames().size(), 4u);
}

// ---------------------------------------------------------------------------
// Files written by Access itself. Expected values from mdb-export.

TEST(AccessRealFiles, AceAssetItems) {
    // These files are optional: the test is skipped when the path from realFile does not exist.
    std::string path = realFile("a06_ace12_assets.accdb");
    if (!fs::exists(path)) GTEST_SKIP() << path << " absent";
    auto db = AccessDatabase::open(path);
    EXPECT_EQ(db->tableNames(), std::vector<std::string>{"Asset Items"});
    auto ds = db->openTable("asset items");
    EXPECT_EQ(ds->fieldNames(),
              (std::vector<std::string>{"Asset No", "Asset Category", "Make", "Model", "Description", "Owner",
                                        "Serial No", "Acquired", "Cost", "Warranty", "Tax Scale", "Supplier No",
                                        "Comments"}));
    ds->first();
    // "30050","Computer Hardware","GEO Rocket","220ZX","Computer","Sales","344-667",
    // "1997-09-02 00:00:00",1995.5000,12,"A","44577",(empty)
    const std::pair<const char*, const char*> firstRow[] = {
        {"Asset No", "30050"},      {"Asset Category", "Computer Hardware"},
        {"Make", "GEO Rocket"},     {"Model", "220ZX"},
        {"Description", "Computer"}, {"Owner", "Sales"},
        {"Serial No", "344-667"},   {"Acquired", "1997-09-02 00:00:00"},
        {"Cost", "1995.5"},         {"Warranty", "12"},
        {"Tax Scale", "A"},         {"Supplier No", "44577"},
        {"Comments", ""},
    };
    for (const auto& [field, text] : firstRow) EXPECT_EQ(ds->fieldText(field), text) << field;
    // Cost's text is "1995.5", without the trailing zeros of the export; as a double it is exactly
    // 1995.5.
    EXPECT_EQ(ds->fieldDouble("Cost"), 1995.5);
    EXPECT_EQ(ds->fieldInt("Warranty"), 12);
    EXPECT_EQ(ds->fieldInt("Asset No"), 30050);

    // 65 rows; Cost sums to 98164.5 and Warranty to 642; the last row is
    // "30118","Office Furniture","Davis Reece","Esquire","Directors Desk",
    // "Management","DR555677","1999-10-27",3425.5,0 and three empty cells.
    int rows = 0;
    double cost = 0;
    int64_t warranty = 0;
    std::string lastNo, lastAcquired, lastTax;
    // Sums every row's Cost and Warranty through the numeric reads. EXPECT_DOUBLE_EQ allows for
    // rounding in the floating-point sum.
    for (ds->first(); !ds->eof(); ds->next()) {
        ++rows;
        cost += ds->fieldDouble("Cost");
        warranty += ds->fieldInt("Warranty");
        lastNo = ds->fieldText("Asset No");
        lastAcquired = ds->fieldText("Acquired");
        lastTax = ds->fieldText("Tax Scale");
    }
    EXPECT_EQ(rows, 65);
    EXPECT_DOUBLE_EQ(cost, 98164.5);
    EXPECT_EQ(warranty, 642);
    EXPECT_EQ(lastNo, "30118");
    // The last row's date text carries a time of 00:00:00, although the export comment shows the
    // date alone.
    EXPECT_EQ(lastAcquired, "1999-10-27 00:00:00");
    EXPECT_EQ(lastTax, "");
}

// Reads dates far before 1900 and near the year limit, each as a day count and as text, for three
// date columns of every row.
TEST(AccessRealFiles, JetDatesOutsideLibmdbsRange) {
    std::string path = realFile("a03_jet4_datetest.mdb");
    if (!fs::exists(path)) GTEST_SKIP() << path << " absent";
    auto db = AccessDatabase::open(path);
    EXPECT_EQ(db->tableNames(), std::vector<std::string>{"DateTest"});
    // Day counts of the stored dates (read from the file's raw bytes), the
    // calendar dates worked out from them with Python's datetime, and the
    // texts from mdb-export.
    struct Row {
        int64_t id;
        double days[3];
        const char* dates[3];
        const char* longText;
        const char* shortText;
    };
    const Row expected[] = {
        {1, {44532, 44532, 44532}, {"2021-12-02 00:00:00", "2021-12-02 00:00:00", "2021-12-02 00:00:00"}, "Hello",
         "Hello"},
        {2, {2958101, 2958101, 2958101}, {"9999-01-01 00:00:00", "9999-01-01 00:00:00", "9999-01-01 00:00:00"},
         "Year 9999", "Year 1999"},
        {3, {-728, -363, 2}, {"1898-01-01 00:00:00", "1899-01-01 00:00:00", "1900-01-01 00:00:00"},
         "Pre-1900 years", "Pre-1900 years"},
        {4, {-463126, -462760, -462395}, {"0632-01-01 00:00:00", "0633-01-01 00:00:00", "0634-01-01 00:00:00"},
         "Pre-1000 years", "Pre-1000 years"},
        {5, {44532, 44532, 44532}, {"2021-12-02 00:00:00", "2021-12-02 00:00:00", "2021-12-02 00:00:00"},
         "Escaped new line \\r\\n in field", "Escaped new line \\r\\n in field"},
        {6, {44532, 44532, 44532}, {"2021-12-02 00:00:00", "2021-12-02 00:00:00", "2021-12-02 00:00:00"},
         "New line\r\nin field", "No new line"},
    };
    const char* dateCols[3] = {"DateTimeCol", "DateCol", "TimeCol"};
    auto ds = db->openTable("DateTest");
    ds->first();
    for (const Row& r : expected) {
        ASSERT_FALSE(ds->eof());
        SCOPED_TRACE(r.id);
        EXPECT_EQ(ds->fieldInt("IDCol"), r.id);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ds->fieldDouble(dateCols[i]), r.days[i]) << dateCols[i];
            EXPECT_EQ(ds->fieldText(dateCols[i]), r.dates[i]) << dateCols[i];
        }
        // Row 6 holds a real CR LF inside the long text, which must come back unchanged, while row
        // 5 holds the escape characters as typed.
        EXPECT_EQ(ds->fieldText("LongTextCol"), r.longText);
        EXPECT_EQ(ds->fieldText("ShortTextCol"), r.shortText);
        ds->next();
    }
    EXPECT_TRUE(ds->eof());
}

// ---------------------------------------------------------------------------
// The in-memory table.

TEST(MemoryDataset, WalksRowsAndConvertsText) {
    // A MemoryDataset is built from a table name and field names and filled with texts by addRow.
    // Each field read converts from the stored text.
    MemoryDataset ds("InputValues", {"ID_Name", "XValue", "SystemSize"});
    // nullopt: the read raises an error naming the table, the row and the field.
    using D = std::optional<double>;
    using I = std::optional<int64_t>;
    struct Row {
        const char* id;
        const char* x;
        const char* size;
        D xValue;
        I xInt;
        I sizeInt;
    };
    const Row rows[] = {
        {"a", "0.1", "3", 0.1, 0, 3},
        {"b", "", "", 0.0, 0, 0},                                  // empty reads as 0
        {"c", " -2.5E10 ", " 42 ", -2.5e10, -25000000000LL, 42},  // blanks around
        {"d", "12.7", "-3.9", 12.7, 12, -3},                      // reals truncate toward zero
        {"e", "2,5", "abc", D{}, I{}, I{}},                       // not numbers
        {"f", "1e-300", "+7", 1e-300, 0, 7},
        {"g", "1e400", "99999999999999999999", D{}, I{}, I{}},    // out of range
        {"h", "INF", "1e3", std::numeric_limits<double>::infinity(), I{}, 1000},
    };
    // Every row gives exactly three texts, one for each field name.
    for (const Row& r : rows) ds.addRow({r.id, r.x, r.size});
    EXPECT_EQ(ds.rowCount(), std::size(rows));
    ds.first();
    int rowNumber = 0;
    for (const Row& r : rows) {
        ASSERT_FALSE(ds.eof());
        ++rowNumber;
        SCOPED_TRACE(r.id);
        // The expected errors quote the field as the caller spelled it ("xvalue", "SYSTEMSIZE"),
        // not as it was declared.
        const std::string where = "\"InputValues\", row " + std::to_string(rowNumber) + ", field \"";
        EXPECT_EQ(ds.fieldText("id_name"), r.id);
        EXPECT_EQ(ds.fieldText("XValue"), r.x);
        if (r.xValue) {
            EXPECT_EQ(ds.fieldDouble("xvalue"), *r.xValue);
        } else {
            EXPECT_THAT(errorOf([&] { ds.fieldDouble("xvalue"); }), HasSubstr(where + "xvalue\""));
        }
        // Integer reads accept real notation and truncate toward zero: "12.7" gives 12, "-3.9"
        // gives -3, and "1e3" gives 1000. "INF" is a valid double but is refused as an integer.
        if (r.xInt) {
            EXPECT_EQ(ds.fieldInt("XValue"), *r.xInt);
        } else {
            EXPECT_THAT(errorOf([&] { ds.fieldInt("XValue"); }), HasSubstr(where + "XValue\""));
        }
        if (r.sizeInt) {
            EXPECT_EQ(ds.fieldInt("SYSTEMSIZE"), *r.sizeInt);
        } else {
            EXPECT_THAT(errorOf([&] { ds.fieldInt("SYSTEMSIZE"); }), HasSubstr(where + "SYSTEMSIZE\""));
        }
        ds.next();
    }
    EXPECT_TRUE(ds.eof());
    ds.next();
    EXPECT_TRUE(ds.eof());
    ds.first();
    EXPECT_EQ(ds.fieldText("ID_Name"), "a");
    EXPECT_EQ(ds.tableName(), "InputValues");
    EXPECT_EQ(ds.fieldNames(), (std::vector<std::string>{"ID_Name", "XValue", "SystemSize"}));
    EXPECT_TRUE(ds.hasField("xVALUE"));
    EXPECT_FALSE(ds.hasField("X"));
}

// An empty table is at its end straight after first(), and reading a field there raises an error
// that names the table.
TEST(MemoryDataset, EmptyTableStartsAtEnd) {
    MemoryDataset ds("InputDesc", {"ID_Name"});
    ds.first();
    EXPECT_TRUE(ds.eof());
    EXPECT_THAT(errorOf([&] { ds.fieldText("ID_Name"); }), HasSubstr("\"InputDesc\""));
}

TEST(MemoryDataset, ErrorsNameTableFieldAndRow) {
    MemoryDataset ds("InputDesc", {"ID_Name", "Distribution"});
    // A row with fewer texts than fields is refused, with rows numbered from 1.
    std::string msg = errorOf([&] { ds.addRow({"only one"}); });
    EXPECT_THAT(msg, HasSubstr("\"InputDesc\""));
    EXPECT_THAT(msg, HasSubstr("Row 1"));
    ds.addRow({"a", "Uniform"});
    ds.first();
    msg = errorOf([&] { ds.fieldInt("BaselineSame"); });
    EXPECT_THAT(msg, HasSubstr("\"BaselineSame\""));
    EXPECT_THAT(msg, HasSubstr("\"InputDesc\""));
    // Field names that differ only in case are refused at construction, and the error names the
    // second one.
    msg = errorOf([] { MemoryDataset("T", {"Name", "NAME"}); });
    EXPECT_THAT(msg, HasSubstr("\"NAME\""));
    EXPECT_THAT(msg, HasSubstr("\"T\""));
}

// The MemoryDataset is read through a unique_ptr<Dataset>, so code written against Dataset can
// read it. The empty text in the second row adds nothing between "=" and ";".
TEST(MemoryDataset, ServesThroughTheDatasetInterface) {
    auto mem = std::make_unique<MemoryDataset>("InputDesc", std::vector<std::string>{"ID_Name", "BaselineSame"});
    mem->addRow({"x", "Y"});
    mem->addRow({"y", ""});
    std::unique_ptr<Dataset> ds = std::move(mem);
    std::string seen;
    for (ds->first(); !ds->eof(); ds->next()) seen += ds->fieldText("ID_Name") + "=" + ds->fieldText("BaselineSame") + ";";
    EXPECT_EQ(seen, "x=Y;y=;");
}

}  // namespace
}  // namespace quor
