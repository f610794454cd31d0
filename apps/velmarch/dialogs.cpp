/*
 * Implements TDialogs with modal Qt boxes and a file dialog, all parented to the widget given at
 * construction. Each call blocks until the user answers.
 */
#include "apps/velmarch/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace quor {

bool TQtDialogs::ask(const QString& question) {
    // Yes is the default button. Any result other than Yes, including closing the box, returns
    // false.
    return QMessageBox::question(parent_, QStringLiteral("Confirm"), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

void TQtDialogs::tell(const QString& text, MessageKind kind) {
    // With no parent the boxes get an empty title.
    const QString title = parent_ ? parent_->windowTitle() : QString();
    switch (kind) {
    case MessageKind::Error: QMessageBox::critical(parent_, title, text); break;
    case MessageKind::Warning: QMessageBox::warning(parent_, title, text); break;
    case MessageKind::Information: QMessageBox::information(parent_, title, text); break;
    }
}

std::optional<QString> TQtDialogs::chooseFile(const TFileRequest& request) {
    // A fresh dialog each time: a title or filter never carries over from
    // one use to the next.
    QFileDialog dialog(parent_, request.Title, request.Folder, request.Filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The mode stays AcceptOpen even for a new name; AnyFile is what lets a file that does not
    // exist yet through.
    dialog.setFileMode(request.AcceptNew ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.PresetName.isEmpty()) dialog.selectFile(request.PresetName);
    // Cancelling, or accepting with nothing selected, both return nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // cleanPath removes doubled separators and "." and ".." parts.
    return QDir::cleanPath(dialog.selectedFiles().constFirst());
}

}  // namespace quor
