/*
 * Leads a manager through sign-in, registration and a closing card, all on one page. Two values
 * decide the step: without _managerToken it is sign-in, with it enrolment, and once _identity is
 * set the closing card. Handlers change these values and _refresh redraws everything from them, so
 * a new piece of state needs its display there too. The two coroutines share _busy, which keeps
 * sign-in and registration from overlapping.
 */
#include "ui/setup/setup_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/text.h"
#include "state/station_controller.h"
#include "state/theme_mode.h"
#include "ui/screen_step.h"
#include "ui/setup/form_parts.h"
#include "ui/setup/setup_texts.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/plain_label.h"
#include "ui/widgets/touch_rows.h"

namespace movani {
namespace {

// Nothing is trimmed here, so a password that begins or ends with a space is passed on as typed.
std::string textOf(const QLineEdit* field) {
    return field->text().toStdString();
}

std::string trimmedText(const QLineEdit* field) {
    return field->text().trimmed().toStdString();
}

} // namespace

SetupScreen::SetupScreen(HolderRegistry& registry, QWidget* parent)
    : QWidget(parent), _registry(registry), _station(registry.use(stationHolder)) {
    setObjectName("setupScreen");
    QVBoxLayout* column = centredColumn(this, 460);

    column->addWidget(textLine("Movani Station", "heading"));
    _subtitle = textLine({}, "muted");
    column->addWidget(_subtitle);
    column->addSpacing(8);

    // All three steps are built once and stay in the column, hidden or shown. What was typed
    // survives a change of step, and _enroll relies on that when it reads the business name from
    // the hidden sign-in step.
    _signInStep = _buildSignIn();
    _enrolmentStep = _buildEnrolment();
    _closingStep = _buildClosing();
    column->addWidget(_signInStep);
    column->addWidget(_enrolmentStep);
    column->addWidget(_closingStep);

    _errorLine = textLine({}, "error");
    _errorLine->setObjectName("setupError");
    column->addWidget(_errorLine);

    // Floats over the top right corner, above the scrolling page.
    auto* theme = new QToolButton(this);
    theme->setObjectName("themeToggle");
    theme->setToolTip("Switch light or dark");
    setMutedIcon(theme, Icon::darkMode);
    theme->setIconSize(QSize(28, 28));
    theme->setFixedSize(64, 56);
    theme->move(16, 16);
    theme->raise();
    connect(theme, &QToolButton::clicked, this,
            [this] { _registry.use(themeModeHolder).toggle(); });

    // Has to come last: it uses widgets from all three steps as well as the error line.
    _refresh();
}

QWidget* SetupScreen::_buildSignIn() {
    auto* step = new QWidget;
    step->setObjectName("signInStep");
    auto* layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    _server = addField(layout, "serverField", "Server address");
    _server->setText(kDevelopmentServer);
    _server->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    _business = addField(layout, "businessField", "Business web name",
                         "Type the part of your business's web address before "
                         ".movani.app, for example mama-nkechi for mama-nkechi.movani.app.");
    _identifier = addField(layout, "identifierField", "Manager email or phone");
    _identifier->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    _password = addField(layout, "passwordField", "Password");
    _password->setEchoMode(QLineEdit::Password);
    connect(_password, &QLineEdit::returnPressed, this, [this] { _signIn(); });

    _signInButton = makeButton({}, "signInButton", touchLook());
    connect(_signInButton, &QPushButton::clicked, this, [this] { _signIn(); });
    layout->addSpacing(8);
    layout->addWidget(_signInButton);
    return step;
}

QWidget* SetupScreen::_buildEnrolment() {
    auto* step = new QWidget;
    step->setObjectName("enrolmentStep");
    auto* layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);

    _listedBranches = new QWidget;
    auto* listed = new QVBoxLayout(_listedBranches);
    listed->setContentsMargins(0, 0, 0, 0);
    auto* branchCaption = plainLabel("Branch");
    _branchBox = new QComboBox;
    _branchBox->setObjectName("branchBox");
    _branchBox->setMinimumHeight(48);
    touchRows(_branchBox);
    branchCaption->setBuddy(_branchBox);
    listed->addWidget(branchCaption);
    listed->addWidget(_branchBox);
    // activated fires when the user picks a row, not when code sets the index, so _refresh can
    // move the selection without changing _selectedBranch.
    connect(_branchBox, &QComboBox::activated, this, [this](int index) {
        QString id = _branchBox->itemData(index).toString();
        _selectedBranch = id.toStdString();
    });
    layout->addWidget(_listedBranches);

    _noBranchList = textLine("No branch list came back from the server. Paste the branch id from "
                             "the back office (Settings, Branches).");
    layout->addWidget(_noBranchList);
    _typedBranchLabel = plainLabel();
    _typedBranch = new QLineEdit;
    _typedBranch->setObjectName("typedBranchField");
    _typedBranch->setMinimumHeight(40);
    _typedBranchLabel->setBuddy(_typedBranch);
    _typedBranchHint = textLine("Branches with no counter yet are not listed. The id is in the "
                                "back office under Settings, Branches.",
                                "muted");
    layout->addWidget(_typedBranchLabel);
    layout->addWidget(_typedBranch);
    layout->addWidget(_typedBranchHint);

    _counterName = addField(layout, "counterNameField", "Counter name",
                            "For example Front counter or Drinks bar");
    _counterName->setText(kDefaultCounterName);
    connect(_counterName, &QLineEdit::returnPressed, this, [this] { _enroll(); });

    _registerButton = makeButton({}, "registerButton", touchLook());
    connect(_registerButton, &QPushButton::clicked, this, [this] { _enroll(); });
    _backButton = makeButton("Back", "backButton", touchLook("text"));
    // Dropping the token is what brings the sign-in step back. The branch list and choice stay
    // behind unseen and are replaced by the next successful sign-in. While busy nothing happens,
    // since a running registration was given this token.
    connect(_backButton, &QPushButton::clicked, this, [this] {
        if (_busy) return;
        _managerToken.reset();
        _error.reset();
        _refresh();
    });
    layout->addSpacing(8);
    layout->addWidget(_registerButton);
    layout->addWidget(_backButton);
    return step;
}

// The labels start empty; _refresh fills them once there is an identity.
QWidget* SetupScreen::_buildClosing() {
    auto* card = new QFrame;
    card->setObjectName("closingCard");
    card->setProperty("role", "card");
    auto* layout = new QVBoxLayout(card);
    layout->addWidget(textLine("Counter code", "muted"));
    _stationCode = textLine({}, "display");
    _stationCode->setObjectName("stationCode");
    _counterLine = textLine({});
    _counterLine->setObjectName("counterLine");
    _numberingLine = textLine({});
    _keyNote = textLine({}, "small-muted");
    layout->addWidget(_stationCode);
    layout->addWidget(_counterLine);
    layout->addWidget(_numberingLine);
    layout->addWidget(_keyNote);
    _continueButton = makeButton("Continue to staff sign-in", "continueButton", touchLook());
    connect(_continueButton, &QPushButton::clicked, this, [this] { _station.finishSetup(); });
    layout->addSpacing(8);
    layout->addWidget(_continueButton);
    return card;
}

// The three conditions exclude each other, so one step is visible at a time. It can be called
// repeatedly, as everything is worked out afresh from the fields.
void SetupScreen::_refresh() {
    const bool enrolled = _identity.has_value();
    _subtitle->setText(setupSubtitle(enrolled));
    _closingStep->setVisible(enrolled);
    _signInStep->setVisible(!enrolled && !_managerToken);
    _enrolmentStep->setVisible(!enrolled && _managerToken);

    _signInButton->setText(signInButtonText(_busy));
    _signInButton->setEnabled(!_busy);
    _registerButton->setText(registerButtonText(_busy));
    _registerButton->setEnabled(!_busy);
    _backButton->setEnabled(!_busy);

    const bool listed = !_branches.empty();
    _listedBranches->setVisible(listed);
    _noBranchList->setVisible(!listed);
    _typedBranchHint->setVisible(listed);
    _typedBranchLabel->setText(listed ? "Branch not listed? Paste its id" : "Branch id");
    // Only the number of rows is compared, so ordinary refreshes leave the list alone. A new list
    // of the same length would go unnoticed, which is why _signIn empties the box first: 0 rows
    // against 3 branches forces a refill.
    if (_branchBox->count() != static_cast<int>(_branches.size())) {
        _branchBox->clear();
        for (const BranchChoice& branch : _branches)
            _branchBox->addItem(QString::fromStdString(branch.label),
                                QString::fromStdString(branch.id));
    }
    // Qt selects the first row by itself when an empty box is filled. Without this line that
    // branch would look chosen while _selectedBranch is still empty; -1 shows no choice, and
    // findData also gives -1 for an id not in the list.
    _branchBox->setCurrentIndex(
        _selectedBranch ? _branchBox->findData(QString::fromStdString(*_selectedBranch)) : -1);

    if (_identity) {
        _stationCode->setText(QString::fromStdString(_identity->stationCode()));
        _counterLine->setText(counterAtBranch(*_identity));
        _numberingLine->setText(receiptNumbering(*_identity));
        _keyNote->setText(QString::fromStdString(_identity->keyNote()));
    }
    _errorLine->setVisible(_error.has_value());
    _errorLine->setText(_error.value_or(QString()));

    QWidget* step = enrolled ? _closingStep : _managerToken ? _enrolmentStep : _signInStep;
    // Focus moves only on a change of step, so a refresh for an error or the busy state does not
    // send the keyboard back to the start.
    if (step != _shownStep) {
        _shownStep = step;
        // Once the step is laid out and shown.
        QTimer::singleShot(0, this, [this] { _focusStep(); });
    }
}

void SetupScreen::_focusStep() {
    QWidget* target = nullptr;
    if (_shownStep == _signInStep) {
        // After Back the password has been cleared, so with the other fields still filled the
        // keyboard lands there.
        for (QLineEdit* field : {_server, _business, _identifier, _password}) {
            if (field->text().isEmpty()) {
                target = field;
                break;
            }
        }
        if (target == nullptr) target = _signInButton;
    } else if (_shownStep == _enrolmentStep) {
        // A branch already chosen leaves the counter's name, where Enter registers.
        if (!_branches.empty() && !_selectedBranch)
            target = _branchBox;
        else if (_branches.empty())
            target = _typedBranch;
        else
            target = _counterName;
    } else {
        target = _continueButton;
    }
    target->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> SetupScreen::_signIn() {
    // Enter in the password field comes here too, and a disabled button does not stop that, so the
    // busy check is needed here as well.
    if (_busy || _managerToken || _identity) co_return;
    _error.reset();
    // No _refresh call follows the changes below; the result reaches the screen through the
    // callback handed over here.
    std::optional<BusyStep> step = BusyStep::start(this, _busy, [this] { _refresh(); });
    Attempt<ManagerSession> signedIn = co_await attempt([&] {
        return _station.managerSignIn(textOf(_server), textOf(_business), textOf(_identifier),
                                      textOf(_password));
    });
    // The screen may have been deleted during the wait, so this comes before any member is used.
    if (step->gone()) co_return;
    // On success this is empty. On failure the token stays unset, so the sign-in step remains with
    // its fields, password included, ready for another try.
    _error = signedIn.failure;
    if (signedIn.value) {
        _managerToken = std::move(signedIn.value->token);
        _branches = std::move(signedIn.value->branches);
        _branchBox->clear();
        // Must follow the new branch list, since a choice from an earlier sign-in may not be in
        // it.
        _selectedBranch = preselectedBranch(_branches);
        _password->clear();
    }
}

QCoro::Task<> SetupScreen::_enroll() {
    if (_busy || !_managerToken || _identity) co_return;
    _error.reset();
    std::optional<BusyStep> step = BusyStep::start(this, _busy, [this] { _refresh(); });
    // The branch id is worked out inside the attempt, so a missing branch is reported on the error
    // line just as a failed registration is.
    Attempt<Identity> enrolled = co_await attempt([&] {
        return _station.enroll(enrolmentBranchId(textOf(_typedBranch), _selectedBranch),
                               trimmedText(_business), *_managerToken, trimmedText(_counterName));
    });
    if (step->gone()) co_return;
    _error = enrolled.failure;
    // Setting the identity moves on to the closing card and, through the checks at the top of both
    // coroutines, rules out a second registration from this screen.
    if (enrolled.value) _identity = std::move(enrolled.value);
}

} // namespace movani
