// Pennick's window under the offscreen platform: its controls and initial
// values, the pickers through the file-picker seam, Make Sample with a fixed
// clock, a field that does not convert, and Compare files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "apps/pennick/main_window.h"
#include "pennick_world.h"

using namespace quor;
using namespace quor::pennicktest;

namespace {

// Returns one QApplication shared by every test in the process. It is created on the first call,
// after QT_QPA_PLATFORM is set to offscreen if the environment leaves it empty, so widgets can be
// built without a display. argc and argv are static because QApplication keeps references to them
// for as long as it lives.
QApplication& app() {
    static int argc = 1;
    static char name[] = "test_pennick";
    static char* argv[] = {name, nullptr};
    // The variable must be set before the QApplication is constructed, because the platform plugin
    // is chosen at construction; a value already present in the environment is left alone.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Allocated with new and never deleted, so it outlives every test. Each test calls app()
    // before it builds any widget.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// One message the form passed to its ShowMessage hook: the text and whether it was flagged as an
// error.
struct Shown {
    QString text;
    bool isError;
};

// A PennickWorld plus the form under test, with the form's seams replaced. Messages are recorded
// in shown instead of being displayed, the clock is fixedClock, and the file picker returns an
// empty string, as a cancelled dialog would.
struct WindowWorld : PennickWorld {
    TForm1 form;
    std::vector<Shown> shown;
    WindowWorld() {
        // The hook captures this, so a WindowWorld must not be copied or moved while the form can
        // still call it.
        form.ShowMessage = [this](const QString& t, bool e) { shown.push_back({t, e}); };
        form.Clock = fixedClock;
        form.ChooseFile = [](const QString&, const QString&, const QString&) { return QString(); };
    }
    // Copies four paths from inputs() into the form's edit fields so that Make Sample has the
    // files it needs. Every other field keeps the value the form starts with.
    void fill() {
        const TMakeSampleInputs in = inputs();
        form.edtExcelInput->setText(QString::fromStdString(in.ExcelInput));
        form.edtBaselineDatabase->setText(QString::fromStdString(in.BaselineDatabase));
        form.edtOptionDatabase->setText(QString::fromStdString(in.OptionDatabase));
        form.edtOptionCostWorkbook->setText(QString::fromStdString(in.OptionCostWorkbook));
    }
    // Sends a real left-button click, so the handler runs through the button's clicked signal, as
    // it would for a user.
    void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // The log name is built from the time fixedClock gives, so it is the same on every run.
    std::string runLog() const { return data + "sample_run_03072026_1305.log"; }
};

}  // namespace

// Checks the form as it is constructed: its title and size, each edit field's object name and
// starting text, each check box's caption and state, and the two combo boxes.
TEST(Window, InitialValues) {
    app();
    WindowWorld w;
    TForm1& f = w.form;
    EXPECT_EQ(f.windowTitle(), "Pennick");
    EXPECT_EQ(f.size(), QSize(788, 594));
    struct EditCase {
        QLineEdit* edit;
        const char* name;
        const char* text;
    };
    const EditCase edits[] = {
        {f.edtExcelInput, "edtExcelInput", ""},
        {f.edtSampleName, "edtSampleName", "NoRep"},
        {f.edtBaselineCostWorkbook, "edtBaselineCostWorkbook", ""},
        {f.edtOptionCostWorkbook, "edtOptionCostWorkbook", ""},
        {f.edtBaselineDatabase, "edtBaselineDatabase", ""},
        {f.edtOptionDatabase, "edtOptionDatabase", ""},
        {f.edtMinPerCategory, "edtMinPerCategory", "0"},
        {f.edtSmallProxyPop, "edtSmallProxyPop", "3300"},
        {f.edtPWS90_BP1, "edtPWS90_BP1", "10"},
        {f.edtPWS90_BP2, "edtPWS90_BP2", "15"},
        {f.Edit1, "Edit1", "0.002"},
    };
    // The field's name is streamed on failure, so a wrong text points straight to the field that
    // has it.
    for (const auto& e : edits) {
        EXPECT_EQ(e.edit->objectName(), e.name);
        EXPECT_EQ(e.edit->text(), e.text) << e.name;
    }
    struct CheckCase {
        QCheckBox* box;
        const char* caption;
        bool checked;
    };
    const CheckCase checks[] = {
        {f.ckbxNoReplication, "Do not replicate", true},   {f.ckbxMakeBaseline, "Make Baseline", true},
        {f.ckbxMakeOption, "Make Option", true},           {f.chkProxyRecords, "Create Proxy PWS Records", true},
        {f.chkUseSavedBins, "Use Saved Bins", false},      {f.CheckBox1, "Create Profile Sample", false},
    };
    for (const auto& c : checks) {
        EXPECT_EQ(c.box->text(), c.caption);
        EXPECT_EQ(c.box->isChecked(), c.checked) << c.caption;
    }
    EXPECT_EQ(f.cmbOptions->count(), 2);
    EXPECT_EQ(f.cmbOptions->itemText(0), "Vesk");
    EXPECT_EQ(f.cmbOptions->currentText(), "Vesk5L");
    EXPECT_FALSE(f.cmbOptions->isEditable());
    // Unlike cmbOptions, the LSL level box accepts typed text; it starts at "High".
    EXPECT_TRUE(f.cmbxLSLLevel->isEditable());
    EXPECT_EQ(f.cmbxLSLLevel->itemText(1), "Low");
    EXPECT_EQ(f.cmbxLSLLevel->currentText(), "High");
    EXPECT_TRUE(f.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(f.btnMakeSample->text(), "Make Sample");
    EXPECT_EQ(f.btnCompareFiles->text(), "Compare files");
}

// Each of the five pickers is clicked twice. The first click has an answer, which must land in the
// picker's edit field. The second is cancelled with an empty answer, which must leave the field as
// it was.
TEST(Window, PickersSetTitleFilterAndFolder) {
    app();
    WindowWorld w;
    TForm1& f = w.form;
    struct Asked {
        QString title, folder, filter;
    };
    std::vector<Asked> asked;
    QString answer;
    // Records each call's title, folder and filter, and hands back whatever answer holds at that
    // moment, so the loop can switch between a chosen path and a cancel.
    f.ChooseFile = [&](const QString& t, const QString& d, const QString& fl) {
        asked.push_back({t, d, fl});
        return answer;
    };
    struct Case {
        QPushButton* button;
        QLineEdit* edit;
        const char* title;
        const char* filter;
    };
    const Case cases[] = {
        {f.btnOpenBaselineCostWorkbook, f.edtBaselineCostWorkbook, "Select Baseline Costing Workbook",
         "Excel Workbook|*.xlsx"},
        {f.btnOpenBaselineDatabase, f.edtBaselineDatabase, "Select Baseline Variable Database",
         "Access database|*.accdb"},
        {f.btnOpenOptionCostWorkbook, f.edtOptionCostWorkbook, "Select Option Costing Workbook",
         "Excel Workbook|*.xlsx"},
        {f.btnOpenOptionDatabase, f.edtOptionDatabase, "Select Option Variable Database", "Access database|*.accdb"},
        {f.btnExcelInput, f.edtExcelInput, "Select Nereon sample file", "Excel Workbook|*.xlsx"},
    };
    for (const auto& c : cases) {
        // The answer differs for each button, so a path written into the wrong field would be
        // caught.
        answer = QString("/chosen/") + c.title;
        w.click(c.button);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().title, c.title);
        EXPECT_EQ(asked.back().filter, c.filter);
        // Every picker opens in the world's data folder.
        EXPECT_EQ(asked.back().folder, QString::fromStdString(w.data));
        EXPECT_EQ(c.edit->text(), answer);
        // Cancelled: the field keeps its text.
        answer.clear();
        w.click(c.button);
        EXPECT_EQ(c.edit->text(), QString("/chosen/") + c.title);
    }
    // Five buttons times two clicks each gives ten calls.
    EXPECT_EQ(asked.size(), 10u);

    // A button whose Tag is not its own leaves the title the last picker set.
    f.btnOpenOptionDatabase->setProperty("Tag", 9);
    answer.clear();
    // The picker is still asked. Its filter, unlike its title, still follows the button.
    w.click(f.btnOpenOptionDatabase);
    EXPECT_EQ(asked.back().title, "Select Nereon sample file");
    EXPECT_EQ(asked.back().filter, "Access database|*.accdb");
}

// Runs Make Sample with the boxes as the form starts them, which gives one non-error message, both
// sample files, a 23-line run log and 36 memo lines. It then runs again with both make boxes
// cleared.
TEST(Window, MakeSampleWritesBothSamplesAndTheRunLog) {
    app();
    WindowWorld w;
    w.fill();
    w.click(w.form.btnMakeSample);
    ASSERT_EQ(w.shown.size(), 1u);
    EXPECT_EQ(w.shown[0].text, "Output files written");
    EXPECT_FALSE(w.shown[0].isError);
    EXPECT_TRUE(fs::exists(w.baseline()));
    EXPECT_TRUE(fs::exists(w.option()));
    const auto lines = readLines(w.runLog());
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0], "Run date: 03/07/2026 13:05");
    EXPECT_EQ(lines[3], "Excel input: " + w.inv + "inventory.xlsx");
    EXPECT_EQ(w.form.Memo1->blockCount(), 36);
    // findBlockByNumber counts from zero, so this is the memo's third line.
    EXPECT_EQ(w.form.Memo1->document()->findBlockByNumber(2).text(), "1 2 1 3 0 1");

    // Both boxes unchecked: everything is loaded and counted, no sample is
    // written, the log has lines 1 to 19 and the memo grows by 36 lines.
    fs::remove(w.baseline());
    // The files are removed first, so the checks below show that the second run does not write
    // them again.
    fs::remove(w.option());
    w.form.ckbxMakeBaseline->setChecked(false);
    w.form.ckbxMakeOption->setChecked(false);
    // The same window is clicked again. The memo is not cleared between runs, hence the 72 below:
    // 36 + 36.
    w.click(w.form.btnMakeSample);
    ASSERT_EQ(w.shown.size(), 2u);
    EXPECT_EQ(w.shown[1].text, "Output files written");
    // The same log name is read back at 19 lines, so the second run replaced the file rather than
    // appending to it.
    const auto short_ = readLines(w.runLog());
    ASSERT_EQ(short_.size(), 19u);
    EXPECT_EQ(short_[9], "Make baseline: Not checked");
    EXPECT_EQ(short_[10], "Make option: Not checked");
    EXPECT_EQ(short_[18], "Profile sample: 0.002");
    EXPECT_FALSE(fs::exists(w.baseline()));
    EXPECT_FALSE(fs::exists(w.option()));
    EXPECT_EQ(w.form.Memo1->blockCount(), 72);
}

// A field that does not parse stops Make Sample before any file or memo line is produced. The
// message starts with the field's label and quotes the text. Once the field is set back, the same
// window runs to completion.
TEST(Window, AFieldThatDoesNotConvertIsShownAndNothingIsWritten) {
    app();
    WindowWorld w;
    w.fill();
    w.form.edtMinPerCategory->setText("abc");
    w.click(w.form.btnMakeSample);
    ASSERT_EQ(w.shown.size(), 1u);
    EXPECT_TRUE(w.shown[0].isError);
    EXPECT_TRUE(w.shown[0].text.startsWith("Minimum # PWS per Size/SW category:")) << w.shown[0].text.toStdString();
    EXPECT_TRUE(w.shown[0].text.contains("\"abc\""));
    EXPECT_FALSE(fs::exists(w.baseline()));
    // Not even the run log is started, so the check runs before anything is written.
    EXPECT_FALSE(fs::exists(w.runLog()));
    EXPECT_TRUE(w.form.Memo1->toPlainText().isEmpty());

    w.form.edtMinPerCategory->setText("0");
    w.click(w.form.btnMakeSample);
    ASSERT_EQ(w.shown.size(), 2u);
    EXPECT_EQ(w.shown[1].text, "Output files written");
    EXPECT_TRUE(fs::exists(w.baseline()));
    EXPECT_TRUE(fs::exists(w.runLog()));

    // A comma as the decimal separator is refused too. This time the message begins with
    // kSampRateLabel rather than the minimum-per-category label.
    w.form.Edit1->setText("0,002");
    w.click(w.form.btnMakeSample);
    ASSERT_EQ(w.shown.size(), 3u);
    EXPECT_TRUE(w.shown[2].text.startsWith(kSampRateLabel)) << w.shown[2].text.toStdString();
}

// Compare files asks for two files through ChooseFile, one per call in order. It shows "Done" and
// records a count of differences. When the two files have different line counts, nothing is shown.
TEST(Window, CompareFilesTalliesDifferingColumns) {
    app();
    WindowWorld w;
    writeBytes(w.inv + "a.csv", "A,B,C\r\n1,2,3\r\n4,5,6\r\n");
    writeBytes(w.inv + "b.csv", "A,B,D\r\n1,9,3\r\n4,5,6\r\n");
    writeBytes(w.inv + "c.csv", "A,B,C\r\n1,2,3\r\n");
    std::vector<QString> answers;
    // Pops answers from the front, so the first call gets the first file. Calling front() on an
    // empty vector is undefined, so two answers must be queued before each click.
    w.form.ChooseFile = [&](const QString&, const QString&, const QString&) {
        QString a = answers.front();
        answers.erase(answers.begin());
        return a;
    };
    answers = {QString::fromStdString(w.inv + "a.csv"), QString::fromStdString(w.inv + "b.csv")};
    w.click(w.form.btnCompareFiles);
    ASSERT_EQ(w.shown.size(), 1u);
    EXPECT_EQ(w.shown[0].text, "Done");
    // Line 2: B differs in value, C/D in label; line 3: C/D in label.
    EXPECT_EQ(w.form.LastCompareDifferences(), 3);
    // Line counts differ: nothing is shown.
    answers = {QString::fromStdString(w.inv + "a.csv"), QString::fromStdString(w.inv + "c.csv")};
    w.click(w.form.btnCompareFiles);
    // Still only one message: the second comparison showed nothing.
    EXPECT_EQ(w.shown.size(), 1u);
}
