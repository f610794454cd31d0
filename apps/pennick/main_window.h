#pragma once
// Pennick's one window: the inventory, sample and option names, the two
// variable databases, the option costing workbook and the replication and
// proxy settings; "Make Sample" builds both samples and the run log,
// "Compare files" is a developer aid.
#include <QWidget>

#include <ctime>
#include <functional>

#include "apps/pennick/make_sample.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quor {

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    // Seams for a test: the file picker (title, initial folder, filter in
    // the "description|pattern" form; returns "" when cancelled), the
    // message box and the clock of the run log.
    std::function<QString(const QString& title, const QString& folder, const QString& filter)> ChooseFile;
    std::function<void(const QString& text, bool isError)> ShowMessage;
    std::function<std::tm()> Clock;
    // Makes each side's costing services; the costing-step sets when empty.
    TSampleStepsFactory StepsFactory;

    static constexpr const char* WorkbookFilter = "Excel Workbook|*.xlsx";
    static constexpr const char* DatabaseFilter = "Access database|*.accdb";

    // The settings as the controls hold them.
    TMakeSampleInputs Inputs() const;
    // The last Compare files tally: columns whose labels or values differed.
    int LastCompareDifferences() const { return lastCompareDifferences_; }

    QLineEdit* edtExcelInput;
    QPushButton* btnExcelInput;
    QComboBox* cmbOptions;
    QLineEdit* edtSampleName;
    QLineEdit* edtBaselineCostWorkbook;
    QPushButton* btnOpenBaselineCostWorkbook;
    QLineEdit* edtOptionCostWorkbook;
    QPushButton* btnOpenOptionCostWorkbook;
    QLineEdit* edtBaselineDatabase;
    QPushButton* btnOpenBaselineDatabase;
    QLineEdit* edtOptionDatabase;
    QPushButton* btnOpenOptionDatabase;
    QLineEdit* edtMinPerCategory;
    QCheckBox* ckbxNoReplication;
    QCheckBox* ckbxMakeBaseline;
    QCheckBox* ckbxMakeOption;
    QCheckBox* chkProxyRecords;
    QCheckBox* chkUseSavedBins;
    QLineEdit* edtSmallProxyPop;
    QComboBox* cmbxLSLLevel;
    QLineEdit* edtPWS90_BP1;
    QLineEdit* edtPWS90_BP2;
    QCheckBox* CheckBox1;
    QLineEdit* Edit1;
    QPlainTextEdit* Memo1;
    QPushButton* btnMakeSample;
    QPushButton* btnCompareFiles;

public slots:
    void btnMakeSampleClick();
    void btnCompareFilesClick();
    void btnOpenBaselineCostWorkbookClick();
    void btnOpenBaselineDatabaseClick();
    void btnOpenOptionCostWorkbookClick();
    void btnOpenOptionDatabaseClick();
    void btnExcelInputClick();

private:
    // The shared dialog's settings, kept between pickers as one dialog keeps them.
    struct DialogState {
        QString title, folder, filter;
    } dialog_;
    void pick(QPushButton* button, int tag, const char* title, const char* filter, QLineEdit* target);
    QString choose();
    void showText(const QString& text, bool isError);
    int lastCompareDifferences_ = -1;
};

}  // namespace quor
