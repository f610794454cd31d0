/*
 * The window's constructor stacks two buttons above a text area that takes the spare height and
 * connects each button to its handler. Button1Click builds a default configuration, loads the
 * baseline variables, then the option variables with the baseline set passed in, and builds a
 * costing-step set from the option steps. Only the workbook's name is written to the memo.
 * Button2Click turns one formula into a script once and times Evaluations executions of it against
 * a loop that does only the random draws. Both handlers show any exception through the dialogs
 * given at construction, so none reaches Qt's event loop.
 */
#include "apps/velmarch/test_parse_window.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "apps/velmarch/dialogs.h"
#include "common/cost_vars.h"
#include "common/quor_config.h"
#include "costing/costing_steps.h"
#include "formula/number_utils.h"
#include "formula/parser.h"
#include "platform/random.h"

namespace quor {

// dialogs_ is a reference, so the TDialogs passed here must outlive the window.
TfrmTestParse::TfrmTestParse(TDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
    setObjectName(QStringLiteral("frmTestParse"));
    setWindowTitle(QStringLiteral("frmTestParse"));
    Button1 = new QPushButton(QStringLiteral("Button1"));
    Button1->setObjectName("Button1");
    Button2 = new QPushButton(QStringLiteral("Test Parse"));
    Button2->setObjectName("Button2");
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName("Memo1");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Button1);
    layout->addWidget(Button2);
    // The stretch factor 1 gives the memo all height the buttons leave.
    layout->addWidget(Memo1, 1);
    connect(Button1, &QPushButton::clicked, this, &TfrmTestParse::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmTestParse::Button2Click);
}

void TfrmTestParse::Button1Click() {
    try {
        TQuorConfig defaults;
        const auto base = TCostVars::FromDatabase(defaults.BaseVarData, nullptr);
        const auto scen = TCostVars::FromDatabase(defaults.ScenVarData, base.get());
        // The step set is built only to see that the workbook loads; it is dropped at the end of
        // the block, and a loading error goes to the catch below.
        TCostingSteps steps(*scen, defaults.ScenCostSteps, "", defaults.YearsOfAnalysis(), defaults.YearsOfOutput(),
                            false);
        Memo1->appendPlainText(QStringLiteral("Loaded ") + QString::fromStdString(defaults.ScenCostSteps));
    } catch (const std::exception& e) {
        // The message is the exception's own text, so a loading error names its cause.
        dialogs_.tell(QString::fromStdString(e.what()), MessageKind::Error);
    } catch (...) {
        dialogs_.tell(QStringLiteral("Unknown exception"), MessageKind::Error);
    }
}

void TfrmTestParse::Button2Click() {
    try {
        TParser parser;
        double a = 0, b = 0;
        parser.AddVariable("a", a);
        parser.AddVariable("b", b);
        TByteDynArray script;
        // The text is turned into a script once, before the timer starts, so the timings hold
        // executions only.
        parser.StringToScript("(a*b) - (b/1.5)", script);
        double sink = 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Evaluations; ++i) {
            a = globalRandom();
            b = globalRandom();
            // Adding each result into sink keeps the executions' results in use.
            sink += ConvertValue(*parser.Execute(script), vtDouble).Float64();
        }
        // Nanoseconds over 1e9 give seconds: 250,000,000 ns prints as "P: 0.25".
        const double parsed = timer.nsecsElapsed() / 1e9;
        timer.restart();
        // Same count and same draws without the parser, so P minus C is roughly the time spent
        // executing the script.
        for (int i = 0; i < Evaluations; ++i) {
            a = globalRandom();
            b = globalRandom();
            sink += a;
        }
        const double empty = timer.nsecsElapsed() / 1e9;
        Memo1->appendPlainText(QStringLiteral("P: %1").arg(parsed));
        Memo1->appendPlainText(QStringLiteral("C: %1").arg(empty));
        (void)sink;
    } catch (const std::exception& e) {
        dialogs_.tell(QString::fromStdString(e.what()), MessageKind::Error);
    } catch (...) {
        dialogs_.tell(QStringLiteral("Unknown exception"), MessageKind::Error);
    }
}

}  // namespace quor
