/*
 * Turns the window's controls into a TMakeSampleInputs and hands it, with the test seams, to
 * MakeSample, then shows the outcome in a message box or through ShowMessage. Five "..." buttons
 * share one set of dialog settings in dialog_: each picker overwrites the folder and filter and,
 * when the button's Tag matches, the title, then puts the chosen path into its field. Compare
 * files opens two files with whatever dialog settings the last picker left and counts the columns
 * whose labels or values differ. Every slot catches its own exceptions, so none reaches the event
 * loop.
 */
#include "apps/pennick/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "common/sample_text.h"
#include "common/quor_globals.h"

namespace quor {

namespace {

// The object name lets a test find the field with findChild; the parent takes ownership through
// Qt's object tree.
QLineEdit* edit(QWidget* parent, const char* name, const char* text = "") {
    auto* e = new QLineEdit(QString::fromUtf8(text), parent);
    e->setObjectName(name);
    return e;
}

QCheckBox* check(QWidget* parent, const char* name, const char* caption, bool checked) {
    auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(name);
    c->setChecked(checked);
    return c;
}

// A tag of 0 sets no "Tag" property, and reading it later gives 0; the five pickers use tags 1 to
// 5.
QPushButton* button(QWidget* parent, const char* name, const char* caption, int tag = 0) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    if (tag) b->setProperty("Tag", tag);
    return b;
}

std::string text(const QLineEdit* e) { return e->text().toStdString(); }

// "Excel Workbook|*.xlsx" as a Qt file-dialog filter.
QString qtFilter(const QString& filter) {
    // Example: "Excel Workbook|*.xlsx" becomes "Excel Workbook (*.xlsx)"; a filter without a bar
    // is passed on unchanged.
    const int bar = filter.indexOf('|');
    if (bar < 0) return filter;
    return filter.left(bar) + " (" + filter.mid(bar + 1) + ")";
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName("Form1");
    setWindowTitle("Pennick");
    resize(788, 594);
    setFont(QFont("Tahoma"));

    // Each default text and check mark here matches the initial value of the same field in
    // TMakeSampleInputs, so a window that was never touched and a default-built input set run the
    // same job; change both together.
    edtExcelInput = edit(this, "edtExcelInput");
    btnExcelInput = button(this, "btnExcelInput", "...", 5);
    cmbOptions = new QComboBox(this);
    cmbOptions->setObjectName("cmbOptions");
    cmbOptions->addItems({"Vesk", "Vesk5L"});
    cmbOptions->setCurrentText("Vesk5L");
    edtSampleName = edit(this, "edtSampleName", "NoRep");
    edtBaselineCostWorkbook = edit(this, "edtBaselineCostWorkbook");
    btnOpenBaselineCostWorkbook = button(this, "btnOpenBaselineCostWorkbook", "...", 1);
    edtOptionCostWorkbook = edit(this, "edtOptionCostWorkbook");
    btnOpenOptionCostWorkbook = button(this, "btnOpenOptionCostWorkbook", "...", 3);
    edtBaselineDatabase = edit(this, "edtBaselineDatabase");
    btnOpenBaselineDatabase = button(this, "btnOpenBaselineDatabase", "...", 2);
    edtOptionDatabase = edit(this, "edtOptionDatabase");
    btnOpenOptionDatabase = button(this, "btnOpenOptionDatabase", "...", 4);
    edtMinPerCategory = edit(this, "edtMinPerCategory", "0");
    ckbxNoReplication = check(this, "ckbxNoReplication", "Do not replicate", true);
    ckbxMakeBaseline = check(this, "ckbxMakeBaseline", "Make Baseline", true);
    ckbxMakeOption = check(this, "ckbxMakeOption", "Make Option", true);
    chkProxyRecords = check(this, "chkProxyRecords", "Create Proxy PWS Records", true);
    chkUseSavedBins = check(this, "chkUseSavedBins", "Use Saved Bins", false);
    edtSmallProxyPop = edit(this, "edtSmallProxyPop", "3300");
    // Editable, so an LSL level other than "High" or "Low" can be typed, and it is passed on as
    // text.
    cmbxLSLLevel = new QComboBox(this);
    cmbxLSLLevel->setObjectName("cmbxLSLLevel");
    cmbxLSLLevel->setEditable(true);
    cmbxLSLLevel->addItems({"High", "Low"});
    cmbxLSLLevel->setCurrentText("High");
    edtPWS90_BP1 = edit(this, "edtPWS90_BP1", "10");
    edtPWS90_BP2 = edit(this, "edtPWS90_BP2", "15");
    // CheckBox1 and Edit1 are the profile-sample switch and its sampling rate; MakeSample reports
    // a bad rate under the label "Create Profile Sample rate:".
    CheckBox1 = check(this, "CheckBox1", "Create Profile Sample", false);
    Edit1 = edit(this, "Edit1", "0.002");
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btnMakeSample = button(this, "btnMakeSample", "Make Sample");
    btnCompareFiles = button(this, "btnCompareFiles", "Compare files");

    // The grid and the other layouts gain their parent when they are added to outer, which is
    // installed on the window by its constructor argument.
    auto* grid = new QGridLayout;
    int row = 0;
    // Each call fills one grid row (label, field, optional picker button) and moves row down by
    // one, so the calls below set the on-screen order.
    auto addRow = [&](const char* label, QWidget* field, QWidget* picker = nullptr) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        grid->addWidget(field, row, 1);
        if (picker) grid->addWidget(picker, row, 2);
        ++row;
    };
    addRow("Excel Input:", edtExcelInput, btnExcelInput);
    addRow("Option Name:", cmbOptions);
    addRow("Sample Name:", edtSampleName);
    addRow("Baseline Costing Logic Workbook:", edtBaselineCostWorkbook, btnOpenBaselineCostWorkbook);
    addRow("Option Costing Logic Workbook:", edtOptionCostWorkbook, btnOpenOptionCostWorkbook);
    addRow("Baseline Variable Database:", edtBaselineDatabase, btnOpenBaselineDatabase);
    addRow("Option Variable Database:", edtOptionDatabase, btnOpenOptionDatabase);
    addRow("Minimum # PWS per Size/SW category:", edtMinPerCategory);
    addRow("Small Proxy Cutoff Population:", edtSmallProxyPop);
    addRow("LSL Level:", cmbxLSLLevel);
    addRow("PWS90Pct Bp1:", edtPWS90_BP1);
    addRow("PWS90Pct Bp2:", edtPWS90_BP2);
    auto* checks = new QHBoxLayout;
    for (QWidget* c : {static_cast<QWidget*>(ckbxNoReplication), static_cast<QWidget*>(ckbxMakeBaseline),
                       static_cast<QWidget*>(ckbxMakeOption), static_cast<QWidget*>(chkProxyRecords),
                       static_cast<QWidget*>(chkUseSavedBins)})
        checks->addWidget(c);
    auto* profile = new QHBoxLayout;
    profile->addWidget(CheckBox1);
    profile->addWidget(Edit1);
    profile->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnMakeSample);
    buttons->addWidget(btnCompareFiles);
    buttons->addStretch();
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(checks);
    outer->addLayout(profile);
    outer->addLayout(buttons);
    outer->addWidget(Memo1, 1);

    connect(btnMakeSample, &QPushButton::clicked, this, &TForm1::btnMakeSampleClick);
    connect(btnCompareFiles, &QPushButton::clicked, this, &TForm1::btnCompareFilesClick);
    connect(btnOpenBaselineCostWorkbook, &QPushButton::clicked, this, &TForm1::btnOpenBaselineCostWorkbookClick);
    connect(btnOpenBaselineDatabase, &QPushButton::clicked, this, &TForm1::btnOpenBaselineDatabaseClick);
    connect(btnOpenOptionCostWorkbook, &QPushButton::clicked, this, &TForm1::btnOpenOptionCostWorkbookClick);
    connect(btnOpenOptionDatabase, &QPushButton::clicked, this, &TForm1::btnOpenOptionDatabaseClick);
    connect(btnExcelInput, &QPushButton::clicked, this, &TForm1::btnExcelInputClick);
}

// Every entry is copied as raw text; nothing is converted or checked here. MakeSample converts the
// numeric fields and throws an error naming the field when one fails.
TMakeSampleInputs TForm1::Inputs() const {
    TMakeSampleInputs in;
    in.ExcelInput = text(edtExcelInput);
    in.OptionName = cmbOptions->currentText().toStdString();
    in.SampleName = text(edtSampleName);
    in.BaselineCostWorkbook = text(edtBaselineCostWorkbook);
    in.OptionCostWorkbook = text(edtOptionCostWorkbook);
    in.BaselineDatabase = text(edtBaselineDatabase);
    in.OptionDatabase = text(edtOptionDatabase);
    in.MinPerCategory = text(edtMinPerCategory);
    in.NoReplication = ckbxNoReplication->isChecked();
    in.MakeBaseline = ckbxMakeBaseline->isChecked();
    in.MakeOption = ckbxMakeOption->isChecked();
    in.ProxyRecords = chkProxyRecords->isChecked();
    in.UseSavedBins = chkUseSavedBins->isChecked();
    in.SmallProxyPop = text(edtSmallProxyPop);
    in.LSLLevel = cmbxLSLLevel->currentText().toStdString();
    in.PWS90Bp1 = text(edtPWS90_BP1);
    in.PWS90Bp2 = text(edtPWS90_BP2);
    in.MakeProfileSample = CheckBox1->isChecked();
    in.SampRate = text(Edit1);
    return in;
}

void TForm1::showText(const QString& message, bool isError) {
    // When a test installs ShowMessage, it replaces both boxes, so no modal dialog blocks the
    // test.
    if (ShowMessage) {
        ShowMessage(message, isError);
        return;
    }
    if (isError)
        QMessageBox::critical(this, windowTitle(), message);
    else
        QMessageBox::information(this, windowTitle(), message);
}

QString TForm1::choose() {
    // The seam gets the filter in its "description|pattern" form, while the real dialog gets the
    // Qt form from qtFilter. Either returns an empty string when the user cancels.
    if (ChooseFile) return ChooseFile(dialog_.title, dialog_.folder, dialog_.filter);
    return QFileDialog::getOpenFileName(this, dialog_.title, dialog_.folder, qtFilter(dialog_.filter));
}

void TForm1::pick(QPushButton* b, int tag, const char* title, const char* filter, QLineEdit* target) {
    // The title is replaced only when the button's Tag equals the tag passed in; otherwise the
    // title from the previous pick stays. The folder is reset to DataFolder and the filter to the
    // given one on every call.
    if (b->property("Tag").toInt() == tag) dialog_.title = QString::fromUtf8(title);
    dialog_.folder = QString::fromStdString(DataFolder);
    dialog_.filter = QString::fromUtf8(filter);
    const QString chosen = choose();
    // A cancelled dialog leaves the field's earlier text in place.
    if (!chosen.isEmpty()) target->setText(chosen);
}

void TForm1::btnOpenBaselineCostWorkbookClick() {
    pick(btnOpenBaselineCostWorkbook, 1, "Select Baseline Costing Workbook", WorkbookFilter, edtBaselineCostWorkbook);
}
void TForm1::btnOpenBaselineDatabaseClick() {
    pick(btnOpenBaselineDatabase, 2, "Select Baseline Variable Database", DatabaseFilter, edtBaselineDatabase);
}
void TForm1::btnOpenOptionCostWorkbookClick() {
    pick(btnOpenOptionCostWorkbook, 3, "Select Option Costing Workbook", WorkbookFilter, edtOptionCostWorkbook);
}
void TForm1::btnOpenOptionDatabaseClick() {
    pick(btnOpenOptionDatabase, 4, "Select Option Variable Database", DatabaseFilter, edtOptionDatabase);
}
void TForm1::btnExcelInputClick() {
    pick(btnExcelInput, 5, "Select Nereon sample file", WorkbookFilter, edtExcelInput);
}

void TForm1::btnMakeSampleClick() {
    // No exception may cross the event loop: every failure is shown here.
    try {
        // Clock and StepsFactory are passed as they stand; when they are empty, MakeSample uses
        // the local clock and DefaultSampleSteps.
        TMakeSampleHooks hooks;
        hooks.Clock = Clock;
        hooks.Steps = StepsFactory;
        // Receives the category lines once the inventory has been read, so the memo fills before
        // the samples are written.
        hooks.Memo = [this](const std::vector<std::string>& lines) {
            for (const auto& line : lines) Memo1->appendPlainText(QString::fromStdString(line));
        };
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard's destructor runs when the try block is left, on success or by an exception,
        // so the wait cursor is always restored before any message box appears.
        struct CursorBack {
            ~CursorBack() { QApplication::restoreOverrideCursor(); }
        } cursorBack;
        MakeSample(Inputs(), hooks);
    } catch (const std::exception& e) {
        showText(QString::fromUtf8(e.what()), true);
        // The return skips the success message, so a failed run shows only its error.
        return;
    } catch (...) {
        showText("Make Sample failed with an unknown error", true);
        return;
    }
    showText("Output files written", false);
}

void TForm1::btnCompareFilesClick() {
    try {
        // Both pickers reuse dialog_ as the last "..." button left it (title, DataFolder, filter);
        // before any pick, all three are empty.
        const QString first = choose();
        if (first.isEmpty()) return;
        const QString second = choose();
        if (second.isEmpty()) return;
        // Reads the whole file and returns the reader's line count after the last line.
        auto countLines = [](const std::string& path) {
            TSampleLineReader r(path);
            std::string line;
            while (r.next(line)) {
            }
            return r.lineNumber();
        };
        const std::string a = first.toStdString(), b = second.toStdString();
        // Files of different lengths end the comparison silently: no message, and
        // LastCompareDifferences keeps its earlier value.
        if (countLines(a) != countLines(b)) return;
        TSampleLineReader ra(a), rb(b);
        std::string la, lb;
        // The first line of each file holds the column labels; the data rows start after it.
        ra.next(la);
        rb.next(lb);
        const auto labelsA = splitAtCommas(la), labelsB = splitAtCommas(lb);
        std::vector<std::string> fa, fb;
        int differences = 0;
        // Stops at the end of either file; the counts already matched, so both end together.
        while (ra.next(la) && rb.next(lb)) {
            splitAtCommas(la, fa);
            splitAtCommas(lb, fb);
            // Columns run to the longer row, so a column present in only one file always counts as
            // a difference.
            const size_t n = std::max(fa.size(), fb.size());
            for (size_t i = 0; i < n; ++i) {
                const std::string* la_ = i < labelsA.size() ? &labelsA[i] : nullptr;
                const std::string* lb_ = i < labelsB.size() ? &labelsB[i] : nullptr;
                const bool sameLabel = la_ && lb_ && *la_ == *lb_;
                const bool sameValue = i < fa.size() && i < fb.size() && fa[i] == fb[i];
                // Each column of each row adds at most one. Example: labels "a,b" against "a,c"
                // and rows "1,2" against "1,2" add 1 per row, from column b's label alone.
                if (!sameLabel || !sameValue) ++differences;
            }
        }
        // Stored only when the whole comparison finished; an exception leaves the previous tally.
        lastCompareDifferences_ = differences;
    } catch (const std::exception& e) {
        showText(QString::fromUtf8(e.what()), true);
        return;
    }
    showText("Done", false);
}

}  // namespace quor
