// Saved-bins files: their names from the LSL level and the cut-off as typed,
// look-ups by key and by label without regard to case, texts handed on
// verbatim, and the failures that name the file, the line or the label.
#include <gtest/gtest.h>

#include "apps/pennick/pws_sample_bins.h"
#include "pennick_world.h"
#include "platform/message_sink.h"

using namespace quor;
using namespace quor::pennicktest;

TEST(SampleBins, FileNamesTakeTheTextsAsTyped) {
    struct Case {
        bool baseline;
        const char* level;
        const char* label;
        const char* name;
    };
    const Case cases[] = {
        {true, "High", "3300", "Baseline_Bins_High_3300.csv"},
        {false, "High", "3300", "Option_Bins_High_3300.csv"},
        {true, "Low", "500", "Baseline_Bins_Low_500.csv"},
        {true, "High", "03300", "Baseline_Bins_High_03300.csv"},  // acts as 3300 elsewhere, not here
    };
    PennickWorld w;
    for (const auto& c : cases) {
        EXPECT_EQ(TPWSSampleBins::BinFileName(c.baseline, c.level, c.label), c.name);
        EXPECT_EQ(TPWSSampleBins::BinFilePath(c.baseline, c.level, c.label), w.data + c.name);
    }
}

TEST(SampleBins, MissingFileIsNamedBeforeAnythingIsRead) {
    PennickWorld w;
    TPWSSampleBins bins;
    EXPECT_EQ(testutil::errorOf([&] { bins.ReadBinFile(true, "Low", "500"); }),
              "Cannot find file: " + w.data + "Baseline_Bins_Low_500.csv");
}

TEST(SampleBins, LooksUpByKeyAndLabelAndKeepsTheFirstOfADuplicate) {
    PennickWorld w;
    fs::copy_file(kFixtures + "savedbins/Baseline_Bins_Low_500.csv", w.data + "Baseline_Bins_Low_500.csv");
    CollectingSink sink;
    ScopedMessageSink scoped(sink);
    TPWSSampleBins bins;
    bins.ReadBinFile(true, "Low", "500");
    // The duplicate on line 5 is reported with the dictionary's text and the line.
    ASSERT_EQ(sink.messages().size(), 2u);
    EXPECT_EQ(sink.messages()[0], "Duplicates not allowed");
    EXPECT_EQ(sink.messages()[1], "iCnt: 5 S: PA1000001_1,1,0,second");
    EXPECT_EQ(bins.LineCount(), 4u);  // PA1000001_1, "" (the line "lonely"), PA1000002_1, NY0000001_1

    const auto* line = bins.GetData("PA1000001_1");
    ASSERT_NE(line, nullptr);
    // Header "bin" answers "Bin"; texts come back exactly as stored.
    EXPECT_EQ(bins.GetDataValue("Bin", *line), "2");
    EXPECT_EQ(bins.GetDataValue("lsl", *line), " 1.50");
    EXPECT_EQ(bins.GetDataValue("Extra", *line), "x y");
    // A line without a comma is stored under the empty key.
    EXPECT_EQ(bins.GetData("lonely"), nullptr);
    ASSERT_NE(bins.GetData(""), nullptr);
    EXPECT_EQ(bins.GetData("")->front(), "lonely");
    EXPECT_EQ(bins.GetData("PA9999999_1"), nullptr);

    const std::string noLabel = testutil::errorOf([&] { bins.GetDataValue("BinChgLSL_1", *bins.GetData("NY0000001_1")); });
    EXPECT_NE(noLabel.find("Baseline_Bins_Low_500.csv"), std::string::npos) << noLabel;
    EXPECT_NE(noLabel.find("\"BinChgLSL_1\""), std::string::npos) << noLabel;
    const std::string shortLine = testutil::errorOf([&] { bins.GetDataValue("LSL", *bins.GetData("PA1000002_1")); });
    EXPECT_NE(shortLine.find("line 4"), std::string::npos) << shortLine;
    EXPECT_NE(shortLine.find("\"LSL\""), std::string::npos) << shortLine;
}

TEST(SampleBins, TheOptionFileReplacesTheBaselineFile) {
    PennickWorld w;
    fs::copy_file(kFixtures + "savedbins/Baseline_Bins_Low_500.csv", w.data + "Baseline_Bins_Low_500.csv");
    fs::copy_file(kFixtures + "savedbins/Option_Bins_Low_500.csv", w.data + "Option_Bins_Low_500.csv");
    CollectingSink sink;
    ScopedMessageSink scoped(sink);
    TPWSSampleBins bins;
    bins.ReadBinFile(true, "Low", "500");
    bins.ReadBinFile(false, "Low", "500");
    EXPECT_EQ(bins.LineCount(), 1u);
    EXPECT_EQ(bins.GetData("NY0000001_1"), nullptr);
    EXPECT_EQ(bins.LabelIndex("LSL"), -1);
    EXPECT_EQ(bins.GetDataValue("pp_lsl_replaced_vol_pct1", *bins.GetData("PA1000001_1")), "0.125");
}

// A line that begins with a comma has the empty key.
TEST(SampleBins, ALineStartingWithACommaIsStoredUnderTheEmptyKey) {
    PennickWorld w;
    writeBytes(w.data + "Baseline_Bins_A_1.csv", "PWSID,Bin\n,2\nX,3\n");
    TPWSSampleBins bins;
    bins.ReadBinFile(true, "A", "1");
    const auto* line = bins.GetData("");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(bins.GetDataValue("Bin", *line), "2");
}
