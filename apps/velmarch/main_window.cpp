/*
 * Builds the main window that sets up and launches a model run, and ties its controls to one
 * shared configuration object, CurConfig. The constructor builds the controls in code and wires
 * their handlers. The first activation optionally loads a saved .kvc file and copies CurConfig
 * into the controls. Run Model copies the controls back, saves them as a .kvc file named after the
 * chosen run, and hands that file to a run controller whose Run blocks. The controller's progress
 * callback pumps the event loop, which lets Stop Model, window close and focus changes reach the
 * run through the Stop, ModelRunning and closeAfterRun_ members. Each handler runs inside guarded,
 * which turns model messages and exceptions into message boxes.
 */
#include "apps/velmarch/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <exception>
#include <fstream>
#include <limits>

#include "common/quor_config.h"
#include "common/random_giver.h"
#include "compiled/quor_compiled_cost.h"
#include "compiled/quor_pre_compile.h"
#include "costing/cct_cost_equations.h"
#include "costing/costing_steps.h"
#include "model/benefits.h"
#include "platform/component.h"
#include "platform/logger.h"
#include "platform/paths.h"
#include "platform/random.h"

#ifndef QUOR_COMPILED_SOURCE_DIR
// Without a build-supplied folder the fallback is an empty string, so Edit1 starts blank.
#define QUOR_COMPILED_SOURCE_DIR ""
#endif

namespace quor {

namespace {

// Asked once, at the first activation, before any saved configuration is read.
const char* const kLoadQuestion =
    "Do you want to load a saved configuration?  Hit Yes to load or No to use the default settings.";
// A run name still equal to this text is not offered as the preset file name in the save chooser.
const char* const kDefaultRunName = "Run Name";

// Converters between std::string and QString, used wherever the model's strings meet Qt widgets.
QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// Restores the cursor however the work ends.
struct WaitCursor {
    // The override cursor is stacked, so each construction is matched by exactly one restore in
    // the destructor.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Radio buttons of one group take their flags as given, none checked
// included, which auto-exclusive buttons would refuse.
void setRadioStates(std::initializer_list<std::pair<QRadioButton*, bool>> states) {
    // Exclusivity must be off before any setChecked call, because an exclusive button that is
    // checked refuses to be unchecked.
    for (auto [button, on] : states) button->setAutoExclusive(false);
    for (auto [button, on] : states) button->setChecked(on);
    // Turned back on afterwards so that the user's own clicks stay exclusive within the group.
    for (auto [button, on] : states) button->setAutoExclusive(true);
}

// findText gives -1 for a name that is not listed, which leaves the combo with no current item
// rather than keeping the old one.
void selectByName(QComboBox* combo, const std::string& name) { combo->setCurrentIndex(combo->findText(qs(name))); }

}  // namespace

QString CompiledSourceFolder() { return QStringLiteral(QUOR_COMPILED_SOURCE_DIR); }

// Text for Label21: the baseline workbook and generation stamp of the compiled cost tables that
// are linked into the program.
QString CompiledStampBaseText() {
    const CompiledCostStamp& s = compiledCostStamp();
    return QStringLiteral("Compiled Costs Base: ") + qs(s.baselineWorkbook) + QStringLiteral(" ") + qs(s.generated);
}

QString CompiledStampOptionText() {
    return QStringLiteral("Compiled Costs Option: ") + qs(compiledCostStamp().optionWorkbook);
}

// Parses a line-edit value strictly. For example, " 42 " gives 42 and "+7" gives 7, while "-",
// "1,000", "4.5" and "3000000000" all throw EConvertError. The label is trimmed and loses a
// trailing colon, so "Iterations:" with "abc" reports "Iterations: 'abc' is not a valid integer",
// quoting the untrimmed text.
int32_t IntegerOfEdit(const QString& text, const QString& label) {
    // Blanks around the digits are forgiven; anything else (a fraction, a
    // thousands separator, a number out of range) is not an integer.
    const QString t = text.trimmed();
    bool ok = !t.isEmpty();
    for (qsizetype i = 0; ok && i < t.size(); ++i)
        ok = t[i].isDigit() ? t[i].unicode() < 128 : (i == 0 && (t[i] == '-' || t[i] == '+') && t.size() > 1);
    // toLongLong runs only when every character passed, and it still fails on digit runs too long
    // for 64 bits.
    qlonglong v = ok ? t.toLongLong(&ok) : 0;
    if (!ok || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        QString name = label.trimmed();
        if (name.endsWith(':')) name.chop(1);
        throw EConvertError(ss(QStringLiteral("%1: '%2' is not a valid integer").arg(name, text)));
    }
    return static_cast<int32_t>(v);
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    // qtDialogs_ owns the dialog helper; every handler goes through the raw dialogs_ pointer to
    // it.
    qtDialogs_ = std::make_unique<TQtDialogs>(this);
    dialogs_ = qtDialogs_.get();
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Corvane Quor"));
    // Controls must exist before connectHandlers takes their addresses.
    buildControls();
    connectHandlers();
    // FormCreate
    InitShow = true;
    // Cleared by FormActivate, so the load question and the filling of the controls happen only on
    // the first activation.
    InitActive = true;
    // The iterations box stays disabled until rbVariableRun is clicked, even though that button
    // starts checked.
    edtIterations->setEnabled(false);
    // A default configuration backs the controls until a saved one is loaded.
    CurConfig = std::make_unique<TQuorConfig>();
    ModelRunning = false;
    HiddenForm = false;
}

TForm1::~TForm1() = default;

// ------------------------------------------------------------------ layout

void TForm1::buildControls() {
    // A buddy lets the label's mnemonic move focus to its control. Parentless widgets made here
    // are reparented to this window when they are added to its layouts.
    auto label = [](const char* text, QWidget* buddy = nullptr) {
        auto* l = new QLabel(QString::fromUtf8(text));
        if (buddy) l->setBuddy(buddy);
        return l;
    };
    auto edit = [](const char* name, const char* text = "") {
        auto* e = new QLineEdit(QString::fromUtf8(text));
        e->setObjectName(QString::fromUtf8(name));
        return e;
    };
    auto check = [](const char* name, const char* text, bool on = false) {
        auto* c = new QCheckBox(QString::fromUtf8(text));
        c->setObjectName(QString::fromUtf8(name));
        c->setChecked(on);
        return c;
    };
    auto radio = [](const char* name, const char* text, bool on = false) {
        auto* r = new QRadioButton(QString::fromUtf8(text));
        r->setObjectName(QString::fromUtf8(name));
        r->setChecked(on);
        return r;
    };
    auto button = [](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text));
        b->setObjectName(QString::fromUtf8(name));
        return b;
    };
    // The selection is found by text, so a name missing from items leaves the combo at index -1.
    auto combo = [](const char* name, QStringList items, const char* selected, bool editable) {
        auto* c = new QComboBox;
        c->setObjectName(QString::fromUtf8(name));
        c->setEditable(editable);
        c->addItems(items);
        c->setCurrentIndex(c->findText(QString::fromUtf8(selected)));
        return c;
    };
    auto small = [](QLineEdit* e) {
        e->setMaximumWidth(70);
        return e;
    };

    // ---- run and inputs
    edtRunName = edit("edtRunName", "edtRunName");
    cmbOptions = combo("cmbOptions", {"Vesk", "Vesk5L"}, "Vesk5L", false);
    mmDescription = new QPlainTextEdit;
    mmDescription->setObjectName("mmDescription");
    mmDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmDescription->setFixedHeight(40);

    auto* run = new QGroupBox(QStringLiteral("Run"));
    auto* runGrid = new QGridLayout(run);
    runGrid->addWidget(label("Run Name:", edtRunName), 0, 0);
    runGrid->addWidget(edtRunName, 0, 1);
    runGrid->addWidget(label("Option Name:", cmbOptions), 0, 2);
    runGrid->addWidget(cmbOptions, 0, 3);
    runGrid->addWidget(label("Run Description:", mmDescription), 1, 0, Qt::AlignTop);
    runGrid->addWidget(mmDescription, 1, 1, 1, 3);
    runGrid->setColumnStretch(1, 1);

    auto* files = new QGroupBox(QStringLiteral("Input files"));
    auto* fileGrid = new QGridLayout(files);
    int row = 0;
    // Captures row by reference and advances it, so the six calls fill grid rows 0 to 5. The
    // pointer references write straight into the member fields.
    auto fileRow = [&](const char* text, QLineEdit*& e, const char* editName, QPushButton*& b, const char* btnName) {
        e = edit(editName);
        b = button(btnName, "...");
        b->setFixedWidth(30);
        fileGrid->addWidget(label(text, e), row, 0);
        fileGrid->addWidget(e, row, 1);
        fileGrid->addWidget(b, row, 2);
        ++row;
    };
    fileRow("Baseline Nereon Sample File:", edtBaselineNereonSample, "edtBaselineNereonSample", btnOpenBaselineSample,
            "btnOpenBaselineSample");
    fileRow("Option Nereon Sample File:", edtOptionNereonSample, "edtOptionNereonSample", btnOpenOptionSample,
            "btnOpenOptionSample");
    fileRow("Baseline Costing Logic Workbook:", edtBaseLogicWorkbook, "edtBaseLogicWorkbook",
            btnOpenBaselineLogicWrkbk, "btnOpenBaselineLogicWrkbk");
    fileRow("Baseline Variable Database:", edtBaselineDatabase, "edtBaselineDatabase", btnOpenBaselineDatabase,
            "btnOpenBaselineDatabase");
    fileRow("Option Costing Logic Workbook:", edtOptionLogicWorkbook, "edtOptionLogicWorkbook",
            btnOpenOptionLogicWrkbk, "btnOpenOptionLogicWrkbk");
    fileRow("Option Variable Database:", edtOptionDatabase, "edtOptionDatabase", btnOpenOptionDatabase,
            "btnOpenOptionDatabase");

    // ---- choices: each group of radio buttons in its own box, so that the
    // groups are exclusive each on its own
    rbCWS = radio("rbCWS", "Community Water Systems");
    rbNTNCWS = radio("rbNTNCWS", "Non-Transient Non-Community Water Systems");
    rbBoth = radio("rbBoth", "Both", true);
    // Auto-exclusive radio buttons are exclusive only among siblings of the same parent, so each
    // group box bounds one group.
    auto* population = new QGroupBox;
    auto* popLayout = new QVBoxLayout(population);
    popLayout->addWidget(label("Population:"));
    for (QRadioButton* r : {rbCWS, rbNTNCWS, rbBoth}) popLayout->addWidget(r);

    rb3Pct = radio("rb3Pct", "3%", true);
    rb7Pct = radio("rb7Pct", "7%");
    auto* discount = new QGroupBox;
    auto* discLayout = new QVBoxLayout(discount);
    discLayout->addWidget(label("Discount Rate:"));
    discLayout->addWidget(rb3Pct);
    discLayout->addWidget(rb7Pct);
    discLayout->addStretch();

    rbMeanRun = radio("rbMeanRun", "Mean of Means Run");
    rbVariableRun = radio("rbVariableRun", "Variability Run", true);
    // Iteration count for a variability run; it is read only when rbVariableRun is checked.
    edtIterations = small(edit("edtIterations", "1"));
    auto* mode = new QGroupBox;
    auto* modeLayout = new QGridLayout(mode);
    modeLayout->addWidget(rbMeanRun, 0, 0, 1, 2);
    modeLayout->addWidget(rbVariableRun, 1, 0, 1, 2);
    modeLayout->addWidget(label("Iterations:", edtIterations), 2, 0);
    modeLayout->addWidget(edtIterations, 2, 1);
    modeLayout->setRowStretch(3, 1);

    rbFullRun = radio("rbFullRun", "Full Run", true);
    rbBaselineOnly = radio("rbBaselineOnly", "Baseline Only");
    rbOptionOnly = radio("rbOptionOnly", "Option Only");
    auto* runType = new QGroupBox;
    auto* typeLayout = new QVBoxLayout(runType);
    for (QRadioButton* r : {rbFullRun, rbBaselineOnly, rbOptionOnly}) typeLayout->addWidget(r);
    typeLayout->addStretch();

    auto* choices = new QHBoxLayout;
    choices->addWidget(population, 3);
    choices->addWidget(discount, 1);
    choices->addWidget(mode, 2);
    choices->addWidget(runType, 2);

    // ---- costing settings
    edtSmallProxyPop = small(edit("edtSmallProxyPop", "3300"));
    edtPWS90_BP1 = small(edit("edtPWS90_BP1", "10"));
    edtPWS90_BP2 = small(edit("edtPWS90_BP2", "15"));
    // Editable, so a typed name outside the list is accepted and saved as SchoolOption.
    cmbSchoolOption = combo("cmbSchoolOption",
                            {"school_1a", "school_1b", "school_3a", "school_3b", "school_3c", "school_3d", "school_5a",
                             "school_5b"},
                            "school_3a", true);
    cmbCCTCostEq = combo("cmbCCTCostEq", {"Low", "Mid", "High"}, "Mid", true);
    cmbSchoolOption->setMinimumWidth(120);
    cmbCCTCostEq->setMinimumWidth(120);
    chkLeadBins = check("chkLeadBins", "Output Lead Bins");
    cbDebug = check("cbDebug", "DebugOut");
    cbCCTToFull = check("cbCCTToFull", "CCT Partial to Full ");
    chkSmallSysFlex = check("chkSmallSysFlex", "Small System Flexibility");
    cbNoBLAvg = check("cbNoBLAvg", "No BL Averaging");
    // When checked, the run uses a fixed random seed of 1 (see CheckBox1Click and
    // btnRunModelClick).
    CheckBox1 = check("CheckBox1", "No Random");
    // On by default; the value is copied to UseCompiledCost when a run starts.
    CheckBox4 = check("CheckBox4", "Use Compiled Cost", true);
    CheckBox3 = check("CheckBox3", "Micro Output");
    CheckBox2 = check("CheckBox2", "CodeSite logging");

    auto* costing = new QGroupBox(QStringLiteral("Costing"));
    auto* costGrid = new QGridLayout(costing);
    costGrid->addWidget(label("Small Proxy Cutoff Population:", edtSmallProxyPop), 0, 0);
    costGrid->addWidget(edtSmallProxyPop, 0, 1);
    costGrid->addWidget(label("PWS90Pct BP1:", edtPWS90_BP1), 1, 0);
    costGrid->addWidget(edtPWS90_BP1, 1, 1);
    costGrid->addWidget(label("PWS90Pct BP2:", edtPWS90_BP2), 2, 0);
    costGrid->addWidget(edtPWS90_BP2, 2, 1);
    costGrid->addWidget(label("School option:", cmbSchoolOption), 3, 0);
    costGrid->addWidget(cmbSchoolOption, 3, 1);
    costGrid->addWidget(label("CCT Cost Equations:", cmbCCTCostEq), 4, 0);
    costGrid->addWidget(cmbCCTCostEq, 4, 1);
    costGrid->addWidget(chkSmallSysFlex, 0, 2);
    costGrid->addWidget(cbNoBLAvg, 1, 2);
    costGrid->addWidget(cbCCTToFull, 2, 2);
    costGrid->addWidget(chkLeadBins, 3, 2);
    costGrid->addWidget(CheckBox4, 4, 2);
    costGrid->setColumnStretch(2, 1);

    // ---- benefits settings
    edIQVS = small(edit("edIQVS", "0"));
    edIQDR = small(edit("edIQDR", "0"));
    edCVDR = small(edit("edCVDR", "0"));
    edChildBL = small(edit("edChildBL", "0"));
    edtVolProg = small(edit("edtVolProg", "0"));
    cbBenAll = check("cbBenAll", "Run Adult Benefits");
    cbBenByYear = check("cbBenByYear", "Undiscounted Ben By Year");

    auto* benefits = new QGroupBox(QStringLiteral("Benefits"));
    auto* benGrid = new QGridLayout(benefits);
    benGrid->addWidget(label("IQVal  Sens (0 for normal)", edIQVS), 0, 0);
    benGrid->addWidget(edIQVS, 0, 1);
    benGrid->addWidget(label("IQDR  Sens (0 for normal)", edIQDR), 1, 0);
    benGrid->addWidget(edIQDR, 1, 1);
    benGrid->addWidget(label("CVDDR  Sens (0 for normal)", edCVDR), 2, 0);
    benGrid->addWidget(edCVDR, 2, 1);
    benGrid->addWidget(label("Child BL Sens (0 for normal)", edChildBL), 3, 0);
    benGrid->addWidget(edChildBL, 3, 1);
    auto* childNotes = new QVBoxLayout;
    childNotes->setSpacing(0);
    childNotes->addWidget(label("1 fo 1.15, 2 for 1.86"));
    childNotes->addWidget(label("3 for 10th Liter"));
    benGrid->addLayout(childNotes, 4, 0, 1, 2);
    benGrid->addWidget(label("Voluntary Lead Program", edtVolProg), 5, 0);
    benGrid->addWidget(edtVolProg, 5, 1);
    benGrid->addWidget(cbBenAll, 6, 0, 1, 2);
    benGrid->addWidget(cbBenByYear, 7, 0, 1, 2);

    // ---- run, status and developer aids
    btnRunModel = button("btnRunModel", "Run Model");
    btnStopModel = button("btnStopModel", "Stop Model");
    // Enabled only while a run is going, from btnRunModelClick until ModelIsDone.
    btnStopModel->setEnabled(false);
    // Shows each progress message from the running model.
    lbStat = new QLabel(QStringLiteral("***"));
    lbStat->setObjectName("lbStat");
    lbStat->setMinimumWidth(260);

    auto* runs = new QGroupBox(QStringLiteral("Model"));
    auto* runsLayout = new QVBoxLayout(runs);
    runsLayout->addWidget(CheckBox1);
    runsLayout->addWidget(cbDebug);
    runsLayout->addWidget(CheckBox3);
    runsLayout->addStretch();
    runsLayout->addWidget(btnRunModel);
    runsLayout->addWidget(btnStopModel);
    runsLayout->addWidget(lbStat);

    auto* settings = new QHBoxLayout;
    settings->addWidget(costing, 3);
    settings->addWidget(benefits, 2);
    settings->addWidget(runs, 1);

    // Source folder handed to the pre-compiler by Button2Click.
    Edit1 = edit("Edit1");
    Edit1->setText(CompiledSourceFolder());
    Button1 = button("Button1", "Test Parser");
    Button2 = button("Button2", "PreCompile");
    Label21 = new QLabel;
    Label21->setObjectName("Label21");
    Label22 = new QLabel;
    Label22->setObjectName("Label22");
    // Selectable so the compiled-cost stamps can be copied.
    for (QLabel* l : {Label21, Label22}) l->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* dev = new QGroupBox(QStringLiteral("Developer"));
    auto* devGrid = new QGridLayout(dev);
    devGrid->addWidget(Edit1, 0, 0);
    devGrid->addWidget(Button2, 0, 1);
    devGrid->addWidget(Button1, 0, 2);
    devGrid->addWidget(CheckBox2, 0, 3);
    devGrid->addWidget(Label21, 1, 0, 1, 4);
    devGrid->addWidget(Label22, 2, 0, 1, 4);
    devGrid->setColumnStretch(0, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(run);
    layout->addWidget(files);
    layout->addLayout(choices);
    layout->addLayout(settings);
    layout->addWidget(dev);
    // Tight margins: the whole window fits a 1366 x 768 screen.
    for (QGroupBox* g : findChildren<QGroupBox*>()) {
        // Group boxes built without a layout have nothing to tighten.
        if (!g->layout()) continue;
        g->layout()->setContentsMargins(8, 3, 8, 3);
        g->layout()->setSpacing(3);
    }

    resize(1100, 700);
}

void TForm1::connectHandlers() {
    // Radio and check boxes use clicked, which fires only on user action and not on setChecked.
    // This means configToShownControls never toggles the iterations box or reseeds.
    connect(btnRunModel, &QPushButton::clicked, this, &TForm1::btnRunModelClick);
    connect(btnStopModel, &QPushButton::clicked, this, &TForm1::btnStopModelClick);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(CheckBox1, &QCheckBox::clicked, this, &TForm1::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::clicked, this, &TForm1::CheckBox2Click);
    connect(rbMeanRun, &QRadioButton::clicked, this, &TForm1::rbMeanRunClick);
    connect(rbVariableRun, &QRadioButton::clicked, this, &TForm1::rbVariableRunClick);
    connect(btnOpenBaselineSample, &QPushButton::clicked, this, &TForm1::btnOpenBaselineSampleClick);
    connect(btnOpenOptionSample, &QPushButton::clicked, this, &TForm1::btnOpenOptionSampleClick);
    connect(btnOpenBaselineLogicWrkbk, &QPushButton::clicked, this, &TForm1::btnOpenBaselineLogicWrkbkClick);
    connect(btnOpenBaselineDatabase, &QPushButton::clicked, this, &TForm1::btnOpenBaselineDatabaseClick);
    connect(btnOpenOptionLogicWrkbk, &QPushButton::clicked, this, &TForm1::btnOpenOptionLogicWrkbkClick);
    connect(btnOpenOptionDatabase, &QPushButton::clicked, this, &TForm1::btnOpenOptionDatabaseClick);
}

// ------------------------------------------------------------------ plumbing

template <class F>
void TForm1::guarded(F&& body) {
    // What the model reports while a handler works comes as message boxes.
    FunctionSink sink([this](MessageKind kind, const std::string& text) {
        // A failing message box is swallowed so that reporting can never throw back into the model
        // code that raised the message.
        try {
            dialogs_->tell(qs(text), kind);
        } catch (...) {
        }
    });
    // The sink stays installed until guarded returns, which includes the showError calls in the
    // catch blocks.
    ScopedMessageSink scoped(sink);
    // Qt's event loop cannot carry an exception: each handler shows its own.
    try {
        body();
    } catch (const std::exception& e) {
        showError(e.what());
    } catch (...) {
        showError("Unknown exception");
    }
}

// Swallows any failure of the box itself, since this is called from within catch handlers.
void TForm1::showError(const std::string& text) {
    try {
        dialogs_->tell(qs(text), MessageKind::Error);
    } catch (...) {
    }
}

bool TForm1::event(QEvent* e) {
    // Modal dialogs opened by FormActivate re-activate the window and send this event again; the
    // activating_ flag there stops re-entry.
    if (e->type() == QEvent::WindowActivate && InitActive) FormActivate();
    return QWidget::event(e);
}

void TForm1::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Platforms without window activation (offscreen) still get the first
    // activation's work, once the window is up.
    if (InitActive) QTimer::singleShot(0, this, &TForm1::FormActivate);
}

void TForm1::closeEvent(QCloseEvent* e) {
    if (ModelRunning) {
        // Closing during a run asks it to stop; the window goes once the run
        // has written its outputs.
        Stop = true;
        closeAfterRun_ = true;
        if (QuorModel) QuorModel->RequestStop();
        // Ignored, so the window stays open. btnRunModelClick calls close() after Run returns and
        // then finds ModelRunning false.
        e->ignore();
        return;
    }
    e->accept();
}

// ------------------------------------------------------------------ first activation

bool TForm1::loadConfiguration(const QString& fileName) {
    const std::string name = ss(fileName);
    // The configuration reader takes a missing file for an empty one; a file
    // chosen here must exist and be readable, or nothing changes.
    const QFileInfo info(fileName);
    // Opening a stream is the readability test; a directory or a missing file fails here before
    // the reader is called.
    if (!info.exists() || !info.isFile() || !std::ifstream(name, std::ios::binary).good()) {
        showError("The configuration file " + name + " cannot be read");
        return false;
    }
    // Loads into a fresh object, so a Load that throws leaves CurConfig as it was.
    auto loaded = std::make_unique<TQuorConfig>();
    try {
        loaded->Load(name);
    } catch (const std::exception& e) {
        showError("The configuration file " + name + " cannot be read: " + e.what());
        return false;
    }
    CurConfig = std::move(loaded);
    return true;
}

void TForm1::FormActivate() {
    // Returns when activation has already happened or is already running, for example through the
    // activation sent by the dialogs below.
    if (!InitActive || activating_) return;
    activating_ = true;
    guarded([&] {
        // Debug logging always starts off, whatever state the checkbox was left in.
        DebugLogger::instance().setEnabled(false);
        CheckBox2->setChecked(false);
        Label21->setText(CompiledStampBaseText());
        Label22->setText(CompiledStampOptionText());
        if (dialogs_->ask(QString::fromUtf8(kLoadQuestion))) {
            TFileRequest request;
            request.Filter = QStringLiteral("KV Config (*.kvc)");
            request.Folder = qs(UserFolder);
            // A cancelled chooser or a failed load keeps the default configuration; the controls
            // below are filled from it either way.
            if (const auto chosen = dialogs_->chooseFile(request); chosen && loadConfiguration(*chosen)) {
                // The combos are set only from a loaded file. With defaults they keep the
                // selections chosen in buildControls.
                selectByName(cmbOptions, CurConfig->OptionName);
                selectByName(cmbCCTCostEq, CurConfig->CCTCostEquationLevel);
                selectByName(cmbSchoolOption, CurConfig->SchoolOption);
            }
        }
        configToShownControls();
    });
    // Reached even when the body threw, because guarded catches, so the question is never asked
    // twice.
    InitActive = false;
    activating_ = false;
}

// Copies CurConfig into the controls. Mean/variability, iterations and the debug, compiled-cost,
// no-random, micro-output and CCT-to-full boxes are not set here and keep their built-in states.
void TForm1::configToShownControls() {
    const TQuorConfig& c = *CurConfig;
    auto num = [](int32_t v) { return QString::number(v); };
    edtRunName->setText(qs(c.RunName));
    mmDescription->setPlainText(qs(c.RunDescription));
    edtBaselineNereonSample->setText(qs(c.BasePWSDataFile));
    edtOptionNereonSample->setText(qs(c.ScenPWSDataFile));
    edtBaseLogicWorkbook->setText(qs(c.BaseCostSteps));
    edtOptionLogicWorkbook->setText(qs(c.ScenCostSteps));
    edtBaselineDatabase->setText(qs(c.BaseVarData));
    edtOptionDatabase->setText(qs(c.ScenVarData));
    // An unrecognised RunSysType leaves the population radios as they were.
    if (c.RunSysType == "CWS")
        rbCWS->setChecked(true);
    else if (c.RunSysType == "NTNCWS")
        rbNTNCWS->setChecked(true);
    else if (c.RunSysType == "Both")
        rbBoth->setChecked(true);
    // Rounds to two decimals before the exact comparison. For example, 0.0300000001 becomes 3 /
    // 100, which is the same double as the literal 0.03. A rate such as 0.05 checks neither
    // button.
    const double rate = std::nearbyint(c.DiscountRate * 100) / 100;
    if (rate == 0.03)
        rb3Pct->setChecked(true);
    else if (rate == 0.07)
        rb7Pct->setChecked(true);
    // The run-type flags are taken as saved; a file with all three false leaves no run type
    // checked.
    setRadioStates({{rbFullRun, c.RunDifference}, {rbBaselineOnly, c.RunBaselineOnly}, {rbOptionOnly, c.RunOptionOnly}});
    chkLeadBins->setChecked(c.OutputLeadBins);
    edtSmallProxyPop->setText(num(c.SmallProxyPop));
    edtPWS90_BP1->setText(num(c.PWS90PctBp1));
    edtPWS90_BP2->setText(num(c.PWS90PctBp2));
    chkSmallSysFlex->setChecked(c.SmallSystemFlexibility);
    cbNoBLAvg->setChecked(c.RunNoBLAveraging);
    edIQVS->setText(num(c.IQValueSens));
    edIQDR->setText(num(c.IQDRSens));
    edCVDR->setText(num(c.CVDDRSens));
    edChildBL->setText(num(c.ChildBLSens));
    edtVolProg->setText(num(c.VolLeadProg));
    cbBenAll->setChecked(c.BenefitsAll);
    cbBenByYear->setChecked(c.BenByYear);
}

// ------------------------------------------------------------------ Run Model

void TForm1::controlsToConfig() {
    // Writes into CurConfig itself. If a later integer field throws, the fields already assigned
    // stay changed.
    TQuorConfig& c = *CurConfig;
    auto text = [](const QLineEdit* e) { return ss(e->text()); };
    auto integer = [](const QLineEdit* e, const char* label) { return IntegerOfEdit(e->text(), QString::fromUtf8(label)); };
    c.RunName = ss(edtRunName->text());
    // OptionName and CCTCostEquationLevel are members that btnRunModelClick sets from the combos
    // just before calling this, so that order must be kept.
    c.OptionName = OptionName;
    // Line breaks become spaces, and "\r\n" is replaced first so that "a\r\nb" gives "a b" with
    // one space, not two.
    c.RunDescription = ss(mmDescription->toPlainText().replace(QStringLiteral("\r\n"), QStringLiteral(" "))
                              .replace('\n', ' ')
                              .replace('\r', ' '));
    c.BasePWSDataFile = text(edtBaselineNereonSample);
    c.ScenPWSDataFile = text(edtOptionNereonSample);
    c.BaseCostSteps = text(edtBaseLogicWorkbook);
    c.ScenCostSteps = text(edtOptionLogicWorkbook);
    c.BaseVarData = text(edtBaselineDatabase);
    c.ScenVarData = text(edtOptionDatabase);
    c.Debug = cbDebug->isChecked();
    c.CCTToFull = cbCCTToFull->isChecked();
    c.CCTCostEquationLevel = CCTCostEquationLevel;
    c.BenefitsAll = cbBenAll->isChecked();
    c.IQValueSens = integer(edIQVS, "IQVal  Sens (0 for normal)");
    c.IQDRSens = integer(edIQDR, "IQDR  Sens (0 for normal)");
    c.CVDDRSens = integer(edCVDR, "CVDDR  Sens (0 for normal)");
    c.ChildBLSens = integer(edChildBL, "Child BL Sens (0 for normal)");
    c.VolLeadProg = integer(edtVolProg, "Voluntary Lead Program");
    c.BenByYear = cbBenByYear->isChecked();
    // "Both" is stored with the CWS system type; only RunSysType tells it apart from the CWS
    // choice.
    if (rbCWS->isChecked()) {
        c.SystemType = sysCWS;
        c.RunSysType = "CWS";
    } else if (rbNTNCWS->isChecked()) {
        c.SystemType = sysNTNC;
        c.RunSysType = "NTNCWS";
    } else if (rbBoth->isChecked()) {
        c.SystemType = sysCWS;
        c.RunSysType = "Both";
    }
    if (rb3Pct->isChecked())
        c.DiscountRate = 0.03;
    else if (rb7Pct->isChecked())
        c.DiscountRate = 0.07;
    // The iteration count is read only for a variability run; a mean run keeps the previous
    // NumberOfVLoops and skips its validation.
    if (rbMeanRun->isChecked()) {
        c.MeanUncertLevel = true;
        c.VariabilityRun = false;
    } else if (rbVariableRun->isChecked()) {
        c.VariabilityRun = true;
        c.MeanUncertLevel = false;
        c.NumberOfVLoops = integer(edtIterations, "Iterations:");
    }
    c.RunDifference = rbFullRun->isChecked();
    c.RunBaselineOnly = rbBaselineOnly->isChecked();
    c.RunOptionOnly = rbOptionOnly->isChecked();
    c.RunNoBLAveraging = cbNoBLAvg->isChecked();
    c.OutputLeadBins = chkLeadBins->isChecked();
    c.SmallSystemFlexibility = chkSmallSysFlex->isChecked();
    c.SmallProxyPop = integer(edtSmallProxyPop, "Small Proxy Cutoff Population:");
    c.PWS90PctBp1 = integer(edtPWS90_BP1, "PWS90Pct BP1:");
    c.PWS90PctBp2 = integer(edtPWS90_BP2, "PWS90Pct BP2:");
    c.SchoolOption = ss(cmbSchoolOption->currentText());
    c.UseCompiledCost = CheckBox4->isChecked();
}

void TForm1::btnRunModelClick() {
    // processEvents calls made before the button is disabled could let a second click in; this
    // stops it.
    if (ModelRunning) return;
    guarded([&] {
        // With no option selected the click does nothing and shows no message.
        if (cmbOptions->currentIndex() < 0) return;
        if (!dialogs_->ask(QStringLiteral("Run with current settings?"))) return;
        TFileRequest request;
        request.Filter = QStringLiteral("KV Config (*.kvc)");
        request.Folder = qs(UserFolder);
        request.AcceptNew = true;
        if (edtRunName->text() != QLatin1String(kDefaultRunName)) request.PresetName = edtRunName->text();
        const auto chosen = dialogs_->chooseFile(request);
        if (!chosen) return;
        const std::string runFile = ss(*chosen);
        // The run name is the chosen file's name without extension. The settings are always saved
        // as runName plus ".kvc" in the chosen folder, whatever extension was typed.
        const std::string runName = changeFileExt(extractFileName(runFile), "");
        const std::string runFolder = extractFilePath(runFile);
        edtRunName->setText(qs(runName));
        // Lets the new run name repaint before the slower setup starts.
        QCoreApplication::processEvents();

        OptionName = ss(cmbOptions->currentText());
        CCTCostEquationLevel = ss(cmbCCTCostEq->currentText());
        FixedDraws = CheckBox1->isChecked();
        // Reseeds at each run, so every No Random run starts from the same draws.
        if (FixedDraws) setGlobalRandSeed(1);
        // Invalid integers throw here, before anything is saved and before ModelRunning is set.
        controlsToConfig();
        CurConfig->RunName = runName;
        RunName = runName;
        // May throw for an unknown cost-equation level, which also stops the run before the save.
        CheckCCTCostEquationLevel("CCT Cost Equations (\"CCTCostEquationLevel\")", CurConfig->CCTCostEquationLevel,
                                  CurConfig->CCTCostEquations);

        UseCompiledCostFlag = CurConfig->UseCompiledCost;
        const std::string kvc = runFolder + runName + ".kvc";
        // The controller reads its settings from this saved file, so the save must come first.
        CurConfig->Save(kvc);

        // Set before Run so that a close request during the run is deferred by closeEvent rather
        // than destroying the window.
        ModelRunning = true;
        QuorModel = std::make_unique<TRunController>(kvc, runFolder);
        QuorModel->OnProgress = [this](const std::string& msg, bool& stop) { ShowProgress(msg, stop); };
        QuorModel->MicroOutput = CheckBox3->isChecked();
        QuorModel->NoICRCosts = CurConfig->NoICRCosts;
        QuorModel->CostEngineFactory = CostEngineFactory;
        // Output file name: the saved settings file with ".kvo" as extension.
        CurRunOutput = changeFileExt(kvc, ".kvo");
        QuorModel->OnDone = [this](const TRunOutcome& outcome) { ModelIsDone(outcome); };

        // The hourglass stays while the run is set up; the first progress
        // call or the end of the run takes it away.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        initCursor_ = true;
        // Disabling the focused button would hand the focus down the tab
        // chain, into the source-folder box with its text selected, where one
        // keystroke wipes it. No control has the focus while the run goes;
        // it comes back when the run is done.
        focusBeforeRun_ = focusWidget();
        if (focusWidget() == btnRunModel) btnRunModel->clearFocus();
        btnRunModel->setEnabled(false);
        btnStopModel->setEnabled(true);
        Stop = false;

        // Blocks until the run ends. User input is handled only inside ShowProgress's
        // processEvents, and OnDone reports the outcome before Run returns.
        QuorModel->Run();
        // The controller is freed before a deferred close and before the final messages.
        QuorModel.reset();
        if (closeAfterRun_) {
            closeAfterRun_ = false;
            close();
            return;
        }
        // LastOutcome is the copy made by ModelIsDone. An outcome that was neither stopped early
        // nor initialized gets no message.
        if (LastOutcome.Stopped && !LastOutcome.Started) {
            // Nothing was collected and nothing written: "done" would pass
            // the earlier run's files of the name off as this one's.
            const QString said = QStringLiteral("Stopped before the first system: no output was written");
            lbStat->setText(said);
            dialogs_->tell(said);
        } else if (LastOutcome.Initialized) {
            dialogs_->tell(QStringLiteral("done"));
        }
    });
    // Whatever happened, an unfinished run leaves no hourglass behind.
    if (initCursor_) {
        QApplication::restoreOverrideCursor();
        initCursor_ = false;
    }
    QuorModel.reset();
    ModelRunning = false;
}

void TForm1::ShowProgress(const std::string& Msg, bool& stop) {
    if (initCursor_) {
        QApplication::restoreOverrideCursor();
        initCursor_ = false;
    }
    // The stop request reaches the running model only through this out-parameter, set from the
    // Stop flag that Stop Model and closeEvent write.
    stop = Stop;
    lbStat->setText(qs(Msg));
    // Clicks on Stop Model and close requests are dispatched here, while the run is blocked inside
    // Run.
    QCoreApplication::processEvents();
    if (OnProgressHook) OnProgressHook(Msg);
}

// Takes effect at the next progress call, when ShowProgress copies the flag to the model.
void TForm1::btnStopModelClick() { Stop = true; }

void TForm1::ModelIsDone(const TRunOutcome& outcome) {
    // The controller has freed the driver and written the summaries by now.
    LastOutcome = outcome;
    // Cleared here as well as in btnRunModelClick, so a close arriving after the outcome is no
    // longer deferred.
    ModelRunning = false;
    if (initCursor_) {
        QApplication::restoreOverrideCursor();
        initCursor_ = false;
    }
    // With HiddenForm set, the buttons and focus are left alone.
    if (!HiddenForm) {
        btnRunModel->setEnabled(true);
        // Focus is cleared first for the reason given in btnRunModelClick: disabling the focused
        // button would push focus down the tab chain.
        if (focusWidget() == btnStopModel) btnStopModel->clearFocus();
        btnStopModel->setEnabled(false);
        restoreFocusAfterRun();
    }
}

void TForm1::restoreFocusAfterRun() {
    QWidget* w = focusBeforeRun_.data();
    // The remembered widget may be gone (QPointer gives null), disabled, or outside this window;
    // in those cases focus goes to Run Model.
    if (!w || w == btnStopModel || !w->isEnabled() || !isAncestorOf(w)) w = btnRunModel;
    w->setFocus(Qt::OtherFocusReason);
    focusBeforeRun_.clear();
}

// ------------------------------------------------------------------ pickers

void TForm1::pick(const char* title, const char* filter, QLineEdit* edit) {
    // A cancelled chooser leaves the edit's text unchanged. Every picker starts in DataFolder.
    guarded([&] {
        TFileRequest request;
        request.Title = QString::fromUtf8(title);
        request.Filter = QString::fromUtf8(filter);
        request.Folder = qs(DataFolder);
        if (const auto chosen = dialogs_->chooseFile(request)) edit->setText(*chosen);
    });
}

void TForm1::btnOpenBaselineSampleClick() {
    pick("Select Baseline Nereon Sample File", "CSV File (*.csv)", edtBaselineNereonSample);
}
void TForm1::btnOpenOptionSampleClick() {
    pick("Select Option Nereon Sample File", "CSV File (*.csv)", edtOptionNereonSample);
}
void TForm1::btnOpenBaselineLogicWrkbkClick() {
    pick("Select Baseline Costing Workbook", "Excel Workbook (*.xlsx)", edtBaseLogicWorkbook);
}
void TForm1::btnOpenBaselineDatabaseClick() {
    pick("Select Baseline Variable Database", "Access database (*.accdb)", edtBaselineDatabase);
}
void TForm1::btnOpenOptionLogicWrkbkClick() {
    pick("Select Option Costing Workbook", "Excel Workbook (*.xlsx)", edtOptionLogicWorkbook);
}
void TForm1::btnOpenOptionDatabaseClick() {
    pick("Select Option Variable Database", "Access database (*.accdb)", edtOptionDatabase);
}

// ------------------------------------------------------------------ the rest

void TForm1::Button2Click() {
    // The baseline workbook is chosen first and then the option workbook; cancelling either one
    // ends the handler with nothing generated.
    guarded([&] {
        TFileRequest request;
        request.Title = QStringLiteral("Select Baseline Workbook");
        request.Filter = QStringLiteral("Excel (*.xlsx)");
        request.Folder = qs(DataFolder);
        const auto baseline = dialogs_->chooseFile(request);
        if (!baseline) return;
        request.Title = QStringLiteral("Select Option Workbook");
        const auto option = dialogs_->chooseFile(request);
        if (!option) return;
        {
            // The cursor is restored when this block ends, before the "done" box appears; a throw
            // from Go restores it as well.
            WaitCursor wait;
            // The generator takes the source folder first and then the option workbook before the
            // baseline, the reverse of the order in which they were chosen.
            TQuorPreCompile generator(ss(Edit1->text()), ss(*option), ss(*baseline));
            generator.Go();
        }
        dialogs_->tell(QStringLiteral("done"));
        // After pre-compiling, the window closes.
        close();
    });
}

void TForm1::Button1Click() {
    guarded([&] {
        // A throw-away side "a": one lead-line move of 1000 persons, so that
        // its two debug files are made.
        TQuorBenefits side(*CurConfig, "a");
        side.CalcBinMove(1, 12, 1, 1000, false, btMandatory, true, false);
        side.FinishDebugFiles();
    });
}

void TForm1::CheckBox1Click() {
    // Unchecking changes nothing here; the seed already set stays in effect until the next
    // seeding.
    if (CheckBox1->isChecked()) setGlobalRandSeed(1);
}

void TForm1::CheckBox2Click() {
    guarded([&] {
        // The log line is written after the logger's state is switched to match the box.
        DebugLogger::instance().setEnabled(CheckBox2->isChecked());
        DebugLog("Codesight enabled");
    });
}

// A mean run ignores the iteration count, so the box is disabled.
void TForm1::rbMeanRunClick() { edtIterations->setEnabled(false); }
void TForm1::rbVariableRunClick() { edtIterations->setEnabled(true); }

}  // namespace quor
