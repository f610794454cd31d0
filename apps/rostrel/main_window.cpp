/*
 * Builds the cloner's window. It has two group boxes of path edits with "..." pickers, a read-only
 * memo and a Make Sample button. The pickers share one file dialog, and the source-sample pickers
 * also copy the chosen file's name into the matching new-sample edit. Make Sample gathers the
 * eight edits into TClonePaths and calls MakeSample with the memo as its line sink, while messages
 * from the message sink are shown as boxes. When presenter_ or picker_ is set, it replaces the
 * message boxes or the dialog.
 */
#include "apps/rostrel/main_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "apps/rostrel/sample_cloner.h"
#include "platform/paths.h"

namespace quor {

namespace {

// Restores the cursor however the work ends.
struct WaitCursor {
    // Restoring in the destructor undoes the override even when MakeSample throws.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The widgets go into the grid, whose layout reparents them to the group box; a button is made
// only when an out-pointer is given.
QLineEdit* addRow(QGridLayout* grid, int row, const char* label, const char* editName, QPushButton** button,
                  const char* buttonName) {
    grid->addWidget(new QLabel(QString::fromUtf8(label)), row, 0);
    auto* edit = new QLineEdit;
    edit->setObjectName(editName);
    grid->addWidget(edit, row, 1);
    if (button) {
        *button = new QPushButton(QStringLiteral("..."));
        (*button)->setObjectName(buttonName);
        (*button)->setFixedWidth(30);
        grid->addWidget(*button, row, 2);
    }
    return edit;
}

}  // namespace

// Every widget ends up parented to this window through its layouts, so all are freed with it.
TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName("TForm1");
    setWindowTitle(QStringLiteral("Rostrel"));
    setFont(QFont(QStringLiteral("Tahoma")));
    resize(574, 580);

    auto* baseline = new QGroupBox(QStringLiteral("Baseline"));
    auto* bGrid = new QGridLayout(baseline);
    edtBaselineSource = addRow(bGrid, 0, "Source Sample:", "edtBaselineSource", &btnBaselineSourceSample,
                               "btnBaselineSourceSample");
    edtSourceBaselineDatabase = addRow(bGrid, 1, "Source Baseline Database:", "edtSourceBaselineDatabase",
                                       &btnSourceBaselineDatabase, "btnSourceBaselineDatabase");
    edtNewBaselineDatabase = addRow(bGrid, 2, "New Baseline Database :", "edtNewBaselineDatabase",
                                    &btnNewSampleDatabaseName, "btnNewSampleDatabaseName");
    // The new sample name has no picker: it is typed in or filled from the source-sample pick.
    edtNewBaselineSample = addRow(bGrid, 3, "New Baseline Sample:", "edtNewBaselineSample", nullptr, nullptr);

    auto* option = new QGroupBox(QStringLiteral("Option"));
    auto* oGrid = new QGridLayout(option);
    edtOptionSource = addRow(oGrid, 0, "Source Sample:", "edtOptionSource", &btnSourceOptionSample,
                             "btnSourceOptionSample");
    edtSourceOptionDatabase = addRow(oGrid, 1, "Source Option Database:", "edtSourceOptionDatabase",
                                     &btnSourceOptionDatabase, "btnSourceOptionDatabase");
    edtNewOptionDatabase = addRow(oGrid, 2, "New Option Database :", "edtNewOptionDatabase", &btnNewOptionDatabase,
                                  "btnNewOptionDatabase");
    edtNewOptionSample = addRow(oGrid, 3, "New Option Sample:", "edtNewOptionSample", nullptr, nullptr);

    // The two groups' edits line up under one another.
    int labelWidth = 0;
    for (QGroupBox* g : {baseline, option})
        for (QLabel* l : g->findChildren<QLabel*>()) labelWidth = std::max(labelWidth, l->sizeHint().width());
    bGrid->setColumnMinimumWidth(0, labelWidth);
    oGrid->setColumnMinimumWidth(0, labelWidth);

    auto* memoLabel = new QLabel(QStringLiteral("Input Variables with different values:"));
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName("Memo1");
    // The memo is read-only, so only appended memo lines fill it.
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoLabel->setBuddy(Memo1);

    btnMakeSample = new QPushButton(QStringLiteral("Make Sample"));
    btnMakeSample->setObjectName("btnMakeSample");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(baseline);
    layout->addWidget(option);
    layout->addWidget(memoLabel);
    // A stretch of 1 gives the memo any extra height when the window grows.
    layout->addWidget(Memo1, 1);
    layout->addWidget(btnMakeSample, 0, Qt::AlignRight);

    // One dialog serves all six pickers, so each starts where the last ended.
    OpenDialog1 = new QFileDialog(this);
    // ExistingFile means every picker, including the two "New ... Database" ones, can only choose
    // a file that already exists.
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);

    connect(btnBaselineSourceSample, &QPushButton::clicked, this, &TForm1::btnBaselineSourceSampleClick);
    connect(btnSourceBaselineDatabase, &QPushButton::clicked, this, &TForm1::btnSourceBaselineDatabaseClick);
    connect(btnNewSampleDatabaseName, &QPushButton::clicked, this, &TForm1::btnNewSampleDatabaseNameClick);
    connect(btnSourceOptionSample, &QPushButton::clicked, this, &TForm1::btnSourceOptionSampleClick);
    connect(btnSourceOptionDatabase, &QPushButton::clicked, this, &TForm1::btnSourceOptionDatabaseClick);
    connect(btnNewOptionDatabase, &QPushButton::clicked, this, &TForm1::btnNewOptionDatabaseClick);
    connect(btnMakeSample, &QPushButton::clicked, this, &TForm1::btnMakeSampleClick);
}

TForm1::~TForm1() = default;

void TForm1::showText(MessageKind kind, const QString& text) {
    // When a presenter is set, no message box is shown at all.
    if (presenter_) {
        presenter_(kind, text);
        return;
    }
    if (kind == MessageKind::Error)
        QMessageBox::critical(this, windowTitle(), text);
    else
        QMessageBox::information(this, windowTitle(), text);
}

void TForm1::pick(QLineEdit* edit, QLineEdit* nameEdit) {
    // No exception may leave a slot: Qt's event loop cannot carry it.
    try {
        QString chosen;
        if (picker_) {
            chosen = picker_();
        } else if (OpenDialog1->exec() == QDialog::Accepted && !OpenDialog1->selectedFiles().isEmpty()) {
            chosen = OpenDialog1->selectedFiles().constFirst();
        }
        // A cancelled dialog, or an empty choice, leaves the edits unchanged.
        if (chosen.isEmpty()) return;
        edit->setText(chosen);
        // Only the name is copied, overwriting any typed text, so "/data/s/base.csv" puts
        // "base.csv" in the new sample edit.
        if (nameEdit) nameEdit->setText(QString::fromStdString(extractFileName(chosen.toStdString())));
    } catch (const std::exception& e) {
        showText(MessageKind::Error, QString::fromStdString(e.what()));
    } catch (...) {
        showText(MessageKind::Error, QStringLiteral("Unknown error"));
    }
}

// Only the two source-sample pickers also fill a new-sample edit.
void TForm1::btnBaselineSourceSampleClick() { pick(edtBaselineSource, edtNewBaselineSample); }
void TForm1::btnSourceBaselineDatabaseClick() { pick(edtSourceBaselineDatabase, nullptr); }
void TForm1::btnNewSampleDatabaseNameClick() { pick(edtNewBaselineDatabase, nullptr); }
void TForm1::btnSourceOptionSampleClick() { pick(edtOptionSource, edtNewOptionSample); }
void TForm1::btnSourceOptionDatabaseClick() { pick(edtSourceOptionDatabase, nullptr); }
void TForm1::btnNewOptionDatabaseClick() { pick(edtNewOptionDatabase, nullptr); }

void TForm1::btnMakeSampleClick() {
    // The edits are taken as they stand, with no trimming or checks here.
    auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
    TClonePaths paths;
    paths.BaselineSource = text(edtBaselineSource);
    paths.SourceBaselineDatabase = text(edtSourceBaselineDatabase);
    paths.NewBaselineDatabase = text(edtNewBaselineDatabase);
    paths.NewBaselineSample = text(edtNewBaselineSample);
    paths.OptionSource = text(edtOptionSource);
    paths.SourceOptionDatabase = text(edtSourceOptionDatabase);
    paths.NewOptionDatabase = text(edtNewOptionDatabase);
    paths.NewOptionSample = text(edtNewOptionSample);

    // Messages of the comparison ("Could not locate: ") come as message boxes.
    FunctionSink sink([this](MessageKind kind, const std::string& message) {
        showText(kind, QString::fromStdString(message));
    });
    try {
        // The window's sink stays installed until the try block ends, after the success box.
        ScopedMessageSink scoped(sink);
        {
            // The inner block restores the cursor before the success box appears; on an exception,
            // unwinding restores it before the error box.
            WaitCursor wait;
            // Lines are appended as they arrive, and the memo is never cleared, so lines from
            // earlier runs remain.
            MakeSample(paths, [this](const std::string& line) {
                Memo1->appendPlainText(QString::fromStdString(line));
            });
        }
        showText(MessageKind::Information, QStringLiteral("Output files written"));
    } catch (const std::exception& e) {
        showText(MessageKind::Error, QString::fromStdString(e.what()));
    } catch (...) {
        showText(MessageKind::Error, QStringLiteral("Unknown error"));
    }
}

}  // namespace quor
