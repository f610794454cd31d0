#pragma once
// The developer's formula-engine test window, made at start and never shown:
// "Button1" loads the default variable databases into cost variables and
// builds a costing-step set from the default option workbook; "Test Parse"
// times evaluations of one formula against an empty loop of the same length.
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace quor {

class TDialogs;

class TfrmTestParse : public QWidget {
    Q_OBJECT

public:
    explicit TfrmTestParse(TDialogs& dialogs, QWidget* parent = nullptr);

    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    int Evaluations = 1000000;

public slots:
    void Button1Click();
    void Button2Click();

private:
    TDialogs& dialogs_;
};

}  // namespace quor
