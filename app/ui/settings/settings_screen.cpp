/*
 * Shows the settings as one scrolling column of rows, rebuilt whole from the current state. The
 * constructor makes the lasting frame and watches the station, the theme, the cash-up mode and the
 * updater; a change in one of them goes through a single `DrawWhenShown` to `_rebuild`, which
 * replaces `_content`. The manager's actions are coroutines that can outlast the screen, so each
 * checks that it still exists after waiting and before showing a result. Unlocking and removing
 * also share `_working` through `BusyStep`.
 */
#include "ui/settings/settings_screen.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "state/app_services.h"
#include "state/cash_up_mode.h"
#include "state/station_controller.h"
#include "state/theme_mode.h"
#include "ui/screen_page.h"
#include "ui/screen_step.h"
#include "ui/settings/settings_texts.h"
#include "ui/setup/form_parts.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/draw_when_shown.h"
#include "ui/widgets/section_title.h"

namespace movani {
namespace {

const ButtonLook kRowLook{.kind = "outlined", .minimum = {96, 48}};

// A row: a title, a subtitle under it when there is one, and a control at the right.
QWidget* row(const QString& name, const QString& title, const QString& subtitle,
             QWidget* control = nullptr) {
    // Made without a parent; the row gets one when `_rebuild` adds it to the layout of `_content`,
    // which then owns it.
    auto* line = new QWidget;
    line->setObjectName(name);
    auto* across = new QHBoxLayout(line);
    across->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* titleLabel = textLine(title);
    titleLabel->setObjectName("rowTitle");
    texts->addWidget(titleLabel);
    QLabel* sub = textLine(subtitle, "muted");
    sub->setObjectName("rowSubtitle");
    // Only ever hidden here: showing a label before it has a parent opens it as a window of its
    // own, which takes the focus from the program's window.
    if (subtitle.isEmpty()) sub->hide();
    sub->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(sub);
    across->addLayout(texts, 1);
    if (control != nullptr) across->addWidget(control, 0, Qt::AlignVCenter);
    return line;
}

// The locked people by name; picking one answers with that person, any other way out with none.
class UnlockDialog : public QDialog {
public:
    UnlockDialog(const std::vector<StaffMember>& people, QWidget* parent) : QDialog(parent) {
        setObjectName("unlockDialog");
        setWindowTitle("Unlock");
        setModal(true);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(textLine("Unlock", "heading"));
        for (const StaffMember& person : people) {
            // A dialog's buttons take Enter.
            auto* pick = makeButton(QString::fromStdString(person.name), "unlockPerson",
                                    {.minimum = QSize(200, 48), .takesEnter = true});
            pick->setProperty("userId", QString::fromStdString(person.userId));
            // `person` is captured by value because `people` belongs to the caller's coroutine,
            // which has finished by the time a button is clicked.
            connect(pick, &QPushButton::clicked, this, [this, person] {
                // Set before `accept()`, since the handler of `accepted` in `_unlockFlow` reads
                // it.
                chosen = person;
                accept();
            });
            layout->addWidget(pick);
        }
    }
    std::optional<StaffMember> chosen;
};

} // namespace

SettingsScreen::SettingsScreen(HolderRegistry& registry, QWidget* parent)
    : QWidget(parent), _registry(registry), _station(registry.use(stationHolder)) {
    setObjectName("settingsScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    _list = new QVBoxLayout(page);
    _list->setContentsMargins(24, 16, 24, 24);
    scroll->setWidget(page);
    seeThrough(scroll);
    outer->addWidget(scroll);

    // `_rebuild` works on `_list`, so the page is laid out before anything can ask for a drawing.
    auto* drawing = new DrawWhenShown(this, [this] { _rebuild(); });
    _station.watch(this, [drawing](const StationState&) { drawing->changed(); });
    _registry.use(themeModeHolder).watch(this, [drawing](const ThemeMode&) { drawing->changed(); });
    _registry.use(cashUpModeHolder).watch(this, [drawing](const CashUpMode&) {
        drawing->changed();
    });
    _registry.services().updater().watchStatus(
        this, [drawing](const std::string&) { drawing->changed(); });
}

// Reads everything afresh and keeps nothing from the old rows, so a value that changes without one
// of the watched sources reporting it stays stale until the next drawing.
void SettingsScreen::_rebuild() {
    if (_content != nullptr) {
        _list->removeWidget(_content);
        _content->hide();
        // Deleted later, not at once: the change may have come from a control inside the old
        // content, such as the dark mode switch, whose signal is still being handled. Hiding it
        // first keeps old and new rows from showing together.
        _content->deleteLater();
    }
    _content = new QWidget;
    auto* layout = new QVBoxLayout(_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const StationState& state = _station.read();
    ThemeModeController& theme = _registry.use(themeModeHolder);

    layout->addWidget(new SectionTitle("Look"));
    auto* dark = new QCheckBox;
    dark->setObjectName("darkModeSwitch");
    dark->setAccessibleName("Dark mode");
    // Set before `toggled` is connected, so drawing the current mode does not count as a click.
    dark->setChecked(theme.read() == ThemeMode::dark);
    dark->setMinimumSize(64, 48);
    connect(dark, &QCheckBox::toggled, this, [this](bool on) {
        ThemeModeController& modes = _registry.use(themeModeHolder);
        // `toggle()` flips whatever is in force, so it is called only when the switch and the mode
        // differ. If the switch goes on while the mode is already dark, nothing happens.
        if (on != (modes.read() == ThemeMode::dark)) modes.toggle();
    });
    layout->addWidget(row("darkModeRow", "Dark mode", {}, dark));

    layout->addSpacing(12);
    layout->addWidget(new SectionTitle("This counter"));
    // Without an identity these rows are left out. With an identity but no pack, `businessRow`
    // receives a null pointer and the pack row is skipped.
    if (state.identity) {
        const Identity& identity = *state.identity;
        layout->addWidget(row("counterRow", "Counter", counterRow(identity)));
        layout->addWidget(row("businessRow", "Business", businessRow(state.pack.get(), identity)));
        layout->addWidget(row("serverRow", "Server", QString::fromStdString(identity.apiBase())));
        layout->addWidget(
            row("deviceKeyRow", "Device key", QString::fromStdString(identity.keyNote())));
        if (state.pack)
            layout->addWidget(row("packRow", "Staff and price list", packRow(*state.pack)));
    }
    layout->addWidget(row("appVersionRow", "App version", appVersionText()));

    layout->addSpacing(12);
    layout->addWidget(new SectionTitle("Updates"));
    const bool shiftOpen = state.shift.has_value();
    QPushButton* check = makeButton("Check now", "checkNowButton", kRowLook);
    // Off while a shift is open. The shift is part of the station state, so closing it leads to a
    // new drawing that turns the button on again.
    check->setEnabled(!shiftOpen);
    connect(check, &QPushButton::clicked, this,
            [this] { _registry.services().updater().checkNow(false); });
    layout->addWidget(row("updatesRow",
                          QString::fromStdString(_registry.services().updater().status()),
                          updatesSubtitle(shiftOpen), check));

    // Needs both a signed-in person and the permission; the section comes and goes with the
    // station state.
    if (state.staff && state.staff->can(kManageStations)) {
        layout->addSpacing(12);
        layout->addWidget(new SectionTitle("Manager"));
        QPushButton* choose = makeButton("Choose", "unlockButton", kRowLook);
        connect(choose, &QPushButton::clicked, this, [this] { _unlockFlow(); });
        layout->addWidget(row("unlockRow", "Unlock a person",
                              "After too many wrong PINs on this counter.", choose));
        auto* blind = new QCheckBox;
        blind->setObjectName("blindCashUpSwitch");
        blind->setAccessibleName("Blind cash-up");
        // Must come before the `connect` below: otherwise each drawing in blind mode would call
        // `_setBlindCashUp`, which itself draws again after a failure.
        blind->setChecked(_registry.use(cashUpModeHolder).read().blind);
        blind->setMinimumSize(64, 48);
        connect(blind, &QCheckBox::toggled, this, [this](bool on) { _setBlindCashUp(on); });
        layout->addWidget(row("blindCashUpRow", "Blind cash-up",
                              "The expected amounts show only after the count is entered.", blind));
        QPushButton* remove = makeButton("Remove", "removeButton", kRowLook);
        remove->setProperty("kind", "danger");
        connect(remove, &QPushButton::clicked, this, [this] { _removeFlow(); });
        layout->addWidget(row("removeRow", "Remove this counter",
                              "Clears everything on this device. Sales not yet synced are lost "
                              "unless another counter picked them up.",
                              remove));
    }
    // Takes up the spare height, so the rows stay together at the top.
    layout->addStretch(1);
    _list->addWidget(_content);
}

QCoro::Task<> SettingsScreen::_unlockFlow() {
    // Holding the shared pointer keeps this staff list alive through the waits below, even if the
    // station takes a new pack meanwhile.
    std::shared_ptr<const RosterPack> pack = _station.read().pack;
    if (!pack) co_return;
    // No step means the flow ends without a word. `_removeFlow` starts its step on the same
    // `_working`.
    std::optional<BusyStep> step = BusyStep::start(this, _working);
    if (!step) co_return;
    // Taken as local references so that the code running between the waits need not reach through
    // the screen, which may be gone.
    HolderRegistry& registry = _registry;
    PinGate& pins = registry.services().pins();
    const Attempt<std::vector<StaffMember>> locked =
        co_await attempt([&]() -> QCoro::Task<std::vector<StaffMember>> {
            std::vector<StaffMember> found;
            // People are checked one after another, so the dialog lists them in the pack's order.
            for (const StaffMember& person : pack->staff())
                if (co_await pins.isLocked(person.userId, pack->maxPinAttempts()))
                    found.push_back(person);
            co_return found;
        });
    // Comes before any use of `this`; the messages and the dialog below need a living screen.
    if (step->gone()) co_return;
    // The step covers only the lookup and ends before the dialog opens, so it is not held while
    // someone is choosing.
    step->end();
    if (locked.failure) {
        showMessage(registry, this, *locked.failure, true);
        co_return;
    }
    // `value` is read only once a failure has been ruled out.
    if (locked.value->empty()) {
        showMessage(registry, this, kNobodyLocked);
        co_return;
    }
    auto* dialog = new UnlockDialog(*locked.value, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        if (dialog->chosen) _unlock(*dialog->chosen);
    });
    // Returns at once, and this coroutine ends with the dialog still showing. The choice arrives
    // through `accepted`, and the dialog deletes itself on closing.
    dialog->open();
}

// Takes the person by value because the dialog holding `chosen` is deleted after it closes,
// possibly while this still waits.
QCoro::Task<> SettingsScreen::_unlock(StaffMember person) {
    QPointer<SettingsScreen> self(this);
    HolderRegistry& registry = _registry;
    const Attempt<void> done = co_await attempt([&] { return _station.unlockPerson(person); });
    if (!self) co_return;
    // One call serves both outcomes: the failure text shown as an error, or else the unlocked
    // notice.
    showMessage(registry, this, done.failure.value_or(unlockedNotice(person)),
                done.failure.has_value());
}

// Counts the unsynced sales first so that the question can state the number, and resets the device
// only after a yes.
QCoro::Task<> SettingsScreen::_removeFlow() {
    std::optional<BusyStep> step = BusyStep::start(this, _working);
    if (!step) co_return;
    HolderRegistry& registry = _registry;
    // The reset runs after two waits, so it goes through this local reference and not through the
    // screen's member.
    StationController& station = _station;
    const Attempt<void> done = co_await attempt([&]() -> QCoro::Task<> {
        const std::int64_t pending = co_await registry.services().store().pendingCount();
        // The question uses the screen as its parent, so it is not asked once the screen is gone.
        if (step->gone()) co_return;
        const bool yes = co_await confirm(registry, this, "Remove this counter?",
                                          removeCounterText(pending), "Remove", true);
        if (yes) co_await station.resetDevice(true);
    });
    if (step->gone()) co_return;
    step->end();
    if (done.failure) showMessage(registry, this, *done.failure, true);
}

QCoro::Task<> SettingsScreen::_setBlindCashUp(bool blind) {
    QPointer<SettingsScreen> self(this);
    HolderRegistry& registry = _registry;
    std::optional<QString> failure;
    try {
        co_await registry.use(cashUpModeHolder).setBlind(blind, _station.read().staff);
    } catch (const std::exception& error) {
        // Only stored here; it is shown after the check that the screen still exists.
        failure = QString::fromStdString(staffSentence(error));
    }
    if (!self) co_return;
    // Success needs no drawing from here, since the constructor already watches the cash-up mode.
    if (!failure) co_return;
    showMessage(registry, this, *failure, true);
    // The switch goes back to the mode in force.
    _rebuild();
}

} // namespace movani
