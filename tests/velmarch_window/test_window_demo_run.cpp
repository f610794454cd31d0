// One whole run from the window on the demo data set, priced by the model's
// own cost engine: the window's defaults (less the very large systems),
// option "Vesk", a full run.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>
#include <set>
#include <sstream>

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
    // The demo sample without its systems of over a million people, which
    // the cost engine does not price by entry point yet; an option record
    // goes with its baseline record ("_1" and "_1a", "_1b").
    std::string withoutVeryLarge(const char* sample) {
        std::ifstream in(fs::path(QUOR_SOURCE_DIR) / "data" / sample, std::ios::binary);
        const std::set<std::string> large = {"PA1538406_1", "CO0175390_1", "CA3784152_1"};
        std::string line, out;
        while (std::getline(in, line)) {
            const std::string id = line.substr(0, line.find(','));
            bool drop = false;
            for (const std::string& l : large) drop = drop || id.rfind(l, 0) == 0;
            if (!drop) out += line + "\n";
        }
        const std::string file = dir.file(sample);
        std::ofstream(file, std::ios::binary) << out;
        return file;
    }
};

TEST_F(DemoWindowRun, TheDefaultsRunWithTheModelsCostEngine) {
    activateWithDefaults();
    window->cmbOptions->setCurrentText("Vesk");
    window->CheckBox1->setChecked(true);
    window->chkLeadBins->setChecked(true);
    window->edtBaselineNereonSample->setText(QString::fromStdString(withoutVeryLarge("Baseline_NoRep.csv")));
    window->edtOptionNereonSample->setText(QString::fromStdString(withoutVeryLarge("VeskNoRep.csv")));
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
