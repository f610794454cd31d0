// The window before and at its first activation, and the six pickers.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <fstream>

#include "window_test_util.h"

namespace quor::test {
namespace {

// Collects a combo box's item texts in index order, so they can be compared whole with a
// ControlCase's expected items.
QStringList itemsOf(const QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
}

// What a control shows: kind, text, checked state, items and selection.
struct ControlCase {
    // The object name looked up with findChild.
    const char* name;
    const char* kind;  // edit, memo, radio, check, list (drop-down list), combo, button, label
    const char* text;  // text, caption or selected item
    // Compared only for the radio and check kinds.
    bool checked = false;
    // Compared only for the list and combo kinds; an empty list means the control must have no
    // items.
    QStringList items = {};
    // Compared for every kind.
    bool enabled = true;
};

// Checks the window as constructed, before FormActivate has run, against one table of expected
// control states.
TEST_F(WindowTest, EveryControlBeforeTheFirstActivation) {
    // The caption and object name of the form itself are checked separately from its child
    // controls.
    EXPECT_EQ(window->windowTitle(), "Corvane Quor");
    EXPECT_EQ(window->objectName(), "TForm1");
    // Entries leave out trailing fields, so the defaults apply: unchecked, no items, enabled.
    // edtIterations and btnStopModel are the only entries that expect a disabled control.
    const std::vector<ControlCase> cases = {
        {"edtRunName", "edit", "edtRunName"},
        {"cmbOptions", "list", "Vesk5L", false, {"Vesk", "Vesk5L"}},
        {"mmDescription", "memo", ""},
        {"edtBaselineNereonSample", "edit", ""},
        {"edtOptionNereonSample", "edit", ""},
        {"edtBaseLogicWorkbook", "edit", ""},
        {"edtOptionLogicWorkbook", "edit", ""},
        {"edtBaselineDatabase", "edit", ""},
        {"edtOptionDatabase", "edit", ""},
        {"rbCWS", "radio", "Community Water Systems"},
        {"rbNTNCWS", "radio", "Non-Transient Non-Community Water Systems"},
        {"rbBoth", "radio", "Both", true},
        {"rb3Pct", "radio", "3%", true},
        {"rb7Pct", "radio", "7%"},
        {"rbMeanRun", "radio", "Mean of Means Run"},
        {"rbVariableRun", "radio", "Variability Run", true},
        {"edtIterations", "edit", "1", false, {}, false},
        {"rbFullRun", "radio", "Full Run", true},
        {"rbBaselineOnly", "radio", "Baseline Only"},
        {"rbOptionOnly", "radio", "Option Only"},
        {"CheckBox1", "check", "No Random"},
        {"chkLeadBins", "check", "Output Lead Bins"},
        {"cbDebug", "check", "DebugOut"},
        {"cbCCTToFull", "check", "CCT Partial to Full "},
        {"edtSmallProxyPop", "edit", "3300"},
        {"edtPWS90_BP1", "edit", "10"},
        {"edtPWS90_BP2", "edit", "15"},
        {"cmbSchoolOption", "combo", "school_3a", false,
         {"school_1a", "school_1b", "school_3a", "school_3b", "school_3c", "school_3d", "school_5a", "school_5b"}},
        {"chkSmallSysFlex", "check", "Small System Flexibility"},
        {"cbNoBLAvg", "check", "No BL Averaging"},
        {"cmbCCTCostEq", "combo", "Mid", false, {"Low", "Mid", "High"}},
        {"edIQVS", "edit", "0"},
        {"edIQDR", "edit", "0"},
        {"edCVDR", "edit", "0"},
        {"edChildBL", "edit", "0"},
        {"edtVolProg", "edit", "0"},
        {"cbBenAll", "check", "Run Adult Benefits"},
        {"cbBenByYear", "check", "Undiscounted Ben By Year"},
        {"CheckBox4", "check", "Use Compiled Cost", true},
        {"CheckBox3", "check", "Micro Output"},
        {"CheckBox2", "check", "CodeSite logging"},
        {"lbStat", "label", "***"},
        {"Label21", "label", ""},
        {"Label22", "label", ""},
        {"btnRunModel", "button", "Run Model"},
        {"btnStopModel", "button", "Stop Model", false, {}, false},
        {"Button1", "button", "Test Parser"},
        {"Button2", "button", "PreCompile"},
        {"btnOpenBaselineSample", "button", "..."},
        {"btnOpenOptionSample", "button", "..."},
        {"btnOpenBaselineLogicWrkbk", "button", "..."},
        {"btnOpenBaselineDatabase", "button", "..."},
        {"btnOpenOptionLogicWrkbk", "button", "..."},
        {"btnOpenOptionDatabase", "button", "..."},
    };
    // SCOPED_TRACE tags every failure with the control's name, because all cases run in one test.
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* w = window->findChild<QWidget*>(c.name);
        // An ASSERT ends the whole test at the first missing control, not just this case.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->isEnabled(), c.enabled);
        // Copied to std::string so the kind can be compared with ==; comparing two const char*
        // would compare pointers.
        const std::string kind = c.kind;
        if (kind == "edit") {
            auto* e = qobject_cast<QLineEdit*>(w);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->text(), c.text);
        } else if (kind == "memo") {
            auto* m = qobject_cast<QPlainTextEdit*>(w);
            ASSERT_NE(m, nullptr);
            // The memo's text is not compared, only its vertical scroll bar policy.
            EXPECT_EQ(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        } else if (kind == "radio" || kind == "check") {
            auto* b = qobject_cast<QAbstractButton*>(w);
            ASSERT_NE(b, nullptr);
            // A "radio" entry must be a QRadioButton. A "check" entry must be some other
            // QAbstractButton.
            EXPECT_EQ(kind == "radio", qobject_cast<QRadioButton*>(w) != nullptr);
            EXPECT_EQ(b->text(), c.text);
            EXPECT_EQ(b->isChecked(), c.checked);
        } else if (kind == "list" || kind == "combo") {
            auto* cb = qobject_cast<QComboBox*>(w);
            ASSERT_NE(cb, nullptr);
            // "list" means a non-editable combo box and "combo" an editable one; for both, the
            // item list and the shown text are compared.
            EXPECT_EQ(cb->isEditable(), kind == "combo");
            EXPECT_EQ(itemsOf(cb), c.items);
            EXPECT_EQ(cb->currentText(), c.text);
        } else if (kind == "button") {
            auto* b = qobject_cast<QPushButton*>(w);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->text(), c.text);
        } else {
            auto* l = qobject_cast<QLabel*>(w);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->text(), c.text);
        }
    }
    // Edit1 starts at the compiled sources of this checkout.
    EXPECT_EQ(window->Edit1->text().toStdString(), std::string(QUOR_SOURCE_DIR) + "/compiled/evaluators/");
    // Every label the settings are known by, as written.
    QStringList labels;
    // Label texts are gathered into one list and checked only for containment, so extra labels and
    // their order do not matter. Each text, including its double spaces and odd wording, must
    // match exactly.
    for (QLabel* l : window->findChildren<QLabel*>()) labels << l->text();
    for (const char* t :
         {"Run Name:", "Option Name:", "Run Description:", "Baseline Nereon Sample File:", "Option Nereon Sample File:",
          "Baseline Costing Logic Workbook:", "Baseline Variable Database:", "Option Costing Logic Workbook:",
          "Option Variable Database:", "Population:", "Discount Rate:", "Iterations:",
          "Small Proxy Cutoff Population:", "PWS90Pct BP1:", "PWS90Pct BP2:", "School option:",
          "CCT Cost Equations:", "IQVal  Sens (0 for normal)", "IQDR  Sens (0 for normal)",
          "CVDDR  Sens (0 for normal)", "Child BL Sens (0 for normal)", "1 fo 1.15, 2 for 1.86", "3 for 10th Liter",
          "Voluntary Lead Program"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(t))) << t;
}

// Clicking Mean, then Variable, then Mean again shows the toggle works in both directions, not
// just from the initial state.
TEST_F(WindowTest, RadiosEnableIterations) {
    window->show();
    window->rbMeanRun->click();
    EXPECT_FALSE(window->edtIterations->isEnabled());
    window->rbVariableRun->click();
    EXPECT_TRUE(window->edtIterations->isEnabled());
    window->rbMeanRun->click();
    EXPECT_FALSE(window->edtIterations->isEnabled());
}

// Logging is switched on first to show that the first activation turns it off. Answering No to the
// single question opens no picker and fills the default paths under DataFolder.
TEST_F(WindowTest, FirstActivationNoShowsTheDefaults) {
    DebugLogger::instance().setEnabled(true);
    dialogs.answers.push_back(false);
    window->FormActivate();
    EXPECT_FALSE(DebugLogger::instance().enabled());
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0],
              "Do you want to load a saved configuration?  Hit Yes to load or No to use the default settings.");
    EXPECT_TRUE(dialogs.requests.empty());
    // Label21 must equal the compiled-stamp base text exactly; Label22 is checked only for its
    // prefix.
    EXPECT_EQ(window->Label21->text(), CompiledStampBaseText());
    EXPECT_TRUE(window->Label21->text().startsWith("Compiled Costs Base: "));
    EXPECT_TRUE(window->Label22->text().startsWith("Compiled Costs Option: "));
    EXPECT_EQ(window->edtRunName->text(), "Run Name");
    EXPECT_EQ(window->edtBaselineNereonSample->text().toStdString(), DataFolder + "Baseline_NoRep.csv");
    EXPECT_EQ(window->edtOptionNereonSample->text().toStdString(), DataFolder + "VeskNoRep.csv");
    EXPECT_EQ(window->edtBaseLogicWorkbook->text().toStdString(), DataFolder + "Baseline_costing_inputs.xlsx");
    EXPECT_EQ(window->edtOptionLogicWorkbook->text().toStdString(), DataFolder + "CWS_Brevik_costing_inputs.xlsx");
    EXPECT_EQ(window->edtBaselineDatabase->text().toStdString(), DataFolder + "Baseline_DataRequest.accdb");
    EXPECT_EQ(window->edtOptionDatabase->text().toStdString(), DataFolder + "Vesk_DataRequest_VLS.accdb");
    EXPECT_TRUE(window->rbBoth->isChecked());
    EXPECT_TRUE(window->rbFullRun->isChecked());
    EXPECT_EQ(window->cmbOptions->currentText(), "Vesk5L");
    // The first activation clears InitActive, which is why the second FormActivate below asks no
    // question.
    EXPECT_FALSE(window->InitActive);
    // Only the first activation asks.
    window->FormActivate();
    EXPECT_EQ(dialogs.questions.size(), 1u);
}

// Answering Yes opens one request for a .kvc file in UserFolder. The saved fixture's values then
// replace the defaults of the paths, radios, checks, edits and combos checked below.
TEST_F(WindowTest, FirstActivationYesLoadsASavedConfiguration) {
    dialogs.answers.push_back(true);
    // The fixture path is queued as the answer to that one request.
    dialogs.files.push_back(kFixtures + "saved.kvc");
    window->FormActivate();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].Filter, "KV Config (*.kvc)");
    EXPECT_EQ(dialogs.requests[0].Folder.toStdString(), UserFolder);
    EXPECT_TRUE(dialogs.told.empty());
    EXPECT_EQ(window->edtRunName->text(), "Saved Run");
    EXPECT_EQ(window->mmDescription->toPlainText(), "Two lines joined by a blank");
    EXPECT_EQ(window->edtBaselineNereonSample->text(), "/srv/quor/samples/base_saved.csv");
    EXPECT_EQ(window->edtOptionNereonSample->text(), "/srv/quor/samples/scen_saved.csv");
    EXPECT_EQ(window->edtBaseLogicWorkbook->text(), "/srv/quor/logic/base_saved.xlsx");
    EXPECT_EQ(window->edtOptionLogicWorkbook->text(), "/srv/quor/logic/scen_saved.xlsx");
    EXPECT_EQ(window->edtBaselineDatabase->text(), "/srv/quor/vars/base_saved.accdb");
    EXPECT_EQ(window->edtOptionDatabase->text(), "/srv/quor/vars/scen_saved.accdb");
    EXPECT_TRUE(window->rbNTNCWS->isChecked());
    EXPECT_TRUE(window->rb7Pct->isChecked());
    EXPECT_TRUE(window->rbBaselineOnly->isChecked());
    EXPECT_FALSE(window->rbFullRun->isChecked());
    EXPECT_TRUE(window->chkLeadBins->isChecked());
    EXPECT_EQ(window->edtSmallProxyPop->text(), "10000");
    EXPECT_EQ(window->edtPWS90_BP1->text(), "5");
    EXPECT_EQ(window->edtPWS90_BP2->text(), "20");
    EXPECT_FALSE(window->chkSmallSysFlex->isChecked());
    EXPECT_TRUE(window->cbNoBLAvg->isChecked());
    EXPECT_EQ(window->edIQVS->text(), "1");
    EXPECT_EQ(window->edIQDR->text(), "2");
    EXPECT_EQ(window->edCVDR->text(), "3");
    EXPECT_EQ(window->edChildBL->text(), "2");
    EXPECT_EQ(window->edtVolProg->text(), "1");
    EXPECT_TRUE(window->cbBenAll->isChecked());
    EXPECT_TRUE(window->cbBenByYear->isChecked());
    EXPECT_EQ(window->cmbOptions->currentText(), "Vesk");
    EXPECT_EQ(window->cmbCCTCostEq->currentText(), "High");
    EXPECT_EQ(window->cmbSchoolOption->currentText(), "school_5b");
}

// One loading case: the body written under a [General] header, and a check run on the window after
// loading.
struct LoadCase {
    const char* name;
    const char* lines;  // the [General] section
    std::function<void(TForm1&)> check;
};

TEST_F(WindowTest, LoadedConfigurations) {
    // Cases cover keys the lists cannot show and edge values. An unknown option or school option
    // leaves no selection (index -1). A rate of 0.05 keeps 3%, while 0.0700001 still selects 7%.
    // An unknown system type keeps Both. All three run flags at 0 leave no run-type radio checked.
    const std::vector<LoadCase> cases = {
        {"option not in the list", "OptionName=Other\n",
         [](TForm1& w) { EXPECT_EQ(w.cmbOptions->currentIndex(), -1); }},
        {"rate 0.05 keeps 3%", "DiscountRate=0.05\n",
         [](TForm1& w) {
             EXPECT_TRUE(w.rb3Pct->isChecked());
             EXPECT_FALSE(w.rb7Pct->isChecked());
         }},
        {"rate 0.0700001 rounds to 7%", "DiscountRate=0.0700001\n", [](TForm1& w) { EXPECT_TRUE(w.rb7Pct->isChecked()); }},
        {"CWS", "RunSysType=CWS\n", [](TForm1& w) { EXPECT_TRUE(w.rbCWS->isChecked()); }},
        {"NTNCWS", "RunSysType=NTNCWS\n", [](TForm1& w) { EXPECT_TRUE(w.rbNTNCWS->isChecked()); }},
        {"Both", "RunSysType=Both\n", [](TForm1& w) { EXPECT_TRUE(w.rbBoth->isChecked()); }},
        {"another system type keeps Both", "RunSysType=TNCWS\n", [](TForm1& w) { EXPECT_TRUE(w.rbBoth->isChecked()); }},
        {"no run-type flag", "RunDifference=0\nRunBaselineOnly=0\nRunOptionOnly=0\n",
         [](TForm1& w) {
             EXPECT_FALSE(w.rbFullRun->isChecked());
             EXPECT_FALSE(w.rbBaselineOnly->isChecked());
             EXPECT_FALSE(w.rbOptionOnly->isChecked());
         }},
        {"option only", "RunDifference=0\nRunOptionOnly=1\n", [](TForm1& w) { EXPECT_TRUE(w.rbOptionOnly->isChecked()); }},
        {"school option not in the list", "SchoolOption=school_9z\n",
         [](TForm1& w) {
             EXPECT_EQ(w.cmbSchoolOption->currentIndex(), -1);
             EXPECT_EQ(w.cmbSchoolOption->currentText(), "");
         }},
    };
    // Each case writes a fresh file and builds a new TForm1, so no control state carries over.
    // setDialogs is called before FormActivate so that the question and file request reach the
    // scripted dialogs.
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = user("case.kvc");
        // The temporary ofstream flushes and closes at the end of this statement, before
        // FormActivate reads the file.
        std::ofstream(file) << "[General]\n" << c.lines;
        window = std::make_unique<TForm1>();
        window->setDialogs(&dialogs);
        // Answers and files are reassigned for each case, while questions, requests and told are
        // left to pile up; each check looks only at the window.
        dialogs.answers = {true};
        dialogs.files = {file};
        window->FormActivate();
        c.check(*window);
    }
}

// Loads an OptionName that is not in cmbOptions. Run Model then returns before asking any question
// or opening any picker, so the queued Yes is never used.
TEST_F(WindowTest, OptionNotInTheListMakesRunModelDoNothing) {
    const std::string file = user("other.kvc");
    std::ofstream(file) << "[General]\nOptionName=Other\n";
    dialogs.answers = {true};
    dialogs.files = {file};
    window->FormActivate();
    // Cleared so that only Run Model's own dialogs would be counted.
    dialogs.questions.clear();
    dialogs.requests.clear();
    dialogs.answers = {true};
    window->btnRunModelClick();
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_TRUE(dialogs.requests.empty());
}

// Text typed before activation and an unreadable file are combined. The file yields one message
// naming its path, and the controls and Config() then hold the defaults, as after "No".
TEST_F(WindowTest, AConfigurationThatCannotBeReadKeepsTheControls) {
    window->edtRunName->setText("typed");
    dialogs.answers = {true};
    dialogs.files = {user("missing.kvc")};
    window->FormActivate();
    ASSERT_EQ(dialogs.told.size(), 1u);
    // The message is matched only for containing the path; the rest of its wording is not checked.
    EXPECT_NE(dialogs.told[0].find(user("missing.kvc")), std::string::npos) << dialogs.told[0];
    // The defaults are shown, as after "No".
    EXPECT_EQ(window->edtRunName->text(), "Run Name");
    EXPECT_EQ(window->cmbOptions->currentText(), "Vesk5L");
    // The loaded configuration object is reset too, not just the controls.
    EXPECT_EQ(window->Config().OptionName, "Option Name");
}

// Pointers to members let one loop drive each button and its edit through ->* on the window.
struct PickerCase {
    QPushButton* TForm1::*button;
    QLineEdit* TForm1::*edit;
    const char* title;
    const char* filter;
};

TEST_F(WindowTest, SixPickers) {
    const std::vector<PickerCase> cases = {
        {&TForm1::btnOpenBaselineSample, &TForm1::edtBaselineNereonSample, "Select Baseline Nereon Sample File",
         "CSV File (*.csv)"},
        {&TForm1::btnOpenOptionSample, &TForm1::edtOptionNereonSample, "Select Option Nereon Sample File",
         "CSV File (*.csv)"},
        {&TForm1::btnOpenBaselineLogicWrkbk, &TForm1::edtBaseLogicWorkbook, "Select Baseline Costing Workbook",
         "Excel Workbook (*.xlsx)"},
        {&TForm1::btnOpenBaselineDatabase, &TForm1::edtBaselineDatabase, "Select Baseline Variable Database",
         "Access database (*.accdb)"},
        {&TForm1::btnOpenOptionLogicWrkbk, &TForm1::edtOptionLogicWorkbook, "Select Option Costing Workbook",
         "Excel Workbook (*.xlsx)"},
        {&TForm1::btnOpenOptionDatabase, &TForm1::edtOptionDatabase, "Select Option Variable Database",
         "Access database (*.accdb)"},
    };
    // For each picker, a cancelled choice leaves the edit at "kept" and a chosen path replaces it.
    // Both requests carry the same title, filter and DataFolder folder, with no preset name and
    // AcceptNew false.
    for (const PickerCase& c : cases) {
        SCOPED_TRACE(c.title);
        // ->* needs a raw pointer, hence window.get().
        QLineEdit* edit = window.get()->*c.edit;
        edit->setText("kept");
        dialogs.requests.clear();
        // An empty optional makes the picker answer as cancelled.
        dialogs.files = {std::nullopt};
        QTest::mouseClick(window.get()->*c.button, Qt::LeftButton);
        EXPECT_EQ(edit->text(), "kept");
        dialogs.files = {"/chosen/file.ext"};
        QTest::mouseClick(window.get()->*c.button, Qt::LeftButton);
        EXPECT_EQ(edit->text(), "/chosen/file.ext");
        // Requests were cleared at the start of this case, so exactly the cancelled request and
        // the chosen one remain.
        ASSERT_EQ(dialogs.requests.size(), 2u);
        for (const TFileRequest& r : dialogs.requests) {
            EXPECT_EQ(r.Title, c.title);
            EXPECT_EQ(r.Filter, c.filter);
            EXPECT_EQ(r.Folder.toStdString(), DataFolder);
            EXPECT_TRUE(r.PresetName.isEmpty());
            EXPECT_FALSE(r.AcceptNew);
        }
    }
}

// IntegerOfEdit trims surrounding spaces and accepts a leading minus sign.
TEST_F(WindowTest, IntegerEdits) {
    EXPECT_EQ(IntegerOfEdit(" 42 ", "X:"), 42);
    EXPECT_EQ(IntegerOfEdit("-3", "X:"), -3);
    // Each of these throws EConvertError: an empty string, a decimal, an exponent, letters, a
    // thousands separator, an eleven-digit number and a lone sign.
    for (const char* bad : {"", "1.5", "1e3", "abc", "3,300", "99999999999", "-"})
        EXPECT_THROW(IntegerOfEdit(bad, "X:"), EConvertError) << bad;
}

}  // namespace
}  // namespace quor::test
