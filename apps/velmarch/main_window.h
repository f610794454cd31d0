#pragma once
// Velmarch's main window: every setting of a run, "Run Model" with its
// progress and "Stop Model", the six file pickers, the configuration loaded
// at the first activation, and the developer aids ("PreCompile", "Test
// Parser", "CodeSite logging"). A run runs in the window's thread; the
// progress handler processes pending events, which keeps the window alive.
//
// Questions, messages and file choices go through a TDialogs (real dialogs
// unless the tests install scripted ones). No exception leaves a handler:
// each one shows it and the window stays usable.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "apps/velmarch/dialogs.h"
#include "model/run_controller.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace quor {

class TQuorConfig;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // The folder globals must be set (the program sets them before).
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The tests' seams: scripted dialogs (the window keeps using them; the
    // caller keeps them alive) and the cost engine a run gets.
    void setDialogs(TDialogs* dialogs) { dialogs_ = dialogs ? dialogs : qtDialogs_.get(); }
    TDialogs& dialogs() const { return *dialogs_; }
    TCostEngineFactory CostEngineFactory;  // empty: the run's default engine
    // Called inside every progress call after the text is shown (tests).
    std::function<void(const std::string& msg)> OnProgressHook;

    TQuorConfig& Config() const { return *CurConfig; }

    // ---- fields
    std::string RunName;
    std::string OptionName;
    bool InitShow = false;
    bool InitActive = true;
    bool Stop = false;
    bool HiddenForm = false;
    std::string CCTCostEquationLevel;
    bool ModelRunning = false;
    std::string CurRunOutput;
    // What the last run reported (empty before the first).
    TRunOutcome LastOutcome;

    // ---- controls (objectName = the member's name)
    QLineEdit* edtRunName = nullptr;
    QComboBox* cmbOptions = nullptr;
    QPlainTextEdit* mmDescription = nullptr;
    QLineEdit* edtBaselineNereonSample = nullptr;
    QLineEdit* edtOptionNereonSample = nullptr;
    QLineEdit* edtBaseLogicWorkbook = nullptr;
    QLineEdit* edtOptionLogicWorkbook = nullptr;
    QLineEdit* edtBaselineDatabase = nullptr;
    QLineEdit* edtOptionDatabase = nullptr;
    QRadioButton* rbCWS = nullptr;
    QRadioButton* rbNTNCWS = nullptr;
    QRadioButton* rbBoth = nullptr;
    QRadioButton* rb3Pct = nullptr;
    QRadioButton* rb7Pct = nullptr;
    QRadioButton* rbMeanRun = nullptr;
    QRadioButton* rbVariableRun = nullptr;
    QLineEdit* edtIterations = nullptr;
    QRadioButton* rbFullRun = nullptr;
    QRadioButton* rbBaselineOnly = nullptr;
    QRadioButton* rbOptionOnly = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* chkLeadBins = nullptr;
    QCheckBox* cbDebug = nullptr;
    QCheckBox* cbCCTToFull = nullptr;
    QLineEdit* edtSmallProxyPop = nullptr;
    QLineEdit* edtPWS90_BP1 = nullptr;
    QLineEdit* edtPWS90_BP2 = nullptr;
    QComboBox* cmbSchoolOption = nullptr;
    QCheckBox* chkSmallSysFlex = nullptr;
    QCheckBox* cbNoBLAvg = nullptr;
    QComboBox* cmbCCTCostEq = nullptr;
    QLineEdit* edIQVS = nullptr;
    QLineEdit* edIQDR = nullptr;
    QLineEdit* edCVDR = nullptr;
    QLineEdit* edChildBL = nullptr;
    QLineEdit* edtVolProg = nullptr;
    QCheckBox* cbBenAll = nullptr;
    QCheckBox* cbBenByYear = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* lbStat = nullptr;
    QLabel* Label21 = nullptr;
    QLabel* Label22 = nullptr;
    QPushButton* btnRunModel = nullptr;
    QPushButton* btnStopModel = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* btnOpenBaselineSample = nullptr;
    QPushButton* btnOpenOptionSample = nullptr;
    QPushButton* btnOpenBaselineLogicWrkbk = nullptr;
    QPushButton* btnOpenBaselineDatabase = nullptr;
    QPushButton* btnOpenOptionLogicWrkbk = nullptr;
    QPushButton* btnOpenOptionDatabase = nullptr;

public slots:
    void FormActivate();
    void btnRunModelClick();
    void btnStopModelClick();
    void Button1Click();
    void Button2Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void rbMeanRunClick();
    void rbVariableRunClick();
    void btnOpenBaselineSampleClick();
    void btnOpenOptionSampleClick();
    void btnOpenBaselineLogicWrkbkClick();
    void btnOpenBaselineDatabaseClick();
    void btnOpenOptionLogicWrkbkClick();
    void btnOpenOptionDatabaseClick();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildControls();
    void connectHandlers();
    // Runs a handler's body; an exception is shown, never passed on.
    template <class F>
    void guarded(F&& body);
    void showError(const std::string& text);

    void ShowProgress(const std::string& Msg, bool& Stop);
    void ModelIsDone(const TRunOutcome& outcome);
    void configToShownControls();
    void controlsToConfig();
    void pick(const char* title, const char* filter, QLineEdit* edit);
    bool loadConfiguration(const QString& fileName);
    void restoreFocusAfterRun();

    std::unique_ptr<TQuorConfig> CurConfig;
    std::unique_ptr<TRunController> QuorModel;
    std::unique_ptr<TQtDialogs> qtDialogs_;
    TDialogs* dialogs_ = nullptr;
    bool activating_ = false;
    bool closeAfterRun_ = false;
    bool initCursor_ = false;
    QPointer<QWidget> focusBeforeRun_;
};

// The folder the generated evaluator source is written to by "PreCompile"
// (the checkout this program was built from).
QString CompiledSourceFolder();

// "Compiled Costs Base: ..." and "Compiled Costs Option: ..." of the carried
// evaluators.
QString CompiledStampBaseText();
QString CompiledStampOptionText();

// The text of a numeric edit as an integer; throws EConvertError naming the
// label and the text when it is not one.
int32_t IntegerOfEdit(const QString& text, const QString& label);

}  // namespace quor
