// Whole runs from the window on the demo data set, priced by the model's own
// cost engine, with the screenshots of a complete run.
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "window_test_util.h"

namespace quor::test {
namespace {

using testutil::splitOn;

std::vector<std::string> linesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The systems of a sample file as the sample reader sees them: identifier,
// population, whether it is run at all (a source of "-" is not run) and
// its proxy group.
struct SampleSystem {
    std::string id;
    long population = 0;
    bool runs = true;
    int proxies = 0;  // the size of the system's proxy group, 0 for none
};
std::vector<SampleSystem> systemsOf(const std::string& file) {
    std::vector<SampleSystem> systems;
    const auto lines = linesOf(file);
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const auto f = splitOn(lines[i], ',');
        systems.push_back({f.at(0), std::stol(f.at(2)), f.at(4) != "-", std::stoi(f.at(24))});
    }
    return systems;
}

// The model's own cost engine, watched: every system it has priced without
// an error, by the identifier of its costing record.
class Watching : public TRunCostEngine {
public:
    Watching(std::unique_ptr<TRunCostEngine> inner, std::vector<std::string>& priced)
        : inner_(std::move(inner)), priced_(priced) {}
    void SetLeadConcentrationStreams(TextFileWriter* b, TextFileWriter* s) override {
        inner_->SetLeadConcentrationStreams(b, s);
    }
    PreparedReplacement StateCosts() override { return inner_->StateCosts(); }
    TCostGenRec& CostingData() override { return inner_->CostingData(); }
    TAddCostGenRec& BAddCostingData() override { return inner_->BAddCostingData(); }
    TAddCostGenRec& SAddCostingData() override { return inner_->SAddCostingData(); }
    void GenerateCosts(int32_t seed, const TSchoolSampDataRec& s) override {
        inner_->GenerateCosts(seed, s);
        priced_.push_back(inner_->CostingData().PWSid);
    }
    double TotalCostCap() const override { return inner_->TotalCostCap(); }
    TBenefitSource BenefitSource() const override { return inner_->BenefitSource(); }
    int64_t GetTotalEvaluations() const override { return inner_->GetTotalEvaluations(); }
    int64_t GetTotalCompiledEvaluations() const override { return inner_->GetTotalCompiledEvaluations(); }

private:
    std::unique_ptr<TRunCostEngine> inner_;
    std::vector<std::string>& priced_;
};

class DemoWindowRun : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The whole demo data set instead of the few workbooks the loop opens.
        for (const auto& e : fs::directory_iterator(dir.path / "data")) fs::remove(e.path());
        for (const auto& e : fs::directory_iterator(fs::path(QUOR_SOURCE_DIR) / "data"))
            fs::create_symlink(e.path(), dir.path / "data" / e.path().filename());
        window->CostEngineFactory = [this](TQuorConfig& c, TMetricList& outputs) -> std::unique_ptr<TRunCostEngine> {
            return std::make_unique<Watching>(DefaultCostEngine(c, outputs), pricedIds);
        };
    }
    std::string allTold() const {
        std::string told;
        for (const std::string& t : dialogs.told) told += t + "\n";
        return told;
    }

    std::vector<std::string> pricedIds;
};

// The summary rows of one category, metric by metric and statistic by
// statistic, as the tab file holds them.
struct SummaryRow {
    std::string metric, metricClass, option, rate, statistic, value;
};
std::vector<SummaryRow> summaryRows(const std::string& tabFile, const std::string& category) {
    std::vector<SummaryRow> rows;
    const auto lines = linesOf(tabFile);
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto f = splitOn(lines[i], '\t');
        if (f.size() == 7 && f[0] == category) rows.push_back({f[1], f[2], f[3], f[4], f[5], f[6]});
    }
    return rows;
}

// The headline results of the summary file, laid out as a table for the
// closing screenshots: the window itself has no view of them, so they are
// read from the file the run wrote.
void grabSummary(const std::string& tabFile, const std::vector<std::string>& metrics, const QString& caption,
                 const char* name) {
    std::vector<SummaryRow> rows;
    for (const std::string& m : metrics)
        for (const SummaryRow& r : summaryRows(tabFile, "  0) All"))
            if (r.metric == m && (r.statistic == "Mean" || r.statistic == "Sum")) rows.push_back(r);
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* title = new QLabel(caption);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* table = new QTableWidget(static_cast<int>(rows.size()), 6);
    table->setHorizontalHeaderLabels({"Metric", "Metric Class", "Option", "Discount Rate", "Statistic", "Value"});
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const SummaryRow& s = rows[static_cast<size_t>(r)];
        int c = 0;
        for (const std::string& v : {s.metric, s.metricClass, s.option, s.rate, s.statistic, s.value})
            table->setItem(r, c++, new QTableWidgetItem(QString::fromStdString(v)));
    }
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(22);
    table->resizeColumnsToContents();
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    int width = 4;
    for (int c = 0; c < table->columnCount(); ++c) width += table->columnWidth(c);
    table->setFixedSize(width, table->horizontalHeader()->sizeHint().height() + 22 * table->rowCount() + 4);
    layout->addWidget(table);
    page.adjustSize();
    grabTo(page, name);
}

// The window with the message the run ends with as the window's own dialogs
// show it: a message box with the window's caption over the window's middle.
void grabWithMessage(TForm1& window, const QString& text, const char* name) {
    QPixmap shot = window.grab();
    QMessageBox box(QMessageBox::Information, window.windowTitle(), text, QMessageBox::Ok, &window);
    box.adjustSize();
    const QPixmap message = box.grab();
    const int bar = 24;
    const int width = std::max(message.width(), 160);
    const QRect frame((shot.width() - width) / 2, (shot.height() - message.height() - bar) / 2, width,
                      message.height() + bar);
    QPainter p(&shot);
    p.fillRect(frame, box.palette().window());
    p.fillRect(QRect(frame.topLeft(), QSize(frame.width(), bar)), QColor(60, 90, 150));
    p.setPen(Qt::white);
    p.drawText(QRect(frame.topLeft() + QPoint(8, 0), QSize(frame.width() - 8, bar)), Qt::AlignVCenter,
               window.windowTitle());
    p.drawPixmap(frame.left() + (width - message.width()) / 2, frame.top() + bar, message);
    p.setPen(QPen(Qt::darkGray, 1));
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.end();
    EXPECT_TRUE(shot.save(QString::fromStdString(artifactFolder() + name), "PNG")) << name;
}

TEST_F(DemoWindowRun, TheDefaultRunPricesTheWholeDemoSet) {
    window->show();
    activateWithDefaults();
    grabTo(*window, "demo_before_run.png");

    // What the window shows while the run goes: looked at inside a progress
    // call in the middle of the sample.
    struct During {
        bool seen = false;
        bool runEnabled = true, stopEnabled = false, running = false, cursor = true;
        QString stat;
    } during;
    std::vector<std::string> progress;
    window->OnProgressHook = [&](const std::string& m) {
        progress.push_back(m);
        if (m != "samp:0, v:1, on:31, tot:") return;
        during.seen = true;
        during.runEnabled = window->btnRunModel->isEnabled();
        during.stopEnabled = window->btnStopModel->isEnabled();
        during.running = window->ModelRunning;
        during.cursor = QApplication::overrideCursor() != nullptr;
        during.stat = window->lbStat->text();
        grabTo(*window, "demo_during_run.png");
    };
    // The defaults as shown, answered Yes and named in the user folder.
    runAs(user("DemoDefault.kvc"));

    const std::string told = allTold();
    EXPECT_TRUE(window->LastOutcome.Succeeded()) << told;
    EXPECT_EQ(window->LastOutcome.Failures, 0) << told;
    ASSERT_EQ(dialogs.told.size(), 1u) << told;
    EXPECT_EQ(dialogs.told.back(), "done");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window->btnRunModel->isEnabled());
    EXPECT_FALSE(window->btnStopModel->isEnabled());
    EXPECT_FALSE(window->ModelRunning);
    grabTo(*window, "demo_after_run.png");
    grabWithMessage(*window, QString::fromStdString(dialogs.told.back()), "demo_after_run_done.png");

    ASSERT_TRUE(during.seen);
    EXPECT_FALSE(during.runEnabled);
    EXPECT_TRUE(during.stopEnabled);
    EXPECT_TRUE(during.running);
    EXPECT_FALSE(during.cursor);
    EXPECT_EQ(during.stat, "samp:0, v:1, on:31, tot:");

    // A full run walks the option sample: every record with a source is
    // priced in file order (the one without a source is not run), and after
    // the last member of a proxy group its cheapest member once more. Each
    // of these is counted, and progress comes at counts 1, 11, 21, ...
    std::vector<std::set<std::string>> expected;
    std::set<std::string> group, veryLarge;
    for (const SampleSystem& s : systemsOf(std::string(QUOR_SOURCE_DIR) + "/data/VeskNoRep.csv")) {
        if (s.population > 1000000) veryLarge.insert(s.id);
        if (!s.runs) continue;
        expected.push_back({s.id});
        if (s.proxies == 0) continue;
        group.insert(s.id);
        if (group.size() == static_cast<size_t>(s.proxies)) {
            expected.push_back(group);
            group.clear();
        }
    }
    ASSERT_EQ(veryLarge.size(), 3u);
    ASSERT_EQ(pricedIds.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(expected[i].count(pricedIds[i])) << i << ": " << pricedIds[i] << " is not " << *expected[i].begin();
    for (const std::string& id : veryLarge) EXPECT_EQ(std::count(pricedIds.begin(), pricedIds.end(), id), 1) << id;
    ASSERT_EQ(progress.size(), (expected.size() + 9) / 10);
    for (size_t i = 0; i < progress.size(); ++i)
        EXPECT_EQ(progress[i], "samp:0, v:1, on:" + std::to_string(10 * i + 1) + ", tot:");
    EXPECT_EQ(window->lbStat->text().toStdString(), progress.back());

    // The run's files beside its configuration in the user folder, and the
    // user folder's own files of the run.
    for (const char* f : {"DemoDefault.kvc", "DemoDefault.kvo", "DemoDefault.kvomn", "DemoDefault.log",
                          "DemoDefault.tab", "DemoDefault_icr.tab", "DemoDefault_umra.tab",
                          "DemoDefault_S_LeadConcentrations.csv", "DemoDefault_B_LeadConcentrations.csv",
                          "DemoDefault_StateCosts.tab"})
        EXPECT_TRUE(fs::exists(user(f))) << f;
    // A full run keeps no bin counts.
    EXPECT_FALSE(fs::exists(user("DemoDefault_BinCounts.tab")));
    // The run log holds no failure, and neither workbook had a step error
    // (the baseline's list of them is empty).
    const auto log = linesOf(user("DemoDefault.log"));
    for (const std::string& line : log) EXPECT_EQ(line.find("Error: "), std::string::npos) << line;
    const auto baseErrors = std::find(log.begin(), log.end(), "Baseline Costing Step Errors:");
    ASSERT_NE(baseErrors, log.end());
    ASSERT_NE(baseErrors + 1, log.end());
    EXPECT_EQ(baseErrors[1], "Scenario Costing Step Errors:");

    // The summaries: the window's mean layout, every statistic of the
    // defaults' quantile points, the run's option and rate on every row.
    const auto tab = linesOf(user("DemoDefault.tab"));
    ASSERT_GT(tab.size(), 1u);
    EXPECT_EQ(tab[0], "Category\tMetric\tMetric Class\tOption\tDiscount Rate\tStatistic\tMean");
    std::set<std::string> statistics;
    std::set<std::string> categories;
    for (size_t i = 1; i < tab.size(); ++i) {
        const auto f = splitOn(tab[i], '\t');
        ASSERT_EQ(f.size(), 7u) << tab[i];
        categories.insert(f[0]);
        statistics.insert(f[5]);
        double v = 0;
        std::istringstream num(f[6]);
        num >> v;
        EXPECT_TRUE(num.eof() && !num.fail() && std::isfinite(v)) << tab[i];
    }
    EXPECT_EQ(statistics, (std::set<std::string>{"P10", "P25", "P51", "P75", "P90", "Mean", "Sum"}));
    EXPECT_TRUE(categories.count("  0) All"));
    // The option's total rule cost and its benefits were collected: over
    // all systems their means are not zero.
    std::map<std::string, double> means;
    for (const SummaryRow& r : summaryRows(user("DemoDefault.tab"), "  0) All"))
        if (r.statistic == "Mean" && r.option == "Vesk5L" && r.rate == "0.03") means[r.metric] = std::stod(r.value);
    ASSERT_TRUE(means.count("_Total Rule Cost")) << "no total rule cost under Vesk5L at 0.03";
    EXPECT_NE(means["_Total Rule Cost"], 0.0);
    ASSERT_TRUE(means.count("Total Annual Benefits"));
    EXPECT_NE(means["Total Annual Benefits"], 0.0);

    grabSummary(user("DemoDefault.tab"),
                {"PWS Count", "_Total Rule Cost", "_Total PWS Cost", "_Total State Cost", "Total PWS LSLR",
                 "Total CCT", "Total PWS Sampling", "Total Annual Benefits", "IQ Point Annual", "LBW Annual",
                 "Annual Net Benefits", "Benefit Cost Ratio"},
                QStringLiteral("DemoDefault.tab, category \"  0) All\": headline metrics (read from the file)"),
                "demo_run_summary.png");
    // The run's files themselves beside the screenshots (less the yearly
    // series, which are large).
    const fs::path keep = fs::path(artifactFolder()) / "demo_run";
    fs::remove_all(keep);
    fs::create_directories(keep);
    for (const char* f :
         {"DemoDefault.kvc", "DemoDefault.log", "DemoDefault.tab", "DemoDefault_icr.tab", "DemoDefault_StateCosts.tab"})
        fs::copy_file(user(f), keep / f);
}

// Another run of the whole set: option "Vesk", no random draws, the lead
// bins written, the run named outside the user folder.
TEST_F(DemoWindowRun, TheDefaultsRunWithTheModelsCostEngine) {
    activateWithDefaults();
    window->cmbOptions->setCurrentText("Vesk");
    window->CheckBox1->setChecked(true);
    window->chkLeadBins->setChecked(true);
    runAs(runs("Demo.kvc"));
    const std::string told = allTold();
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
    for (const char* id : {"PA1538406_1", "CO0175390_1", "CA3784152_1"})
        EXPECT_EQ(std::count(pricedIds.begin(), pricedIds.end(), id), 1) << id;
    EXPECT_TRUE(window->btnRunModel->isEnabled());
    EXPECT_FALSE(window->btnStopModel->isEnabled());
}

}  // namespace
}  // namespace quor::test
