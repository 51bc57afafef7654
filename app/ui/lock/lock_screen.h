// The lock screen: staff pick their name and type their PIN; a person without a PIN, or locked
// out, signs in once with their password. It also says when PIN sign-in cannot work.
#pragma once

#include <optional>
#include <string>

#include <QCoroTask>
#include <QWidget>

#include "data/roster_pack.h"

class QLabel;
class QVBoxLayout;

namespace movani {

class HolderRegistry;
class PinPad;
class StationController;
struct StationState;

class LockScreen : public QWidget {
    Q_OBJECT
public:
    explicit LockScreen(HolderRegistry& registry, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Goes back from the PIN pad to the names.
    void _pickAnother();
    // Rebuilds the column for the state, the selection and the message.
    void _rebuild();
    void _stateChanged(const StationState& state);
    QWidget* _buildNoPack();
    QWidget* _buildTiles(const StationState& state);
    QWidget* _buildSelected(const StaffMember& person);
    void _select(const StaffMember& person);
    void _openFirstSignIn();
    QCoro::Task<> _tryAgain();
    QCoro::Task<> _submitPin(std::string pin);

    HolderRegistry& _registry;
    StationController& _station;
    QVBoxLayout* _column = nullptr;
    QWidget* _content = nullptr;
    PinPad* _pad = nullptr;
    QLabel* _message = nullptr;

    std::optional<StaffMember> _selected;
    std::optional<QString> _messageText;
    bool _busy = false;
    bool _fetching = false;
    // What the tiles were last built from, so unrelated changes keep what is typed.
    const RosterPack* _builtPack = nullptr;
    std::vector<std::string> _builtRecent;
    QString _builtLease;
    bool _builtWindowOpen = false;
    std::optional<std::string> _builtClock;
};

} // namespace movani
