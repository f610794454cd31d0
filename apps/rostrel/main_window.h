#pragma once
// Rostrel's window: a source baseline sample with its source and new
// baseline databases, a source option sample with its source and new option
// databases, the names of the two new samples, a memo of what differs and
// "Make Sample". The window sets no folder globals; every path comes from
// its edits.
#include <QWidget>
#include <functional>

#include "platform/message_sink.h"

class QFileDialog;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quor {

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Seams for the tests: the file chosen by a picker (empty when the user
    // cancels) and the message boxes.
    using FilePicker = std::function<QString()>;
    using MessagePresenter = std::function<void(MessageKind, const QString&)>;
    void setFilePicker(FilePicker picker) { picker_ = std::move(picker); }
    void setMessagePresenter(MessagePresenter presenter) { presenter_ = std::move(presenter); }

    QLineEdit* edtBaselineSource = nullptr;
    QLineEdit* edtSourceBaselineDatabase = nullptr;
    QLineEdit* edtNewBaselineDatabase = nullptr;
    QLineEdit* edtNewBaselineSample = nullptr;
    QLineEdit* edtOptionSource = nullptr;
    QLineEdit* edtSourceOptionDatabase = nullptr;
    QLineEdit* edtNewOptionDatabase = nullptr;
    QLineEdit* edtNewOptionSample = nullptr;
    QPushButton* btnBaselineSourceSample = nullptr;
    QPushButton* btnSourceBaselineDatabase = nullptr;
    QPushButton* btnNewSampleDatabaseName = nullptr;
    QPushButton* btnSourceOptionSample = nullptr;
    QPushButton* btnSourceOptionDatabase = nullptr;
    QPushButton* btnNewOptionDatabase = nullptr;
    QPushButton* btnMakeSample = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

public slots:
    void btnBaselineSourceSampleClick();
    void btnSourceBaselineDatabaseClick();
    void btnNewSampleDatabaseNameClick();
    void btnSourceOptionSampleClick();
    void btnSourceOptionDatabaseClick();
    void btnNewOptionDatabaseClick();
    void btnMakeSampleClick();

private:
    // Shows the shared dialog; puts the chosen path into `edit` and, for a
    // sample picker, its bare file name into `nameEdit`.
    void pick(QLineEdit* edit, QLineEdit* nameEdit);
    void showText(MessageKind kind, const QString& text);

    QFileDialog* OpenDialog1 = nullptr;
    FilePicker picker_;
    MessagePresenter presenter_;
};

}  // namespace quor
