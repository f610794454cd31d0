#pragma once
// The model window under QTest on the offscreen platform: a program folder
// with the reference workbooks a run opens, scripted dialogs, and a cost
// engine that prices nothing (the run driver tests' recording engine), so a
// run walks the sample without costing it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "apps/velmarch/main_window.h"
#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "common/random_giver.h"
#include "costing/costing_steps.h"
#include "costing/state_school_samp_data.h"
#include "model/recording_engine.h"
#include "model/run_driver.h"
#include "platform/component.h"
#include "platform/logger.h"
#include "scripted_dialogs.h"
#include "test_util.h"

namespace quor::test {

namespace fs = std::filesystem;

inline QApplication& application() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_velmarch_window";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics may already be gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline const std::string kFixtures = std::string(QUOR_FIXTURES_DIR) + "/velmarch_window/";
inline const std::string kRunFixtures = std::string(QUOR_FIXTURES_DIR) + "/rundriver/";

using quor::testutil::fileBytes;

// Where the screenshots are kept for the team to look at.
inline std::string artifactFolder() {
    const fs::path dir = fs::path(QUOR_BUILD_DIR) / "artifacts" / "velmarch_window";
    fs::create_directories(dir);
    return dir.string() + "/";
}

// A screenshot of the widget as it is drawn now, kept under `name`.
inline void grabTo(QWidget& w, const char* name) {
    const QString file = QString::fromStdString(artifactFolder() + name);
    EXPECT_TRUE(w.grab().save(file, "PNG")) << name;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        savedApp = AppFolder;
        SetFolderGlobals(dir.path.string());
        fs::create_directories(dir.path / "data");
        fs::create_directories(dir.path / "user");
        fs::create_directories(dir.path / "runs");
        const fs::path data = fs::path(QUOR_SOURCE_DIR) / "data";
        for (const char* f : {"CWSEntryPointProbs.xls", "NTNCWSEntryPointProbs.xls", "VLSSystemData.xlsx"})
            fs::create_symlink(data / f, dir.path / "data" / f);
        fs::create_symlink(fs::path(QUOR_FIXTURES_DIR) / "costing" / "school_full.xlsx",
                           dir.path / "data" / TStateSchoolSampData::kFileName);
        window = std::make_unique<TForm1>();
        window->setDialogs(&dialogs);
        window->CostEngineFactory = [this](TQuorConfig& c, TMetricList&) -> std::unique_ptr<TRunCostEngine> {
            engine = std::make_unique<RecordingEngine>(c);
            engine->onPrice = [this] { ++priced; };
            if (onEngine) onEngine();
            return std::make_unique<Forwarding>(*engine);
        };
    }
    void TearDown() override {
        window.reset();
        FixedDraws = false;
        UseCompiledCostFlag = false;
        if (savedApp.empty())
            AppFolder = DataFolder = UserFolder = HelpFolder = "";
        else
            SetFolderGlobals(savedApp);
    }

    // The first activation answered No: the defaults shown.
    void activateWithDefaults() {
        dialogs.answers.push_back(false);
        window->FormActivate();
        dialogs.questions.clear();
        dialogs.told.clear();
    }
    // Points the sample edits at the run driver's fixture pair.
    void useFixturePair() {
        window->edtBaselineNereonSample->setText(QString::fromStdString(kRunFixtures + "base.csv"));
        window->edtOptionNereonSample->setText(QString::fromStdString(kRunFixtures + "scen.csv"));
    }
    // "Run Model" answered Yes and named `runFile`.
    void runAs(const std::string& runFile) {
        dialogs.answers.push_back(true);
        dialogs.files.push_back(runFile);
        window->btnRunModelClick();
    }
    std::string runs(const std::string& name) const { return (dir.path / "runs" / name).string(); }
    std::string user(const std::string& name) const { return (dir.path / "user" / name).string(); }

    testutil::TempDir dir;
    std::string savedApp;
    ScriptedDialogs dialogs;
    std::unique_ptr<TForm1> window;
    std::unique_ptr<RecordingEngine> engine;
    int priced = 0;
    std::function<void()> onEngine;
};

}  // namespace quor::test
