// The real dialogs behind the window's dialog interface, answered by a timer
// that finds the open modal dialog however long it takes to come: what each
// one asks and offers, and that every file choice takes its title, filter
// and folder from its own request.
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

// Runs `call`, which opens one modal dialog, and calls `answer` with that
// dialog once it is open; the answer must close it. The answer waits as
// long as the call runs, however slowly the dialog comes: a call blocks
// while its dialog is open, so a call that has returned with the answer
// still waiting opened no dialog. Returns what the call returns.
template <class Call>
auto answering(std::function<void(QWidget*)> answer, Call call) {
    auto* poll = new QTimer;
    auto waiting = std::make_shared<bool>(true);
    ++waitingAnswers;
    auto stop = [poll, waiting] {
        poll->stop();
        poll->deleteLater();
        *waiting = false;
        --waitingAnswers;
    };
    QObject::connect(poll, &QTimer::timeout, [answer, stop] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        stop();
        answer(modal);
        if (modal->isVisible()) {
            ADD_FAILURE() << "a dialog was left open: " << modal->windowTitle().toStdString();
            dismiss(modal);
        }
    });
    poll->start(10);
    // Stops the poll even when the call throws.
    struct Done {
        std::shared_ptr<bool> waiting;
        std::function<void()> stop;
        ~Done() {
            if (!*waiting) return;
            ADD_FAILURE() << "no dialog opened";
            stop();
        }
    } done{waiting, stop};
    return call();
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
        const bool answer = answering(
            [&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                ASSERT_NE(box, nullptr);
                shown = box->text();
                offered = box->standardButtons();
                box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            },
            [&] { return dialogs.ask("Run with current settings?"); });
        EXPECT_EQ(answer, yes);
        EXPECT_EQ(shown, "Run with current settings?");
        EXPECT_EQ(offered, QMessageBox::Yes | QMessageBox::No);
    }
}

TEST_F(QtDialogsTest, TellShowsTheTextUnderTheWindowsCaption) {
    QString shown, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    answering(
        [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            shown = box->text();
            title = box->windowTitle();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        },
        [&] { dialogs.tell("The sample file x.csv cannot be opened", MessageKind::Error); });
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
    const auto picked = answering(
        [&](QWidget* w) {
            first = readDialog(w);
            auto* d = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(d, nullptr);
            d->selectFile(existing);
            static_cast<QDialog*>(d)->accept();
        },
        [&] { return dialogs.chooseFile(pick); });
    EXPECT_EQ(picked, std::optional<QString>(existing));
    EXPECT_EQ(first.title, "Select Baseline Nereon Sample File");
    EXPECT_EQ(first.filters, QStringList{"CSV File (*.csv)"});
    EXPECT_EQ(first.directory, folder);
    EXPECT_EQ(first.mode, QFileDialog::ExistingFile);

    // The run file right after: no title, its own filter, a preset name that
    // does not exist yet accepted.
    TFileRequest runFile{"", "KV Config (*.kvc)", folder, "Spring", true};
    Offered second;
    const auto named = answering(
        [&](QWidget* w) {
            second = readDialog(w);
            qobject_cast<QDialog*>(w)->accept();
        },
        [&] { return dialogs.chooseFile(runFile); });
    EXPECT_NE(second.title, first.title);
    EXPECT_EQ(second.filters, QStringList{"KV Config (*.kvc)"});
    EXPECT_EQ(second.directory, folder);
    EXPECT_EQ(second.mode, QFileDialog::AnyFile);
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(QFileInfo(*named).fileName(), "Spring");
    EXPECT_EQ(QFileInfo(*named).absolutePath(), folder);
}

TEST_F(QtDialogsTest, CancelGivesNothing) {
    TFileRequest pick{"Select Option Costing Workbook", "Excel Workbook (*.xlsx)",
                      QString::fromStdString(dir.path.string()), "", false};
    EXPECT_EQ(answering([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); }, [&] { return dialogs.chooseFile(pick); }),
              std::nullopt);
}

}  // namespace
}  // namespace quor::test
