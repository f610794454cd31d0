#pragma once
// Every question, message and file choice of Velmarch's windows goes through
// one small interface, so that the tests can answer them without a dialog
// ever blocking: TQtDialogs shows real ones, the tests script the answers.
#include <QString>
#include <optional>

#include "platform/message_sink.h"

class QWidget;

namespace quor {

// One file choice: Qt filter form ("CSV File (*.csv)"), starting folder and
// preset file name (empty for none). AcceptNew allows a name that does not
// exist yet (naming a run), otherwise only existing files are accepted.
struct TFileRequest {
    QString Title;
    QString Filter;
    QString Folder;
    QString PresetName;
    bool AcceptNew = false;
};

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // A Yes/No confirmation; true for Yes.
    virtual bool ask(const QString& question) = 0;
    virtual void tell(const QString& text, MessageKind kind = MessageKind::Information) = 0;
    // The chosen file's full name, or nothing when the user cancels.
    virtual std::optional<QString> chooseFile(const TFileRequest& request) = 0;
};

class TQtDialogs : public TDialogs {
public:
    explicit TQtDialogs(QWidget* parent) : parent_(parent) {}
    bool ask(const QString& question) override;
    void tell(const QString& text, MessageKind kind) override;
    std::optional<QString> chooseFile(const TFileRequest& request) override;

private:
    QWidget* parent_;
};

}  // namespace quor
