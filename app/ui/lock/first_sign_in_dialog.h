// The first sign-in on this counter: the person's back-office password (and one-time code when the
// back office asks for it) and a new PIN, checked online once.
#pragma once

#include <optional>

#include <QCoroTask>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace movani {

class StationController;

class FirstSignInDialog : public QDialog {
    Q_OBJECT
public:
    FirstSignInDialog(StationController& station, QWidget* parent = nullptr);

private:
    void _refresh();
    QCoro::Task<> _submit();

    StationController& _station;
    bool _otpShown = false;
    bool _busy = false;
    std::optional<QString> _error;

    QLineEdit* _identifier = nullptr;
    QLineEdit* _password = nullptr;
    QLabel* _otpLabel = nullptr;
    QLineEdit* _otp = nullptr;
    QLineEdit* _newPin = nullptr;
    QLineEdit* _againPin = nullptr;
    QLabel* _errorLine = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _signIn = nullptr;
};

} // namespace movani
