/*
 * Gathers an identifier, a password, an optional one-time code and a new PIN, and hands them to
 * the station controller in one coroutine. _submit() checks the PIN pair locally, raises _busy,
 * awaits the controller and then either accepts the dialog or keeps a message. What the dialog
 * shows follows from _busy, _error and _otpShown; _refresh() copies them onto the widgets, so a
 * change to one of them is not seen until that call.
 */
#include "ui/lock/first_sign_in_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "state/station_controller.h"
#include "ui/lock/lock_texts.h"
#include "ui/setup/form_parts.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/plain_label.h"

namespace movani {
namespace {

// Digits only, at most six, hidden unless asked: the code and both PIN fields.
void digitsOnly(QLineEdit* field, bool hidden) {
    // The pattern also matches short and empty text, so the PIN rules are applied later, by
    // newPinProblem() when the form is submitted.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,6}"), field));
    field->setMaxLength(kPinLength);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    if (hidden) field->setEchoMode(QLineEdit::Password);
}

} // namespace

FirstSignInDialog::FirstSignInDialog(StationController& station, QWidget* parent)
    : QDialog(parent), _station(station) {
    setObjectName("firstSignInDialog");
    setWindowTitle("First sign-in on this counter");
    setModal(true);
    setFixedWidth(380);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textLine("First sign-in on this counter", "heading"));
    _identifier = addField(layout, "identifierField", "Email or phone");
    _password = addField(layout, "passwordField", "Password");
    _password->setEchoMode(QLineEdit::Password);

    _otpLabel = plainLabel("Code from your authenticator app");
    _otp = new QLineEdit;
    _otp->setObjectName("otpField");
    _otp->setMinimumHeight(40);
    digitsOnly(_otp, false);
    _otpLabel->setBuddy(_otp);
    layout->addWidget(_otpLabel);
    layout->addWidget(_otp);

    layout->addWidget(textLine("Choose a PIN of 4 to 6 digits for this counter."));
    _newPin = addField(layout, "newPinField", "New PIN");
    digitsOnly(_newPin, true);
    _againPin = addField(layout, "againPinField", "PIN again");
    digitsOnly(_againPin, true);
    connect(_againPin, &QLineEdit::returnPressed, this, [this] { _submit(); });

    _errorLine = textLine({}, "error");
    _errorLine->setObjectName("dialogError");
    layout->addWidget(_errorLine);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = makeButton("Cancel", "cancelButton", {"text", QSize(64, 48)});
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    _signIn = makeButton({}, "signInButton", {"filled", QSize(64, 48)});
    connect(_signIn, &QPushButton::clicked, this, [this] { _submit(); });
    actions->addWidget(_cancel);
    actions->addWidget(_signIn);
    layout->addLayout(actions);

    _identifier->setFocus();
    // Comes last because _refresh() touches the code field, the error line and both buttons, which
    // must exist by now. It also gives the sign-in button its text.
    _refresh();
}

void FirstSignInDialog::_refresh() {
    _otpLabel->setVisible(_otpShown);
    _otp->setVisible(_otpShown);
    _signIn->setText(_busy ? "Signing in..." : "Sign in");
    _signIn->setEnabled(!_busy);
    _cancel->setEnabled(!_busy);
    _errorLine->setVisible(_error.has_value());
    _errorLine->setText(_error.value_or(QString()));
}

QCoro::Task<> FirstSignInDialog::_submit() {
    // Enter in the second PIN field gets here without the button, so disabling the button alone
    // would not stop a second request.
    if (_busy) co_return;
    std::string pin = _newPin->text().toStdString();
    if (std::optional<std::string> problem = newPinProblem(pin, _againPin->text().toStdString())) {
        _error = QString::fromStdString(*problem);
        _refresh();
        co_return;
    }
    // Cancel is disabled while busy, but Esc can still close the dialog, and one opened with
    // WA_DeleteOnClose is then deleted during the await. After it, no member may be touched until
    // this pointer has been checked.
    QPointer<FirstSignInDialog> self(this);
    _busy = true;
    _error.reset();
    _refresh();
    std::string identifier = _identifier->text().trimmed().toStdString();
    std::string otp = _otpShown ? _otp->text().trimmed().toStdString() : std::string();
    // Taken as typed, unlike the identifier and the code, because spaces at either end may belong
    // to the password.
    std::string password = _password->text().toStdString();
    std::optional<FirstSignInFailure> failure;
    try {
        co_await _station.firstSignIn(std::move(identifier), std::move(otp), std::move(password),
                                      std::move(pin));
    } catch (...) {
        // Writes a local only, since the dialog may already be gone at this point.
        failure = firstSignInFailure(std::current_exception());
    }
    if (!self) co_return;
    _busy = false;
    if (!failure) {
        accept();
        co_return;
    }
    _error = failure->message;
    // Once asked for, the code field stays.
    _otpShown = _otpShown || failure->otpRequired;
    _refresh();
}

} // namespace movani
