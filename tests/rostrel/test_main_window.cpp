// Rostrel's window under QTest on the offscreen platform: its labels, the
// pickers through their seam, Make Sample on the fixture databases, and
// failures that leave files and window as they were.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "apps/rostrel/main_window.h"
#include "platform/textio.h"
#include "rostrel/rostrel_test_util.h"
#include "test_util.h"

using namespace quor;
using namespace quor::testutil;
namespace fs = std::filesystem;

namespace {

// Only the sample CSVs are copied out of this folder, once per test; the databases are picked
// where they lie.
const std::string kFixtures = std::string(QUOR_FIXTURES_DIR) + "/rostrel/";

// Builds the process's single QApplication lazily, on the first SetUp. The offscreen platform is
// set only when QT_QPA_PLATFORM is unset, so the environment can still choose another. argc and
// argv are static because QApplication needs them to stay valid for its whole lifetime.
QApplication& application() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_rostrel";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics may already be gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class WindowTest : public ::testing::Test {
protected:
    // The order matters: the application must exist before the first widget is built. The picker
    // seam reads nextPick only at click time, and the presenter records each message in `shown`
    // rather than showing it, so tests assert on `shown`.
    void SetUp() override {
        application();
        fs::copy_file(kFixtures + "samples/baseline.csv", dir.file("baseline.csv"));
        fs::copy_file(kFixtures + "samples/option.csv", dir.file("option.csv"));
        window = std::make_unique<TForm1>();
        window->setFilePicker([this] { return QString::fromStdString(nextPick); });
        window->setMessagePresenter([this](MessageKind k, const QString& t) { shown.emplace_back(k, t.toStdString()); });
        window->show();
    }

    // Chooses `path` with the picker behind `button`.
    void pick(QPushButton* button, const std::string& path) {
        nextPick = path;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Every entry through its picker; the new-sample names as typed.
    void fill(const std::string& newBaselineDb, const std::string& newOptionDb) {
        pick(window->btnBaselineSourceSample, dir.file("baseline.csv"));
        pick(window->btnSourceBaselineDatabase, kFixtures + "source_baseline.accdb");
        pick(window->btnNewSampleDatabaseName, kFixtures + newBaselineDb + ".accdb");
        pick(window->btnSourceOptionSample, dir.file("option.csv"));
        pick(window->btnSourceOptionDatabase, kFixtures + "source_option.accdb");
        pick(window->btnNewOptionDatabase, kFixtures + newOptionDb + ".accdb");
        window->edtNewBaselineSample->setText("baseline_new.csv");
        window->edtNewOptionSample->setText("option_new.csv");
    }

    // Blank lines are dropped, so an empty memo gives an empty list and a trailing newline adds no
    // entry.
    QStringList memoLines() const { return window->Memo1->toPlainText().split('\n', Qt::SkipEmptyParts); }

    // A fresh scratch folder for each test, holding the copied samples and any outputs written
    // beside them.
    TempDir dir;
    std::unique_ptr<TForm1> window;
    // Read lazily by the picker seam; pick sets it for each click.
    std::string nextPick;
    // Every message the window presented, in order, as kind and text.
    std::vector<std::pair<MessageKind, std::string>> shown;
};

// The labels of a group box in grid order (row by row).
QStringList groupLabels(QGroupBox* box) {
    QStringList out;
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    for (int r = 0; grid && r < grid->rowCount(); ++r)
        if (auto* item = grid->itemAtPosition(r, 0))
            if (auto* l = qobject_cast<QLabel*>(item->widget())) out << l->text();
    return out;
}

}  // namespace

TEST_F(WindowTest, LabelsGroupsAndEmptyEdits) {
    EXPECT_EQ(window->windowTitle(), "Rostrel");
    QStringList titles;
    QGroupBox* baseline = nullptr;
    QGroupBox* option = nullptr;
    // Any box not titled "Baseline" is taken as the option box; the titles check below confirms
    // there are exactly these two.
    for (QGroupBox* g : window->findChildren<QGroupBox*>()) {
        titles << g->title();
        (g->title() == "Baseline" ? baseline : option) = g;
    }
    // The expected order is the order in which findChildren returns the boxes.
    EXPECT_EQ(titles, (QStringList{"Baseline", "Option"}));
    ASSERT_TRUE(baseline && option);
    // The blank before the colon is the window's own text.
    EXPECT_EQ(groupLabels(baseline), (QStringList{"Source Sample:", "Source Baseline Database:",
                                                  "New Baseline Database :", "New Baseline Sample:"}));
    EXPECT_EQ(groupLabels(option), (QStringList{"Source Sample:", "Source Option Database:", "New Option Database :",
                                                "New Option Sample:"}));
    bool memoLabel = false;
    for (QLabel* l : window->findChildren<QLabel*>()) memoLabel |= l->text() == "Input Variables with different values:";
    EXPECT_TRUE(memoLabel);
    EXPECT_EQ(window->btnMakeSample->text(), "Make Sample");
    // The object name is streamed so that a failure names the edit that was not empty.
    for (QLineEdit* e : window->findChildren<QLineEdit*>()) EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
    // Four edits per box, matching the four labels of each group.
    EXPECT_EQ(baseline->findChildren<QLineEdit*>().size() + option->findChildren<QLineEdit*>().size(), 8);
    EXPECT_TRUE(window->Memo1->toPlainText().isEmpty());
}

TEST_F(WindowTest, PickersFillTheirEditAndTheSamplePickersTheBareName) {
    // nameEdit is the new-sample edit that a source-sample picker also fills; it is null for the
    // four database pickers.
    struct Case {
        QPushButton* button;
        QLineEdit* edit;
        QLineEdit* nameEdit;
    };
    const std::vector<Case> cases = {
        {window->btnBaselineSourceSample, window->edtBaselineSource, window->edtNewBaselineSample},
        {window->btnSourceBaselineDatabase, window->edtSourceBaselineDatabase, nullptr},
        {window->btnNewSampleDatabaseName, window->edtNewBaselineDatabase, nullptr},
        {window->btnSourceOptionSample, window->edtOptionSource, window->edtNewOptionSample},
        {window->btnSourceOptionDatabase, window->edtSourceOptionDatabase, nullptr},
        {window->btnNewOptionDatabase, window->edtNewOptionDatabase, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        // Each case gets its own number, so every path differs and each folder name holds a space;
        // case 1 picks "/some/folder 1/file1.csv" and expects the bare "file1.csv".
        const std::string name = "file" + std::to_string(n) + ".csv";
        const std::string path = "/some/folder " + std::to_string(n) + "/" + name;
        pick(c.button, path);
        EXPECT_EQ(c.edit->text().toStdString(), path);
        if (c.nameEdit) {
            EXPECT_EQ(c.nameEdit->text().toStdString(), name);
        }
        // Cancelling the dialog leaves the edits as they were.
        pick(c.button, "");
        EXPECT_EQ(c.edit->text().toStdString(), path);
    }
    // The database pickers touch no new-sample edit.
    EXPECT_EQ(window->edtNewBaselineSample->text(), "file1.csv");
    EXPECT_EQ(window->edtNewOptionSample->text(), "file4.csv");
    // No pick, and no cancel, presents any message.
    EXPECT_TRUE(shown.empty());
}

TEST_F(WindowTest, MakeSampleShowsTheMemoAndOutputFilesWritten) {
    fill("new_baseline", "new_option");
    QTest::mouseClick(window->btnMakeSample, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u) << shown.front().second;
    EXPECT_EQ(shown[0], std::make_pair(MessageKind::Information, std::string("Output files written")));
    QStringList expected;
    // Built from the shared list that the cloner tests also compare against.
    for (const std::string& l : changedFixtureMemo()) expected << QString::fromStdString(l);
    EXPECT_EQ(memoLines(), expected);
    // The new-sample names are bare, and the outputs appear beside the source samples in `dir`.
    EXPECT_TRUE(fileExists(dir.file("baseline_new.csv")));
    EXPECT_TRUE(fileExists(dir.file("option_new.csv")));

    // The memo is never cleared: a second run adds its lines.
    QTest::mouseClick(window->btnMakeSample, Qt::LeftButton);
    // The second run's lines are appended, giving two copies of the expected list.
    EXPECT_EQ(memoLines(), expected + expected);
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(WindowTest, ThePickersDefaultNameIsRefusedAndTheSourceKept) {
    fill("new_baseline", "new_option");
    pick(window->btnBaselineSourceSample, dir.file("baseline.csv"));  // fills "baseline.csv" as the new name
    EXPECT_EQ(window->edtNewBaselineSample->text(), "baseline.csv");
    // A snapshot taken to show that the refused run leaves the source sample byte for byte as it
    // was.
    const std::string before = readText(dir.file("baseline.csv"));
    QTest::mouseClick(window->btnMakeSample, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, MessageKind::Error);
    // The error names both clashing fields, each in quotes.
    EXPECT_NE(shown[0].second.find("\"New Baseline Sample\""), std::string::npos) << shown[0].second;
    EXPECT_NE(shown[0].second.find("\"Source Sample (Baseline)\""), std::string::npos) << shown[0].second;
    EXPECT_EQ(readText(dir.file("baseline.csv")), before);
    EXPECT_TRUE(memoLines().isEmpty());
    // Neither output is written, not even the option one, whose name did not clash.
    EXPECT_FALSE(fileExists(dir.file("option_new.csv")));

    // The window stays usable: another name and the run goes through.
    window->edtNewBaselineSample->setText("baseline_new.csv");
    QTest::mouseClick(window->btnMakeSample, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].second, "Output files written");
}

TEST_F(WindowTest, AFailingRunLeavesEarlierFilesAndTheWindowUsable) {
    // "removed_new" becomes the new baseline database, and source_option serves as both option
    // databases.
    fill("removed_new", "source_option");
    {
        // Earlier outputs under the same names, used to check that the failed run keeps them.
        std::ofstream(dir.file("baseline_new.csv")) << "earlier baseline";
        std::ofstream(dir.file("option_new.csv")) << "earlier option";
    }
    QTest::mouseClick(window->btnMakeSample, Qt::LeftButton);
    // The comparison's message, then the error that ends the run.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], std::make_pair(MessageKind::Information, std::string("Could not locate: perc_lsl")));
    EXPECT_EQ(shown[1].first, MessageKind::Error);
    // rfind with position 0 tests for a prefix: the message starts with this text and may carry
    // more after it.
    EXPECT_EQ(shown[1].second.rfind("Could not resolve variable: perc_lsl", 0), 0u) << shown[1].second;
    EXPECT_EQ(readText(dir.file("baseline_new.csv")), "earlier baseline");
    EXPECT_EQ(readText(dir.file("option_new.csv")), "earlier option");
    // After the error the button is enabled again and no override cursor is left set.
    EXPECT_TRUE(window->btnMakeSample->isEnabled());
    EXPECT_FALSE(QApplication::overrideCursor());

    // A new variable of the baseline is also drawn in the option copy (the
    // lists are shared), so the new option database must know it too.
    pick(window->btnNewSampleDatabaseName, kFixtures + "new_baseline.accdb");
    pick(window->btnNewOptionDatabase, kFixtures + "new_option.accdb");
    QTest::mouseClick(window->btnMakeSample, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].second, "Output files written");
    // The successful run replaces the earlier baseline file.
    EXPECT_NE(readText(dir.file("baseline_new.csv")), "earlier baseline");
}
