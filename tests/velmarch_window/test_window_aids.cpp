// The developer aids: "PreCompile", "Test Parser", "CodeSite logging" and the
// test window.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <fstream>

#include "apps/velmarch/test_parse_window.h"
#include "compiled/quor_pre_compile.h"
#include "window_test_util.h"

namespace quor::test {
namespace {

// Copies the evaluator template into an empty source folder and points Edit1 at it. It then
// answers the two workbook pickers in order, baseline first and option second. Success means one
// "done" message, a written unit that names both workbooks, and a hidden window.
TEST_F(WindowTest, PreCompileWritesTheSourceAndClosesTheWindow) {
    activateWithDefaults();
    const fs::path src = dir.path / "src";
    fs::create_directories(src);
    // The template keeps its own file name in the new folder; the failure test below shows that
    // without it PreCompile reports an error and writes nothing.
    fs::copy_file(fs::path(QUOR_SOURCE_DIR) / "compiled" / "evaluators" / TQuorPreCompile::kTemplateFileName,
                  src / TQuorPreCompile::kTemplateFileName);
    // The folder is given with a trailing "/", the same form as the Edit1 default checked in the
    // controls test.
    window->Edit1->setText(QString::fromStdString(src.string() + "/"));
    window->show();
    ASSERT_TRUE(window->isVisible());
    const std::string data = std::string(QUOR_SOURCE_DIR) + "/data/";
    // Queued paths answer file requests in order: the first goes to the baseline picker, the
    // second to the option picker.
    dialogs.files = {data + "Baseline_costing_inputs.xlsx", data + "CWS_Brevik_costing_inputs.xlsx"};
    QTest::mouseClick(window->Button2, Qt::LeftButton);
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].Title, "Select Baseline Workbook");
    EXPECT_EQ(dialogs.requests[1].Title, "Select Option Workbook");
    for (const TFileRequest& r : dialogs.requests) {
        EXPECT_EQ(r.Filter, "Excel (*.xlsx)");
        EXPECT_EQ(r.Folder.toStdString(), DataFolder);
    }
    // When the size check fails, the streamed text shows the first message told, which the bare
    // count would hide.
    ASSERT_EQ(dialogs.told.size(), 1u) << (dialogs.told.empty() ? "" : dialogs.told[0]);
    EXPECT_EQ(dialogs.told[0], "done");
    const fs::path unit = src / TQuorPreCompile::kUnitFileName;
    ASSERT_TRUE(fs::exists(unit));
    // The generated unit names both workbooks as chosen.
    std::ifstream in(unit);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Baseline_costing_inputs.xlsx"), std::string::npos);
    EXPECT_NE(text.find("CWS_Brevik_costing_inputs.xlsx"), std::string::npos);
    // A successful PreCompile hides the window it was started from.
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, PreCompileCancelledDoesNothingMore) {
    activateWithDefaults();
    const fs::path src = dir.path / "src";
    fs::create_directories(src);
    window->Edit1->setText(QString::fromStdString(src.string() + "/"));
    window->show();
    // Pass 0 cancels the first picker. Pass 1 answers the baseline picker and cancels the option
    // picker. Either way there are cancelAt + 1 requests, nothing is told, the folder stays empty
    // and the window stays shown.
    for (int cancelAt = 0; cancelAt < 2; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        // Requests and queued files are reset each pass so the count covers this click only; told
        // is never reset, so it must stay empty across both passes.
        dialogs.requests.clear();
        dialogs.files.clear();
        if (cancelAt == 1) dialogs.files.push_back(std::string(QUOR_SOURCE_DIR) + "/data/Baseline_costing_inputs.xlsx");
        // An empty optional answers the next picker as cancelled.
        dialogs.files.push_back(std::nullopt);
        QTest::mouseClick(window->Button2, Qt::LeftButton);
        EXPECT_EQ(dialogs.requests.size(), static_cast<size_t>(cancelAt + 1));
        EXPECT_TRUE(dialogs.told.empty());
        EXPECT_TRUE(fs::is_empty(src));
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(WindowTest, PreCompileFailureIsShownAndWritesNothing) {
    activateWithDefaults();
    const fs::path src = dir.path / "src";  // no template in it
    fs::create_directories(src);
    window->Edit1->setText(QString::fromStdString(src.string() + "/"));
    window->show();
    const std::string data = std::string(QUOR_SOURCE_DIR) + "/data/";
    dialogs.files = {data + "Baseline_costing_inputs.xlsx", data + "CWS_Brevik_costing_inputs.xlsx"};
    QTest::mouseClick(window->Button2, Qt::LeftButton);
    ASSERT_EQ(dialogs.told.size(), 1u);
    // Only one message is expected, and it must be an error rather than "done"; the folder stays
    // empty and the window stays open.
    EXPECT_NE(dialogs.told[0], "done");
    EXPECT_EQ(dialogs.toldKinds[0], MessageKind::Error);
    EXPECT_TRUE(fs::is_empty(src));
    EXPECT_TRUE(window->isVisible());
}

// After default activation, Test Parser writes exactly two CSV files into the user folder, named
// from the default run name "Run Name", and tells nothing on success.
TEST_F(WindowTest, TestParserMakesSideAsDebugFiles) {
    activateWithDefaults();
    QTest::mouseClick(window->Button1, Qt::LeftButton);
    EXPECT_TRUE(dialogs.told.empty()) << (dialogs.told.empty() ? "" : dialogs.told[0]);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path / "user")) names.push_back(e.path().filename().string());
    // Sorted because directory iteration order is unspecified.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Run Name_a_BenDebug.csv", "Run Name_a_BenDebug2.csv"}));
}

// Each click toggles the process-wide DebugLogger flag. Activation turns logging off, as the
// controls test shows, so the first click here turns it on.
TEST_F(WindowTest, CodeSiteLoggingFollowsTheBox) {
    activateWithDefaults();
    window->show();
    window->CheckBox2->click();
    EXPECT_TRUE(DebugLogger::instance().enabled());
    window->CheckBox2->click();
    EXPECT_FALSE(DebugLogger::instance().enabled());
}

// Builds the test-parse window by itself with scripted dialogs, outside the WindowTest fixture,
// and checks its captions and that it starts hidden.
TEST(TestParseWindow, TestParseAddsTheTwoTimes) {
    application();
    ScriptedDialogs dialogs;
    TfrmTestParse w(dialogs);
    EXPECT_EQ(w.windowTitle(), "frmTestParse");
    EXPECT_EQ(w.Button1->text(), "Button1");
    EXPECT_EQ(w.Button2->text(), "Test Parse");
    EXPECT_FALSE(w.isVisible());
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    EXPECT_TRUE(dialogs.told.empty()) << (dialogs.told.empty() ? "" : dialogs.told[0]);
    // A trailing newline would split into a third, empty part, so the size check of 2 also rules
    // out a final line break.
    const QStringList lines = w.Memo1->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("P: "));
    EXPECT_TRUE(lines[1].startsWith("C: "));
    bool ok = false;
    // mid(3) drops the "P: " prefix, and the rest must parse as a positive number; the "C: " line
    // is checked only for its prefix.
    EXPECT_GT(lines[0].mid(3).toDouble(&ok), 0.0);
    EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace quor::test
