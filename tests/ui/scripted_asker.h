// An asker the test answers: confirmations take the next scripted answer, messages are kept.
#pragma once

#include <deque>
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
    void showMessage(QWidget*, const QString& text, bool error) override {
        messages.emplace_back(text, error);
    }

    std::deque<bool> answers;
    std::vector<ConfirmRequest> asked;
    std::vector<std::pair<QString, bool>> messages;
};

// Puts a scripted asker into the registry and hands it back.
inline ScriptedAsker& scriptAsker(HolderRegistry& registry) {
    auto asker = std::make_unique<ScriptedAsker>();
    ScriptedAsker& held = *asker;
    registry.use(askerHolder).replace(std::move(asker));
    return held;
}

} // namespace movani::test
