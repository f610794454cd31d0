// One whole run from the window on the demo data set, priced by the model's
// own cost engine: the window's defaults, option "Vesk", a full run.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "window_test_util.h"

namespace quor::test {
namespace {

class DemoWindowRun : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The whole demo data set instead of the few workbooks the loop opens.
        for (const auto& e : fs::directory_iterator(dir.path / "data")) fs::remove(e.path());
        for (const auto& e : fs::directory_iterator(fs::path(QUOR_SOURCE_DIR) / "data"))
            fs::create_symlink(e.path(), dir.path / "data" / e.path().filename());
        window->CostEngineFactory = {};
    }
};

TEST_F(DemoWindowRun, TheDefaultsRunWithTheModelsCostEngine) {
    activateWithDefaults();
    window->cmbOptions->setCurrentText("Vesk");
    window->CheckBox1->setChecked(true);
    window->chkLeadBins->setChecked(true);
    // The demo samples with their very large systems, priced entry point by entry point.
    window->edtBaselineNereonSample->setText(QString::fromStdString(dir.file("data/Baseline_NoRep.csv")));
    window->edtOptionNereonSample->setText(QString::fromStdString(dir.file("data/VeskNoRep.csv")));
    runAs(runs("Demo.kvc"));
    std::string told;
    for (const std::string& t : dialogs.told) told += t + "\n";
    EXPECT_TRUE(window->LastOutcome.Succeeded()) << told;
    ASSERT_FALSE(dialogs.told.empty());
    EXPECT_EQ(dialogs.told.back(), "done") << told;
    for (const char* f : {"Demo.kvc", "Demo.kvo", "Demo.kvomn", "Demo.log", "Demo.tab", "Demo_icr.tab",
                          "Demo_umra.tab", "Demo_S_LeadConcentrations.csv", "Demo_B_LeadConcentrations.csv"})
        EXPECT_TRUE(fs::exists(runs(f))) << f;
    EXPECT_TRUE(fs::exists(user("Demo_StateCosts.tab")));
    // Both sides priced: with "Output Lead Bins" each lead-concentration file has rows
    // below its header.
    EXPECT_GT(fs::file_size(runs("Demo_S_LeadConcentrations.csv")), 1000u);
    EXPECT_GT(fs::file_size(runs("Demo_B_LeadConcentrations.csv")), 1000u);
    EXPECT_TRUE(window->btnRunModel->isEnabled());
    EXPECT_FALSE(window->btnStopModel->isEnabled());
}

}  // namespace
}  // namespace quor::test
