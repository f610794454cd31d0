// The run log: plain and stamped lines, the text file, extras and stream form.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "common/run_log.h"

using namespace quor;

namespace {

std::string tempPath(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "quor_test_common";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

std::string fileText(const std::string& path) {
    const auto bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(RunLog, StampText) {
    struct Case {
        int year, mon, day, hour, min, sec;
        const char* text;
    };
    const Case cases[] = {
        {2021, 2, 3, 14, 5, 9, "02-03-21 14:05:09"},
        {1999, 12, 31, 23, 59, 59, "12-31-99 23:59:59"},
        {2000, 1, 1, 0, 0, 0, "01-01-00 00:00:00"},
        {2026, 10, 9, 9, 30, 1, "10-09-26 09:30:01"},
    };
    for (const auto& c : cases) {
        std::tm t{};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.mon - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.min;
        t.tm_sec = c.sec;
        EXPECT_EQ(TRunLog::StampText(t), c.text);
    }
}

TEST(RunLog, PlainAndStampedLines) {
    TRunLog log;
    log.Text("first");
    const std::time_t before = std::time(nullptr);
    log.TimeText("Run time (minutes):12.5");
    const std::time_t after = std::time(nullptr);
    log.Strings({});
    log.Strings({"a", "", "b"});
    log.Text("");
    ASSERT_EQ(log.Count(), 6u);
    EXPECT_EQ(log.Lines()[0], "first");
    const std::string& stamped = log.Lines()[1];
    EXPECT_TRUE(std::regex_match(stamped, std::regex(R"(\d\d-\d\d-\d\d \d\d:\d\d:\d\d  Run time \(minutes\):12\.5)")))
        << stamped;
    // The stamp is the local time of the call.
    std::tm lb{}, la{};
    localtime_r(&before, &lb);
    localtime_r(&after, &la);
    const std::string stamp = stamped.substr(0, 17);
    EXPECT_TRUE(stamp == TRunLog::StampText(lb) || stamp == TRunLog::StampText(la)) << stamp;
    EXPECT_EQ(log.Lines()[2], "a");
    EXPECT_EQ(log.Lines()[3], "");
    EXPECT_EQ(log.Lines()[4], "b");
    EXPECT_EQ(log.Lines()[5], "");
    EXPECT_EQ(log.HTMLLog(), "first<br>" + stamped + "<br>a<br><br>b<br><br>");
}

TEST(RunLog, WriteItCrLfAnd1252) {
    TRunLog log;
    log.Text("01-02-21 10:00:00  x");
    log.Text("caf\xC3\xA9 \xE2\x82\xAC");  // e-acute and euro are in the code page
    log.Text("\xE2\x86\x92");              // an arrow is not
    const std::string path = tempPath("runlog.log");
    log.WriteIt(path);
    EXPECT_EQ(fileText(path), "01-02-21 10:00:00  x\r\ncaf\xE9 \x80\r\n?\r\n");
    // Writing again empties the file first.
    TRunLog shorter;
    shorter.Text("z");
    shorter.WriteIt(path);
    EXPECT_EQ(fileText(path), "z\r\n");
    TRunLog empty;
    empty.WriteIt(path);
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(fileText(path), "");
}

// A failure's text may hold line breaks of its own (a reader's message
// quoted whole); in the file each part is a line ended by CR LF.
TEST(RunLog, EntriesWithLineBreaksAreWrittenALinePerPart) {
    TRunLog log;
    log.Text("Error: first part\nsecond part\r\nthird part\rfourth part");
    log.Text("");
    log.Text("ends in a break\n");
    const std::string path = tempPath("runlog_parts.log");
    log.WriteIt(path);
    EXPECT_EQ(fileText(path),
              "Error: first part\r\nsecond part\r\nthird part\r\nfourth part\r\n\r\nends in a break\r\n");
    // The entries themselves are not changed.
    ASSERT_EQ(log.Count(), 3u);
    EXPECT_EQ(log.Lines()[2], "ends in a break\n");
}

// A run that fails before it starts writes its log after the earlier log of
// its name: the earlier bytes stay as they are, and the new lines each stand
// on a line of their own even when the earlier file ends within a line.
TEST(RunLog, WriteAfterKeepsTheEarlierBytesAndStartsOnALineOfItsOwn) {
    struct Case {
        const char* what;
        const char* earlier;  // nullptr: no earlier file
        const char* written;
    };
    const Case cases[] = {
        {"no earlier log", nullptr, "Error: no sample\r\nsecond\r\n"},
        {"an empty earlier log", "", "Error: no sample\r\nsecond\r\n"},
        {"an earlier log ended by CR LF", "Run time (minutes):0.5\r\n",
         "Run time (minutes):0.5\r\nError: no sample\r\nsecond\r\n"},
        {"an earlier log ended by LF", "old\n", "old\nError: no sample\r\nsecond\r\n"},
        {"an earlier log cut within its last line", "Run time (min",
         "Run time (min\r\nError: no sample\r\nsecond\r\n"},
        {"an earlier log in the code page", "caf\xE9\r\n", "caf\xE9\r\nError: no sample\r\nsecond\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tempPath("runlog_after.log");
        std::filesystem::remove(path);
        if (c.earlier) {
            const std::string earlier = c.earlier;
            replaceFileBytes(path, earlier.data(), earlier.size());
        }
        TRunLog log;
        log.Text("Error: no sample\nsecond");
        log.WriteAfter(path);
        EXPECT_EQ(fileText(path), c.written);
    }
}

TEST(RunLog, WriteItFailureKeepsLines) {
    TRunLog log;
    log.Text("kept");
    const std::string bad = tempPath("no_such_folder/deeper/run.log");
    EXPECT_THROW(log.WriteIt(bad), FileError);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Lines()[0], "kept");
}

TEST(RunLog, Extras) {
    TRunLog log;
    log.AddExtra("ABC", "<b>x</b>");
    log.AddExtra("abc", "second");
    log.AddExtra("t!u", "v");  // the tag ends at the first "!"
    const struct {
        const char* tag;
        const char* value;
    } cases[] = {{"abc", "<b>x</b>"}, {"ABC", "<b>x</b>"}, {"xyz", "Unknown"}, {"t", "u!v"}, {"", "Unknown"}};
    for (const auto& c : cases) EXPECT_EQ(log.GetExtra(c.tag), c.value) << c.tag;
}

TEST(RunLog, StreamRoundTrip) {
    TRunLog log;
    log.Text("line one");
    log.Text("");
    log.Text("\xC3\xA9t\xC3\xA9");
    log.AddExtra("tag", "<i>v</i>");
    BinaryWriter w;
    log.SaveToStream(w);
    // First string: "line one\r\n\r\n\xE9t\xE9\r\n" is 17 code units.
    ASSERT_GE(w.data().size(), 4u);
    EXPECT_EQ(w.data()[0], 34);
    EXPECT_EQ(w.data()[1], 0);

    TRunLog other;
    other.Text("replaced");
    other.AddExtra("old", "x");
    BinaryReader r(w.data());
    other.LoadFromStream(r);
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(other.Lines(), log.Lines());
    EXPECT_EQ(other.Extras(), log.Extras());
    EXPECT_EQ(other.GetExtra("TAG"), "<i>v</i>");

    // An empty log streams as two empty texts.
    TRunLog empty;
    BinaryWriter we;
    empty.SaveToStream(we);
    EXPECT_EQ(we.data(), std::vector<uint8_t>(8, 0));
}

TEST(RunLog, SplitLines) {
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc\r\n\r\n", {"a", "b", "c", ""}},
        {"\r\n", {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}
