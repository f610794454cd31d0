// The real dialogs behind the window's dialog interface, answered by a timer
// that finds the open modal dialog: what each one asks and offers, and that
// every file choice takes its title, filter and folder from its own request.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>

#include "window_test_util.h"

namespace quor::test {
namespace {

// Answers waiting for their dialog: a modal dialog open while none waits is
// one that no test answers.
int waitingAnswers = 0;

// Closes a dialog the test did not close.
void dismiss(QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
    else modal->close();
}

// Calls `answer` with the next modal dialog once it is open; the answer
// must close it.
void whenModal(std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer;
    auto started = std::make_shared<int>(0);
    ++waitingAnswers;
    QObject::connect(poll, &QTimer::timeout, [poll, started, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal) {
            poll->stop();
            poll->deleteLater();
            --waitingAnswers;
            answer(modal);
            if (modal->isVisible()) {
                ADD_FAILURE() << "a dialog was left open: " << modal->windowTitle().toStdString();
                dismiss(modal);
            }
        } else if (++*started > 500) {
            poll->stop();
            poll->deleteLater();
            --waitingAnswers;
            ADD_FAILURE() << "no dialog opened";
        }
    });
    poll->start(10);
}

class QtDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent.setWindowTitle("Corvane Quor");
        // A dialog that no answer waits for is closed before it can hang the
        // test: decided by what is open, never by how long it has been.
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (waitingAnswers > 0) return;
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "a dialog nobody answers was opened: " << modal->windowTitle().toStdString();
                dismiss(modal);
            }
        });
        guard.start(10);
    }
    QApplication& app = application();  // before any widget
    QWidget parent;
    TQtDialogs dialogs{&parent};
    QTimer guard;
    testutil::TempDir dir;
};

TEST_F(QtDialogsTest, AskOffersYesAndNo) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        QString shown;
        QMessageBox::StandardButtons offered;
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            shown = box->text();
            offered = box->standardButtons();
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
            EXPECT_EQ(dialogs.ask("Run with current settings?"), yes);
        EXPECT_EQ(shown, "Run with current settings?");
        EXPECT_EQ(offered, QMessageBox::Yes | QMessageBox::No);
    }
}

TEST_F(QtDialogsTest, TellShowsTheTextUnderTheWindowsCaption) {
    QString shown, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        shown = box->text();
        title = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    dialogs.tell("The sample file x.csv cannot be opened", MessageKind::Error);
    EXPECT_EQ(shown, "The sample file x.csv cannot be opened");
    EXPECT_EQ(title, "Corvane Quor");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

struct Offered {
    QString title, directory;
    QStringList filters, selected;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
};

Offered readDialog(QWidget* w) {
    Offered o;
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d) return o;
    o.title = d->windowTitle();
    o.directory = d->directory().absolutePath();
    o.filters = d->nameFilters();
    o.selected = d->selectedFiles();
    o.mode = d->fileMode();
    return o;
}

TEST_F(QtDialogsTest, EachFileChoiceSetsItsOwnTitleFilterAndFolder) {
    const QString folder = QString::fromStdString(dir.path.string());
    const QString existing = QString::fromStdString(dir.file("Base.csv"));
    std::ofstream(existing.toStdString()) << "x";

    // A picker: title, filter and folder as asked, an existing file chosen.
    TFileRequest pick{"Select Baseline Nereon Sample File", "CSV File (*.csv)", folder, "", false};
    Offered first;
    whenModal([&](QWidget* w) {
        first = readDialog(w);
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->selectFile(existing);
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(dialogs.chooseFile(pick), std::optional<QString>(existing));
    EXPECT_EQ(first.title, "Select Baseline Nereon Sample File");
    EXPECT_EQ(first.filters, QStringList{"CSV File (*.csv)"});
    EXPECT_EQ(first.directory, folder);
    EXPECT_EQ(first.mode, QFileDialog::ExistingFile);

    // The run file right after: no title, its own filter, a preset name that
    // does not exist yet accepted.
    TFileRequest runFile{"", "KV Config (*.kvc)", folder, "Spring", true};
    Offered second;
    whenModal([&](QWidget* w) {
        second = readDialog(w);
        qobject_cast<QDialog*>(w)->accept();
    });
    const auto named = dialogs.chooseFile(runFile);
    EXPECT_NE(second.title, first.title);
    EXPECT_EQ(second.filters, QStringList{"KV Config (*.kvc)"});
    EXPECT_EQ(second.directory, folder);
    EXPECT_EQ(second.mode, QFileDialog::AnyFile);
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(QFileInfo(*named).fileName(), "Spring");
    EXPECT_EQ(QFileInfo(*named).absolutePath(), folder);
}

TEST_F(QtDialogsTest, CancelGivesNothing) {
    whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    TFileRequest pick{"Select Option Costing Workbook", "Excel Workbook (*.xlsx)",
                      QString::fromStdString(dir.path.string()), "", false};
    EXPECT_EQ(dialogs.chooseFile(pick), std::nullopt);
}

}  // namespace
}  // namespace quor::test
