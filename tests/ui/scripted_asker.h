// An asker the test answers: confirmations and asks take the next scripted answer (an ask's
// nothing is a cancel), messages are kept.
#pragma once

#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "state/holders.h"
#include "ui/widgets/asker.h"

namespace movani::test {

class ScriptedAsker : public Asker {
public:
    QCoro::Task<bool> confirm(QWidget*, ConfirmRequest request) override {
        asked.push_back(std::move(request));
        if (answers.empty()) {
            ADD_FAILURE() << "a confirmation nobody scripted: " << asked.back().title.toStdString();
            co_return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> ask(QWidget*, AskRequest request) override {
        questions.push_back(std::move(request));
        if (typed.empty()) {
            ADD_FAILURE() << "a question nobody scripted: " << questions.back().title.toStdString();
            co_return std::nullopt;
        }
        std::optional<QString> text = typed.front();
        typed.pop_front();
        co_return text;
    }
    void showMessage(QWidget*, const QString& text, bool error) override {
        messages.emplace_back(text, error);
    }
    void clearError() override { ++clearedErrors; }

    std::deque<bool> answers;
    std::vector<ConfirmRequest> asked;
    std::deque<std::optional<QString>> typed;
    std::vector<AskRequest> questions;
    std::vector<std::pair<QString, bool>> messages;
    int clearedErrors = 0;
};

// Puts a scripted asker into the registry and hands it back.
inline ScriptedAsker& scriptAsker(HolderRegistry& registry) {
    auto asker = std::make_unique<ScriptedAsker>();
    ScriptedAsker& held = *asker;
    registry.use(askerHolder).replace(std::move(asker));
    return held;
}

} // namespace movani::test
