// The parse manager: named expressions compiled on first use, reused by
// their flags, folded when constant, locked with "!", replaced in turn, and
// saved to and loaded from "text = value" files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formula/parse_manager.h"
#include "formula/parser.h"
#include "platform/numtext.h"
#include "test_util.h"

namespace quor::test {
namespace {

namespace fs = std::filesystem;

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        parser.AddVariable("x", x);
        pm = parser.ParseManager();
        ASSERT_NE(pm, nullptr);
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (int i = 0; i < pm->Count(); ++i) t.push_back(pm->List().Strings(i));
        return t;
    }
    long double value(const std::string& text) { return ValueAsExtended(pm->AsValue(text)); }

    double x = 3;
    TParser parser;
    TParseManager* pm = nullptr;
};

// A folder of its own under the system's temporary folder, removed at the end.
struct TempFolder {
    fs::path path;
    TempFolder() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path = fs::temp_directory_path() / ("quor_pm_" + std::to_string(stamp));
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

using quor::testutil::fileBytes;

void writeAll(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

TEST_F(ManagerTest, WithoutAStoreEveryTextIsCompiledAfresh) {
    EXPECT_EQ(pm->MaxCount(), 0);
    EXPECT_EQ(value("x * 2"), 6);
    EXPECT_EQ(value("x * 2"), 6);
    EXPECT_EQ(pm->Count(), 0);
}

TEST_F(ManagerTest, RoundRobinReplacement) {
    pm->SetMaxCount(2);
    const struct {
        const char* text;
        long double value;
        std::vector<std::string> after;
    } steps[] = {
        {"1 + 1", 2, {"1 + 1"}},
        {"2 + 2", 4, {"1 + 1", "2 + 2"}},
        {"3 + 3", 6, {"3 + 3", "2 + 2"}},
        {"4 + 4", 8, {"3 + 3", "4 + 4"}},
        {" !4 + 4 ", 8, {"3 + 3", "4 + 4"}},  // found again: trimmed, one "!" dropped
        {"5 + 5", 10, {"5 + 5", "4 + 4"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(value(s.text), s.value);
        EXPECT_EQ(texts(), s.after);
    }
}

TEST_F(ManagerTest, ReuseFoldingAndLocks) {
    pm->SetMaxCount(10);
    // A variable: run on every read.
    EXPECT_EQ(value("x * 2"), 6);
    x = 5;
    EXPECT_EQ(value("x * 2"), 10);
    TItem* it = pm->FindItem("x * 2");
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->Item.ItemType, itScript);
    EXPECT_TRUE(it->Has(ifPermanentExecute));
    // Constants with optimization on: folded into a number.
    EXPECT_EQ(value("2 * 3"), 6);
    it = pm->FindItem("2 * 3");
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->Item.ItemType, itNumber);
    EXPECT_TRUE(it->Has(ifOptimizeOK));
    // "!": kept as a script and run on every read.
    EXPECT_EQ(value("!2 + 3"), 5);
    std::string clean;
    it = pm->FindItem("!2 + 3", &clean);
    EXPECT_EQ(clean, "2 + 3");
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->Item.ItemType, itScript);
    EXPECT_TRUE(it->Has(ifLock));
    EXPECT_EQ(texts().back(), "2 + 3");
    // Constants without optimization: run once, then the kept result is read.
    pm->SetOptimization(false);
    EXPECT_EQ(value("7 * 6"), 42);
    it = pm->FindItem("7 * 6");
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->Item.ItemType, itScript);
    EXPECT_TRUE(it->Has(ifExecuteOK));
    EXPECT_FALSE(it->Has(ifPermanentExecute));
    WriteValue(it->Item.Script.data() + kValueOffset, MakeValue<int32_t>(41));
    EXPECT_EQ(value("7 * 6"), 41);  // not run again
    // The lock runs it every time: a marker in its header is overwritten.
    it = pm->FindItem("2 + 3");
    WriteValue(it->Item.Script.data() + kValueOffset, MakeValue<int32_t>(0));
    EXPECT_EQ(value("2 + 3"), 5);
}

TEST_F(ManagerTest, RegistryChangesUncompileEveryEntry) {
    pm->SetMaxCount(10);
    double y = 1;
    ASSERT_TRUE(parser.AddVariable("y", y));
    value("x + 1");
    value("2 * 2");
    ASSERT_NE(pm->GetItem(0), nullptr);
    ASSERT_TRUE(parser.DeleteFunction(parser.FindFunction("y")->Method.Variable.Handle));
    EXPECT_EQ(pm->GetItem(0), nullptr);
    EXPECT_EQ(pm->GetItem(1), nullptr);
    EXPECT_EQ(value("x + 1"), 4);  // compiled again on its next read
    EXPECT_NE(pm->GetItem(0), nullptr);
}

TEST_F(ManagerTest, StoreOperations) {
    for (const char* t : {"1", "2", "3", "4", "5"}) pm->AssignValue(t, std::string(t));
    ASSERT_EQ(pm->Count(), 5);
    pm->Delete(2);
    EXPECT_EQ(texts(), (std::vector<std::string>{"3", "4", "5"}));
    EXPECT_EQ(pm->AssignValue(" !seven ", MakeValue<int32_t>(7)), 3);
    EXPECT_EQ(texts().back(), "seven");
    EXPECT_EQ(ValueAsExtended(pm->AsValue(3)), 7);
    EXPECT_EQ(pm->AssignValue("nothing", std::string("x + 10")), 4);
    EXPECT_EQ(texts().back(), "x + 10");  // the new text, not the old one
    EXPECT_EQ(pm->AsDouble(4), 13.0);
    EXPECT_EQ(pm->AssignValue("x + 10", std::string("x + 20")), 4);  // an entry gets a new text
    EXPECT_EQ(pm->AsInteger(4), 23);
    EXPECT_EQ(pm->AsString(4), "23");
    pm->Uncompile(100);
    for (int i = 0; i < pm->Count(); ++i) EXPECT_EQ(pm->GetItem(i), nullptr);
    TParser other;
    pm->AssignTo(*other.ParseManager());
    EXPECT_EQ(other.ParseManager()->Count(), pm->Count());
    EXPECT_EQ(ValueAsExtended(other.ParseManager()->AsValue(0)), 3);
    pm->Clear();
    EXPECT_EQ(pm->Count(), 0);
}

TEST_F(ManagerTest, CompileErrorsRaiseOrGiveTheErrorValue) {
    pm->SetMaxCount(10);
    EXPECT_THROW(pm->AsValue("(1 + 2"), EParserError);
    EXPECT_EQ(pm->GetItem(0), nullptr);
    TValue error = MakeValue<int32_t>(-99);
    pm->SetErrorValue(&error);
    pm->SetRaiseError(false);
    EXPECT_EQ(value("(1 + 2"), -99);
    EXPECT_EQ(pm->FindItem("(1 + 2")->Item.ItemType, itNumber);
    pm->SetErrorValue(nullptr);
    EXPECT_EQ(value("2 +* 3)"), 0);  // no error value: the empty value
    EXPECT_EQ(pm->FindItem("2 +* 3)"), nullptr);
}

TEST_F(ManagerTest, NestedParseThroughTheStore) {
    pm->SetMaxCount(10);
    const struct {
        const char* text;
        long double value;
        int count;
    } cases[] = {
        {"Parse(\"3 + 4\") * 2", 14, 1},
        {"Parse(\"2 * Parse(\"\"3 + 4\"\")\")", 14, 2},  // the inner text is found again
        {"Parse(\"x + 1\", True) + Parse(\"x + 1\")", 8, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ValueAsExtended(parser.AsValue(c.text)), c.value);
        EXPECT_EQ(pm->Count(), c.count);
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"3 + 4", "2 * Parse(\"3 + 4\")", "x + 1"}));
    // Each Parse sets the store's folding from its second parameter; the last had none.
    EXPECT_TRUE(pm->Optimization() == false);
    // Asked of the store itself, the outer text is kept too.
    EXPECT_EQ(value("Parse(\"3 + 4\") * 3"), 21);
    EXPECT_EQ(texts().back(), "Parse(\"3 + 4\") * 3");
}

TEST_F(ManagerTest, SaveAndLoadRoundTrip) {
    TempFolder tmp;
    const fs::path file = tmp.path / "sub" / "store.txt";  // the folder is made
    pm->SetMaxCount(10);
    value("1+1");
    value("x");
    value("(x = 3) + 1");  // holds " = "
    ASSERT_TRUE(pm->SaveToFile(file.string()));
    EXPECT_EQ(fileBytes(file), "1+1 = 2\r\nx = 3\r\n(x = 3) + 1 = 0\r\n");
    x = 8;
    TParser other;
    TParseManager* loaded = other.ParseManager();
    ASSERT_TRUE(loaded->LoadFromFile(file.string()));
    ASSERT_EQ(loaded->Count(), 3);
    const struct {
        const char* text;
        long double value;
    } fixed[] = {{"1+1", 2}, {"x", 3}, {"(x = 3) + 1", 0}};
    for (const auto& f : fixed) {
        SCOPED_TRACE(f.text);
        TItem* it = loaded->FindItem(f.text);
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->Item.ItemType, itNumber);
        EXPECT_EQ(ValueAsExtended(it->Item.Value), f.value);
    }
}

TEST_F(ManagerTest, FileNumbersKeepTheirPointWhateverTheEngineSeparator) {
    TempFolder tmp;
    const fs::path file = tmp.path / "comma.txt";
    pm->SetMaxCount(10);
    value("x / 2");
    processNumberFormat().decimalSeparator = ',';
    const bool saved = pm->SaveToFile(file.string());
    const bool loaded = saved && pm->LoadFromFile(file.string());
    processNumberFormat().decimalSeparator = '.';
    ASSERT_TRUE(saved);
    EXPECT_EQ(fileBytes(file), "x / 2 = 1.5\r\n");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(ValueAsExtended(pm->AsValue(0)), 1.5L);
}

TEST_F(ManagerTest, LoadingHandWrittenLines) {
    TempFolder tmp;
    const fs::path file = tmp.path / "hand.txt";
    writeAll(file, "a = 1.5\nb=2\r\nx * 2 = x + 1\r\n");
    ASSERT_TRUE(pm->LoadFromFile(file.string()));
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "x + 1"}));
    EXPECT_EQ(ValueAsExtended(pm->AsValue(0)), 1.5L);
    EXPECT_EQ(ValueAsExtended(pm->AsValue(1)), 2);
    EXPECT_EQ(ValueAsExtended(pm->AsValue(2)), 4);
    // An empty line compiles an empty text: the error ends the load, what
    // was read stays.
    writeAll(file, "c = 1\r\n\r\nd = 2\r\n");
    EXPECT_THROW(pm->LoadFromFile(file.string()), std::exception);
    EXPECT_EQ(texts()[0], "c");
}

TEST_F(ManagerTest, FilesThatCannotBeOpened) {
    TempFolder tmp;
    pm->AssignValue("keep", MakeValue<int32_t>(1));
    EXPECT_FALSE(pm->LoadFromFile((tmp.path / "missing.txt").string()));
    EXPECT_EQ(pm->Count(), 1);  // nothing given up
    EXPECT_FALSE(pm->SaveToFile(tmp.path.string()));  // a folder, not a file
    // Every slot taken was given back.
    const int32_t slot = NewFileSlot();
    EXPECT_EQ(slot, 0);
    EXPECT_TRUE(CloseFileSlot(slot));
}

TEST(TextFileSlots, SlotsAndModes) {
    TempFolder tmp;
    const fs::path file = tmp.path / "a" / "b" / "slot.txt";
    const int32_t s0 = NewFileSlot();
    const int32_t s1 = NewFileSlot();
    EXPECT_EQ(s1, s0 + 1);
    EXPECT_TRUE(IsFileSlot(s1));
    SetCurrentFileSlot(s1);
    EXPECT_FALSE(OpenTextFile(file.string(), 1));  // append needs the file
    EXPECT_TRUE(OpenTextFile(file.string(), 0));   // append or create, folder made
    EXPECT_TRUE(WriteTextLine("one"));
    EXPECT_TRUE(FlushTextFile());
    EXPECT_TRUE(OpenTextFile(file.string(), 0));
    EXPECT_TRUE(WriteTextLine("two"));
    EXPECT_TRUE(CloseFileSlot(s1));
    EXPECT_EQ(fileBytes(file), "one\r\ntwo\r\n");
    EXPECT_FALSE(CloseFileSlot(s1));  // free already
    EXPECT_EQ(NewFileSlot(), s1);     // the lowest free slot is taken again
    EXPECT_TRUE(CloseFileSlot(s1));
    EXPECT_TRUE(CloseFileSlot(s0));
    SetCurrentFileSlot(0);
    EXPECT_FALSE(ForceFileFolder("plain.txt"));
}

}  // namespace
}  // namespace quor::test
