#pragma once
// Dialogs answered from a script: each question takes the next queued answer
// (No when none is left), each file choice the next queued file (cancel when
// none is left); every call is recorded, so a test sees what was asked.
#include <QString>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "apps/velmarch/dialogs.h"

namespace quor::test {

class ScriptedDialogs : public TDialogs {
public:
    bool ask(const QString& question) override {
        questions.push_back(question.toStdString());
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void tell(const QString& text, MessageKind kind) override {
        told.push_back(text.toStdString());
        toldKinds.push_back(kind);
    }
    std::optional<QString> chooseFile(const TFileRequest& request) override {
        requests.push_back(request);
        if (files.empty()) return std::nullopt;
        auto f = files.front();
        files.pop_front();
        if (!f) return std::nullopt;
        return QString::fromStdString(*f);
    }

    std::deque<bool> answers;
    std::deque<std::optional<std::string>> files;
    std::vector<std::string> questions;
    std::vector<std::string> told;
    std::vector<MessageKind> toldKinds;
    std::vector<TFileRequest> requests;
};

}  // namespace quor::test
