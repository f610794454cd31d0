// "Run Model" from its questions to the files of a run, "Stop Model", the
// bad-input paths, and the screenshots of the window idle, loaded, running
// and done.
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "compiled/quor_pre_compile.h"
#include "platform/ini.h"
#include "platform/random.h"
#include "window_test_util.h"

namespace quor::test {
namespace {

TEST_F(WindowTest, RunAnsweredNoStartsNothing) {
    activateWithDefaults();
    dialogs.answers = {false};
    window->btnRunModelClick();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0], "Run with current settings?");
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_EQ(priced, 0);
}

TEST_F(WindowTest, CancelledRunFileLeavesTheConfiguration) {
    activateWithDefaults();
    window->edtSmallProxyPop->setText("999");
    dialogs.answers = {true};
    dialogs.files = {std::nullopt};
    window->btnRunModelClick();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const TFileRequest& r = dialogs.requests[0];
    EXPECT_TRUE(r.Title.isEmpty());
    EXPECT_EQ(r.Filter, "KV Config (*.kvc)");
    EXPECT_EQ(r.Folder.toStdString(), UserFolder);
    EXPECT_TRUE(r.AcceptNew);
    // "Run Name" presets nothing.
    EXPECT_TRUE(r.PresetName.isEmpty());
    EXPECT_EQ(window->Config().SmallProxyPop, 3300);
    EXPECT_EQ(window->edtRunName->text(), "Run Name");
    EXPECT_TRUE(fs::is_empty(dir.path / "user"));
    EXPECT_TRUE(window->btnRunModel->isEnabled());
}

TEST_F(WindowTest, RunFilePresetIsTheRunName) {
    activateWithDefaults();
    window->edtRunName->setText("Spring");
    dialogs.answers = {true};
    window->btnRunModelClick();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].PresetName, "Spring");
}

TEST_F(WindowTest, ARunFromTheWindow) {
    activateWithDefaults();
    grabTo(*window, "idle_defaults.png");
    useFixturePair();
    window->cmbOptions->setCurrentText("Vesk");
    window->edtPWS90_BP1->setText("8");
    window->edIQDR->setText("2");
    window->mmDescription->setPlainText("first line\nsecond line");
    window->rb7Pct->setChecked(true);
    window->rbCWS->setChecked(true);
    window->cbBenAll->setChecked(true);
    window->cmbCCTCostEq->setCurrentText("Low");

    struct During {
        bool seen = false;
        bool runEnabled = true, stopEnabled = false;
        QString stat;
        bool cursor = true;
        bool initCursor = false;
    } during;
    std::vector<std::string> progress;
    window->OnProgressHook = [&](const std::string& m) { progress.push_back(m); };
    // Armed while the run is set up; the first chance it has to fire is the
    // event processing inside the first progress call.
    onEngine = [&] {
        // The engine is made while the run is set up, under the hourglass.
        during.initCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        QTimer::singleShot(0, window.get(), [&] {
            during.seen = true;
            during.runEnabled = window->btnRunModel->isEnabled();
            during.stopEnabled = window->btnStopModel->isEnabled();
            during.stat = window->lbStat->text();
            during.cursor = QApplication::overrideCursor() != nullptr;
            grabTo(*window, "during_run.png");
        });
    };
    runAs(runs("Spring.kvc"));

    ASSERT_TRUE(during.seen);
    EXPECT_TRUE(during.initCursor);
    EXPECT_FALSE(during.runEnabled);
    EXPECT_TRUE(during.stopEnabled);
    EXPECT_EQ(during.stat, "samp:0, v:1, on:1, tot:");
    EXPECT_FALSE(during.cursor);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0], "samp:0, v:1, on:1, tot:");
    EXPECT_GT(priced, 0);

    // Afterwards: buttons back, "done" shown, no hourglass, the run named.
    EXPECT_TRUE(window->btnRunModel->isEnabled());
    EXPECT_FALSE(window->btnStopModel->isEnabled());
    EXPECT_FALSE(window->ModelRunning);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_FALSE(dialogs.told.empty());
    EXPECT_EQ(dialogs.told.back(), "done");
    EXPECT_EQ(window->edtRunName->text(), "Spring");
    EXPECT_EQ(window->RunName, "Spring");
    EXPECT_EQ(window->CurRunOutput, runs("Spring.kvo"));
    EXPECT_TRUE(window->LastOutcome.Succeeded());
    grabTo(*window, "after_run.png");

    // The saved configuration carries the changed controls.
    IniFile kvc(runs("Spring.kvc"));
    EXPECT_EQ(kvc.readString("General", "RunName", ""), "Spring");
    EXPECT_EQ(kvc.readString("General", "OptionName", ""), "Vesk");
    EXPECT_EQ(kvc.readString("General", "RunDescription", ""), "first line second line");
    EXPECT_EQ(kvc.readString("General", "BasePWSDataFile", ""), kRunFixtures + "base.csv");
    EXPECT_EQ(kvc.readInteger("General", "PWS90PctBp1", 0), 8);
    EXPECT_EQ(kvc.readInteger("General", "IQDRSens", 0), 2);
    EXPECT_EQ(kvc.readString("General", "RunSysType", ""), "CWS");
    EXPECT_EQ(kvc.readString("General", "CCTCostEquationLevel", ""), "Low");
    EXPECT_TRUE(kvc.readBool("General", "BenefitsAll", false));
    EXPECT_TRUE(kvc.readBool("General", "UseCompiledCost", false));
    EXPECT_TRUE(UseCompiledCostFlag);
    TQuorConfig saved;
    saved.Load(runs("Spring.kvc"));
    EXPECT_DOUBLE_EQ(saved.DiscountRate, 0.07);

    // The run's files beside its configuration; the per-run files of the
    // user folder there.
    for (const char* f : {"Spring.kvc", "Spring.kvo", "Spring.kvomn", "Spring.log", "Spring.tab", "Spring_icr.tab",
                          "Spring_umra.tab", "Spring_S_LeadConcentrations.csv", "Spring_B_LeadConcentrations.csv"})
        EXPECT_TRUE(fs::exists(runs(f))) << f;
    EXPECT_FALSE(fs::exists(dir.path / "runs" / "Spring_Micro"));
    EXPECT_FALSE(fs::exists(user("Spring.kvc")));
    bool debugInUser = false;
    for (const auto& e : fs::directory_iterator(dir.path / "user"))
        debugInUser = debugInUser || e.path().filename().string().find("BenDebug") != std::string::npos;
    EXPECT_TRUE(debugInUser);
}

TEST_F(WindowTest, TheFilesOfARunLandInTheRunFolderAndTheUserFolder) {
    activateWithDefaults();
    useFixturePair();
    window->cmbOptions->setCurrentText("Vesk");
    // A single-side run keeps bin counts; by-year benefits and the micro
    // output asked for.
    window->rbBaselineOnly->setChecked(true);
    window->cbBenByYear->setChecked(true);
    window->CheckBox3->setChecked(true);
    runAs(runs("Files.kvc"));
    EXPECT_TRUE(window->LastOutcome.Succeeded());
    for (const char* f : {"Files.kvc", "Files.kvo", "Files.kvomn", "Files.log", "Files.tab", "Files_icr.tab",
                          "Files_umra.tab", "Files_S_LeadConcentrations.csv", "Files_B_LeadConcentrations.csv"})
        EXPECT_TRUE(fs::exists(runs(f))) << f;
    EXPECT_TRUE(fs::is_directory(dir.path / "runs" / "Files_Micro"));
    EXPECT_TRUE(fs::exists(user("Files_BinCounts.tab")));
    EXPECT_TRUE(fs::exists(user("Files_Baseline_BenByYear.csv")));
    // Nothing of the run's own lands in the user folder, nothing of the
    // user folder's beside the run.
    for (const auto& e : fs::directory_iterator(dir.path / "user")) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "Files_BinCounts.tab" || name.find("BenByYear") != std::string::npos ||
                    name.find("BenDebug") != std::string::npos)
            << name;
    }
    for (const auto& e : fs::directory_iterator(dir.path / "runs")) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name.find("BinCounts") == std::string::npos && name.find("BenByYear") == std::string::npos &&
                    name.find("BenDebug") == std::string::npos)
            << name;
    }
}

TEST_F(WindowTest, StopModelEndsTheRunAtTheNextProgressCall) {
    activateWithDefaults();
    useFixturePair();
    window->cmbOptions->setCurrentText("Vesk");
    window->rbBaselineOnly->setChecked(true);
    std::vector<std::string> progress;
    window->OnProgressHook = [&](const std::string& m) { progress.push_back(m); };
    onEngine = [&] {
        QTimer::singleShot(0, window.get(), [&] { QTest::mouseClick(window->btnStopModel, Qt::LeftButton); });
    };
    runAs(runs("Stopped.kvc"));
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[1], "samp:0, v:1, on:11, tot:");
    EXPECT_EQ(priced, 10);
    EXPECT_TRUE(window->LastOutcome.Stopped);
    for (const char* f : {"Stopped.kvo", "Stopped.kvomn", "Stopped.log", "Stopped.tab"})
        EXPECT_TRUE(fs::exists(runs(f))) << f;
    EXPECT_EQ(dialogs.told.back(), "done");

    // The next run is not stopped by the first one's request.
    progress.clear();
    onEngine = {};
    priced = 0;
    runAs(runs("Again.kvc"));
    EXPECT_FALSE(window->LastOutcome.Stopped);
    // The fixture's 18 counted systems: progress at 1 and 11, every one priced.
    EXPECT_EQ(progress.size(), 2u);
    EXPECT_GT(priced, 11);
}

// "Stop Model" pressed while the run is set up (its inputs read) ends it at
// its first progress call, before its first system: it has collected
// nothing, so the files of an earlier run of the name stay byte for byte,
// the stop follows the earlier log, and the window says that no output was
// written instead of "done".
TEST_F(WindowTest, StopModelWhileTheRunIsSetUpKeepsTheEarlierFilesAndSaysSo) {
    activateWithDefaults();
    useFixturePair();
    window->cmbOptions->setCurrentText("Vesk");
    const char* const outputs[] = {"Early.kvo",      "Early.kvomn",     "Early.tab",
                                   "Early_icr.tab",  "Early_umra.tab",  "Early_S_LeadConcentrations.csv",
                                   "Early_B_LeadConcentrations.csv"};
    const std::string earlierLog = "12-01-26 09:00:00  Run time (minutes):0.5\r\n";
    for (const char* f : outputs) std::ofstream(runs(f), std::ios::binary) << "earlier " << f;
    std::ofstream(runs("Early.log"), std::ios::binary) << earlierLog;
    std::vector<std::string> progress;
    window->OnProgressHook = [&](const std::string& m) { progress.push_back(m); };
    // The engine is made while the inputs are read.
    onEngine = [&] { QTest::mouseClick(window->btnStopModel, Qt::LeftButton); };
    runAs(runs("Early.kvc"));

    EXPECT_EQ(progress.size(), 1u);
    EXPECT_EQ(priced, 0);
    EXPECT_TRUE(window->LastOutcome.Initialized);
    EXPECT_TRUE(window->LastOutcome.Stopped);
    EXPECT_FALSE(window->LastOutcome.Started);
    EXPECT_EQ(window->LastOutcome.Failures, 0);
    const std::string said = "Stopped before the first system: no output was written";
    ASSERT_EQ(dialogs.told.size(), 1u);
    EXPECT_EQ(dialogs.told[0], said);
    EXPECT_EQ(window->lbStat->text().toStdString(), said);
    EXPECT_TRUE(window->btnRunModel->isEnabled());
    EXPECT_FALSE(window->btnStopModel->isEnabled());
    EXPECT_FALSE(window->ModelRunning);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (const char* f : outputs) EXPECT_EQ(fileBytes(runs(f)), std::string("earlier ") + f) << f;
    const std::string log = fileBytes(runs("Early.log"));
    ASSERT_EQ(log.substr(0, earlierLog.size()), earlierLog) << log;
    EXPECT_NE(log.find("The run was stopped on request before its first system", earlierLog.size()), std::string::npos)
        << log;
    for (const auto& e : fs::directory_iterator(dir.path / "runs"))
        EXPECT_EQ(e.path().filename().string().find(".~tmp"), std::string::npos) << e.path();

    // The next run is not stopped by the first one's request, and replaces
    // the earlier files.
    onEngine = {};
    runAs(runs("Early.kvc"));
    EXPECT_TRUE(window->LastOutcome.Succeeded());
    EXPECT_GT(priced, 11);
    EXPECT_EQ(dialogs.told.back(), "done");
    for (const char* f : outputs) EXPECT_NE(fileBytes(runs(f)), std::string("earlier ") + f) << f;
}

// A run that fails in its loop shows the failure's two boxes and then
// "done". Failing among the members of the proxy group the fixture's option
// sample opens with, it has collected nothing: the earlier run's files stay
// byte for byte and the failure follows the earlier log. Failing once the
// group's chosen member is collected, it writes what it collected.
TEST_F(WindowTest, AFailureInTheRunShowsItsTwoBoxesThenDone) {
    struct Case {
        const char* what;
        int throwAt;  // the pricing that fails
        bool written;
    };
    const Case cases[] = {{"with the first proxy member priced", 1, false},
                          {"once the group's chosen member is collected", 3, true}};
    activateWithDefaults();
    useFixturePair();
    window->cmbOptions->setCurrentText("Vesk");
    const char* const outputs[] = {"Failed.kvo", "Failed.kvomn", "Failed.tab", "Failed_icr.tab", "Failed_umra.tab"};
    const std::string earlierLog = "12-01-26 09:00:00  Run time (minutes):0.5\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : outputs) std::ofstream(runs(f), std::ios::binary) << "earlier " << f;
        std::ofstream(runs("Failed.log"), std::ios::binary) << earlierLog;
        onEngine = [&] { engine->throwAt = c.throwAt; };
        priced = 0;
        dialogs.told.clear();
        runAs(runs("Failed.kvc"));

        EXPECT_EQ(priced, c.throwAt);
        EXPECT_FALSE(window->LastOutcome.Stopped);
        EXPECT_EQ(window->LastOutcome.Started, c.written);
        EXPECT_EQ(window->LastOutcome.Failures, 1);
        EXPECT_EQ(dialogs.told, (std::vector<std::string>{"Exception class name = std::runtime_error",
                                                          "Exception message = pricing failed", "done"}));
        EXPECT_TRUE(window->btnRunModel->isEnabled());
        EXPECT_FALSE(window->btnStopModel->isEnabled());
        EXPECT_FALSE(window->ModelRunning);
        for (const char* f : outputs) EXPECT_EQ(fileBytes(runs(f)) == std::string("earlier ") + f, !c.written) << f;
        const std::string log = fileBytes(runs("Failed.log"));
        EXPECT_EQ(log.rfind(earlierLog, 0) == 0, !c.written) << log;
        EXPECT_NE(log.find("Error: std::runtime_error: pricing failed"), std::string::npos) << log;
    }
}

TEST_F(WindowTest, ABadNumericEditStopsTheRunBeforeItStarts) {
    activateWithDefaults();
    useFixturePair();
    window->cmbOptions->setCurrentText("Vesk");
    window->mmDescription->setPlainText("copied before");
    window->edChildBL->setText("1.5");
    runAs(runs("Bad.kvc"));
    ASSERT_EQ(dialogs.told.size(), 1u);
    EXPECT_NE(dialogs.told[0].find("Child BL Sens (0 for normal)"), std::string::npos) << dialogs.told[0];
    EXPECT_NE(dialogs.told[0].find("1.5"), std::string::npos) << dialogs.told[0];
    EXPECT_EQ(dialogs.toldKinds[0], MessageKind::Error);
    EXPECT_EQ(priced, 0);
    EXPECT_FALSE(fs::exists(runs("Bad.kvc")));
    // Fields copied before the bad one stay copied.
    EXPECT_EQ(window->Config().RunDescription, "copied before");
    EXPECT_EQ(window->Config().ChildBLSens, 0);
    EXPECT_TRUE(window->btnRunModel->isEnabled());
    EXPECT_FALSE(window->btnStopModel->isEnabled());
    EXPECT_FALSE(window->ModelRunning);
}

TEST_F(WindowTest, AMissingSampleFileIsShownAndTheWindowStaysAsBefore) {
    activateWithDefaults();
    window->cmbOptions->setCurrentText("Vesk");
    window->edtBaselineNereonSample->setText(QString::fromStdString(dir.file("absent.csv")));
    window->edtOptionNereonSample->setText(QString::fromStdString(kRunFixtures + "scen.csv"));
    runAs(runs("Missing.kvc"));
    bool named = false;
    for (const std::string& t : dialogs.told) named = named || t.find("absent.csv") != std::string::npos;
    EXPECT_TRUE(named);
    for (const std::string& t : dialogs.told) EXPECT_NE(t, "done");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window->btnRunModel->isEnabled());
    EXPECT_FALSE(window->btnStopModel->isEnabled());
    EXPECT_FALSE(window->ModelRunning);
    EXPECT_FALSE(window->LastOutcome.Initialized);
    EXPECT_EQ(priced, 0);
}

// Closed while the run is set up, the stop request reaches the run within
// its first progress call, before its first system. Closed once the first
// system is priced, a member of the proxy group the fixture's option sample
// opens with, the run stops before it collects the group's chosen member.
// Either way nothing was collected, so only its log is written, and the
// window goes once the run is over.
TEST_F(WindowTest, ClosingDuringARunStopsItAndClosesAfterwards) {
    struct Case {
        const char* run;
        int closeAtPriced;  // 0: once the engine is made, while the inputs are read
    };
    activateWithDefaults();
    useFixturePair();
    window->cmbOptions->setCurrentText("Vesk");
    for (const Case c : {Case{"Closed", 0}, Case{"ClosedPriced", 1}}) {
        SCOPED_TRACE(c.run);
        const std::string name = c.run;
        priced = 0;
        window->show();
        std::vector<std::string> progress;
        window->OnProgressHook = [&](const std::string& m) { progress.push_back(m); };
        onEngine = [&] {
            if (c.closeAtPriced == 0) {
                QTimer::singleShot(0, window.get(), [&] { window->close(); });
                return;
            }
            engine->onPrice = [&] {
                if (++priced == c.closeAtPriced) window->close();
            };
        };
        runAs(runs(name + ".kvc"));
        EXPECT_EQ(progress.size(), 1u);
        EXPECT_EQ(priced, c.closeAtPriced);
        EXPECT_TRUE(window->LastOutcome.Stopped);
        EXPECT_FALSE(window->LastOutcome.Started);
        for (const char* ext : {".kvo", ".kvomn", ".tab", "_S_LeadConcentrations.csv"})
            EXPECT_FALSE(fs::exists(runs(name + ext))) << ext;
        EXPECT_NE(fileBytes(runs(name + ".log")).find("stopped on request before its first system"),
                  std::string::npos);
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(WindowTest, PreCompileDuringARunClosesTheWindowAfterTheRun) {
    activateWithDefaults();
    useFixturePair();
    window->cmbOptions->setCurrentText("Vesk");
    window->show();
    const fs::path src = dir.path / "src";
    fs::create_directories(src);
    fs::copy_file(fs::path(QUOR_SOURCE_DIR) / "compiled" / "evaluators" / TQuorPreCompile::kTemplateFileName,
                  src / TQuorPreCompile::kTemplateFileName);
    window->Edit1->setText(QString::fromStdString(src.string() + "/"));
    const std::string data = std::string(QUOR_SOURCE_DIR) + "/data/";
    std::vector<std::string> progress;
    window->OnProgressHook = [&](const std::string& m) { progress.push_back(m); };
    onEngine = [&] {
        QTimer::singleShot(0, window.get(), [&] {
            dialogs.files = {data + "Baseline_costing_inputs.xlsx", data + "CWS_Brevik_costing_inputs.xlsx"};
            QTest::mouseClick(window->Button2, Qt::LeftButton);
        });
    };
    runAs(runs("Pre.kvc"));
    EXPECT_TRUE(fs::exists(src / TQuorPreCompile::kUnitFileName));
    EXPECT_EQ(progress.size(), 1u);
    EXPECT_TRUE(window->LastOutcome.Stopped);
    // Stopped before its first system: its log alone.
    EXPECT_FALSE(fs::exists(runs("Pre.tab")));
    EXPECT_TRUE(fs::exists(runs("Pre.log")));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->ModelRunning);
}

TEST_F(WindowTest, NoRandomAndAMeanOfMeansRun) {
    activateWithDefaults();
    useFixturePair();
    window->cmbOptions->setCurrentText("Vesk");
    setGlobalRandSeed(77);
    window->show();
    window->CheckBox1->click();
    // Checking "No Random" seeds the generator at once.
    EXPECT_EQ(globalRandSeed(), 1u);
    window->rbMeanRun->click();
    window->CheckBox4->setChecked(false);
    window->edtIterations->setText("not read");
    runAs(runs("Mean.kvc"));
    EXPECT_TRUE(FixedDraws);
    EXPECT_FALSE(UseCompiledCostFlag);
    TQuorConfig saved;
    saved.Load(runs("Mean.kvc"));
    EXPECT_TRUE(saved.MeanUncertLevel);
    EXPECT_FALSE(saved.VariabilityRun);
    EXPECT_EQ(saved.NumberOfVLoops, 1);
    EXPECT_FALSE(saved.UseCompiledCost);
    EXPECT_EQ(dialogs.told.back(), "done");
}

// Every corrosion-control lookup of a run would fail on a level the
// configuration's equations workbook does not hold, naming no level: such a
// run is refused before anything is written, naming the levels there are.
TEST_F(WindowTest, ACostEquationLevelTheWorkbookDoesNotHoldStopsTheRunBeforeItStarts) {
    const std::string book = std::string(QUOR_FIXTURES_DIR) + "/costing/equations.xlsx";  // "Mid", then "High"
    auto refusal = [&](const std::string& level) {
        return "CCT Cost Equations (\"CCTCostEquationLevel\") is \"" + level +
               "\", a level the corrosion-control cost-equation workbook \"" + book +
               "\" does not hold; its levels are \"Mid\", \"High\"";
    };
    activateWithDefaults();
    useFixturePair();
    window->cmbOptions->setCurrentText("Vesk");
    window->Config().CCTCostEquations = book;
    struct Case {
        const char* level;
        bool runs;
    };
    for (const Case& c : {Case{"Low", false}, Case{"mid", false}, Case{"High", true}}) {
        SCOPED_TRACE(c.level);
        dialogs.told.clear();
        dialogs.toldKinds.clear();
        priced = 0;
        window->cmbCCTCostEq->setCurrentText(c.level);
        const std::string name = std::string("Level") + c.level;
        runAs(runs(name + ".kvc"));
        EXPECT_TRUE(window->btnRunModel->isEnabled());
        EXPECT_FALSE(window->btnStopModel->isEnabled());
        EXPECT_FALSE(window->ModelRunning);
        if (c.runs) {
            EXPECT_TRUE(window->LastOutcome.Succeeded());
            EXPECT_EQ(dialogs.told.back(), "done");
            continue;
        }
        ASSERT_EQ(dialogs.told.size(), 1u);
        EXPECT_EQ(dialogs.told[0], refusal(c.level));
        EXPECT_EQ(dialogs.toldKinds[0], MessageKind::Error);
        EXPECT_EQ(priced, 0);
        EXPECT_TRUE(fs::is_empty(dir.path / "runs"));
    }

    // A saved configuration with a level the list does not offer leaves the
    // list blank: the run would use no level at all.
    TQuorConfig saved;
    saved.OptionName = "Vesk";
    saved.CCTCostEquationLevel = "Medium";
    saved.CCTCostEquations = book;
    saved.BasePWSDataFile = kRunFixtures + "base.csv";
    saved.ScenPWSDataFile = kRunFixtures + "scen.csv";
    saved.Save(user("Medium.kvc"));
    const TCostEngineFactory factory = window->CostEngineFactory;
    window = std::make_unique<TForm1>();
    window->setDialogs(&dialogs);
    window->CostEngineFactory = factory;
    dialogs.answers = {true};
    dialogs.files = {user("Medium.kvc")};
    window->FormActivate();
    EXPECT_EQ(window->cmbCCTCostEq->currentText(), "");
    dialogs.told.clear();
    runAs(runs("Blank.kvc"));
    ASSERT_EQ(dialogs.told.size(), 1u);
    EXPECT_EQ(dialogs.told[0], refusal(""));
    EXPECT_FALSE(fs::exists(runs("Blank.kvc")));
}

// Disabling the focused "Run Model" for the run would pass the focus down
// the tab chain, into the source-folder box with its text selected, where
// one keystroke wipes it. After a run the focus is back where it was.
TEST_F(WindowTest, AfterARunTheFocusIsWhereItWasBefore) {
    activateWithDefaults();
    useFixturePair();
    window->cmbOptions->setCurrentText("Vesk");
    window->rbBaselineOnly->setChecked(true);
    window->show();
    window->activateWindow();
    // Returns as soon as the window is active; the limit (Qt's own is five
    // seconds) only keeps a window that never becomes active from hanging
    // the test, and a busy machine must not trip it.
    constexpr int kActivationLimitMs = 5 * 60 * 1000;
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), kActivationLimitMs));
    const QString sourceFolder = window->Edit1->text();
    struct Case {
        const char* what;
        QWidget* before;
        bool clickStop;  // "Stop Model" clicked during the run, which focuses it
        QWidget* after;
    };
    const Case cases[] = {
        {"Run Model", window->btnRunModel, false, window->btnRunModel},
        {"Run Model, then Stop Model", window->btnRunModel, true, window->btnRunModel},
        {"a numeric edit", window->edtSmallProxyPop, false, window->edtSmallProxyPop},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), c.before);
        QWidget* during = nullptr;
        bool seen = false;
        onEngine = [&] {
            QTimer::singleShot(0, window.get(), [&] {
                seen = true;
                during = QApplication::focusWidget();
                if (c.clickStop) QTest::mouseClick(window->btnStopModel, Qt::LeftButton);
            });
        };
        runAs(runs("Focus" + std::to_string(++n) + ".kvc"));
        ASSERT_TRUE(seen);
        EXPECT_EQ(window->LastOutcome.Stopped, c.clickStop);
        EXPECT_EQ(dialogs.told.back(), "done");
        EXPECT_EQ(QApplication::focusWidget(), c.after)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        EXPECT_NE(during, window->Edit1);
        EXPECT_FALSE(window->Edit1->hasSelectedText());
        // A key pressed now goes where the focus is, not into the folder box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        EXPECT_EQ(window->Edit1->text().toStdString(), sourceFolder.toStdString());
    }
}

TEST_F(WindowTest, ScreenshotOfALoadedConfiguration) {
    window->show();
    dialogs.answers = {true};
    dialogs.files = {kFixtures + "saved.kvc"};
    window->FormActivate();
    grabTo(*window, "loaded_configuration.png");
    // The window fits a 1366 x 768 screen at its own size and its layout's.
    EXPECT_LE(window->width(), 1366);
    EXPECT_LE(window->height(), 740);
    EXPECT_LE(window->minimumSizeHint().width(), 1366);
    EXPECT_LE(window->minimumSizeHint().height(), 740);
}

}  // namespace
}  // namespace quor::test
