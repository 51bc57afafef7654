// The set-up screen: a manager signs in, picks the branch, names the counter and registers the
// computer; a closing card then shows the counter's code and leads on to staff sign-in.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>
#include <QWidget>

#include "api/station_api.h"
#include "state/identity.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace movani {

class HolderRegistry;
class StationController;

class SetupScreen : public QWidget {
    Q_OBJECT
public:
    explicit SetupScreen(HolderRegistry& registry, QWidget* parent = nullptr);

private:
    QWidget* _buildSignIn();
    QWidget* _buildEnrolment();
    QWidget* _buildClosing();
    // Shows the step the state calls for, with its texts and what is enabled.
    void _refresh();
    // Puts the keyboard where the shown step starts: its first empty field, or its button.
    void _focusStep();
    QCoro::Task<> _signIn();
    QCoro::Task<> _enroll();

    HolderRegistry& _registry;
    StationController& _station;

    std::optional<std::string> _managerToken;
    std::vector<BranchChoice> _branches;
    std::optional<std::string> _selectedBranch;
    std::optional<Identity> _identity;
    bool _busy = false;
    std::optional<QString> _error;

    QLabel* _subtitle = nullptr;
    QWidget* _signInStep = nullptr;
    QWidget* _enrolmentStep = nullptr;
    QWidget* _closingStep = nullptr;
    QWidget* _shownStep = nullptr;
    QPushButton* _continueButton = nullptr;
    QLabel* _errorLine = nullptr;

    QLineEdit* _server = nullptr;
    QLineEdit* _business = nullptr;
    QLineEdit* _identifier = nullptr;
    QLineEdit* _password = nullptr;
    QPushButton* _signInButton = nullptr;

    QWidget* _listedBranches = nullptr;
    QComboBox* _branchBox = nullptr;
    QLabel* _noBranchList = nullptr;
    QLineEdit* _typedBranch = nullptr;
    QLabel* _typedBranchLabel = nullptr;
    QLabel* _typedBranchHint = nullptr;
    QLineEdit* _counterName = nullptr;
    QPushButton* _registerButton = nullptr;
    QPushButton* _backButton = nullptr;

    QLabel* _stationCode = nullptr;
    QLabel* _counterLine = nullptr;
    QLabel* _numberingLine = nullptr;
    QLabel* _keyNote = nullptr;
};

} // namespace movani
