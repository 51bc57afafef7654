/*
 * Shows one of three contents in a single column: a notice when there is no staff pack, the staff
 * tiles, or the PIN pad for the selected person. Picking a name, going back or finishing a PIN
 * check changes _selected or _messageText and calls _rebuild(), which replaces the content with
 * one built from those members and the station state. Station changes arrive through
 * _stateChanged(), which skips the rebuild when nothing it compares has changed. The coroutines
 * hold a BusyStep across their awaits and ask gone() before they touch the screen again.
 */
#include "ui/lock/lock_screen.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "state/station_controller.h"
#include "ui/lock/first_sign_in_dialog.h"
#include "ui/lock/lock_texts.h"
#include "ui/lock/pin_pad.h"
#include "ui/lock/staff_tile.h"
#include "ui/screen_step.h"
#include "ui/setup/form_parts.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/clear_layout.h"
#include "ui/widgets/icons.h"

namespace movani {
namespace {

// Tiles in centred rows that wrap to the width there is.
class TileFlow : public QWidget {
public:
    explicit TileFlow(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("staffTiles");
        _rows = new QVBoxLayout(this);
        _rows->setContentsMargins(0, 0, 0, 0);
        _rows->setSpacing(kGap);
    }
    void add(StaffTile* tile) {
        tile->setParent(this);
        _tiles.push_back(tile);
        // Zero matches no real column count, so _arrange() cannot return early and the new tile is
        // placed even when the number of columns stays the same.
        _columns = 0;
        _arrange(std::max(width(), 140));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        _arrange(event->size().width());
    }

private:
    static constexpr int kGap = 12;
    void _arrange(int width) {
        // A row of n tiles needs n * 140 + (n - 1) * 12 pixels, so one extra gap on the width
        // makes the division exact: 596 gives 608 / 152 = 4 columns, while 595 gives 3. A width
        // too small for one tile still gives one column.
        const int columns = std::max(1, (width + kGap) / (140 + kGap));
        if (columns == _columns) return;
        _columns = columns;
        // The same tile widgets go into the new rows below, so this clearing must leave them
        // alive.
        clearLayout(_rows, true);
        QHBoxLayout* row = nullptr;
        // A stretch at both ends centres each row, a short last one included. The closing stretch
        // of a row is added when the next row begins, or after the loop for the last.
        for (std::size_t i = 0; i < _tiles.size(); ++i) {
            if (i % static_cast<std::size_t>(columns) == 0) {
                if (row != nullptr) row->addStretch(1);
                row = new QHBoxLayout;
                row->setSpacing(kGap);
                row->addStretch(1);
                _rows->addLayout(row);
            }
            row->addWidget(_tiles[i]);
        }
        if (row != nullptr) row->addStretch(1);
    }
    QVBoxLayout* _rows;
    std::vector<StaffTile*> _tiles;
    int _columns = 0;
};

} // namespace

LockScreen::LockScreen(HolderRegistry& registry, QWidget* parent)
    : QWidget(parent), _registry(registry), _station(registry.use(stationHolder)) {
    setObjectName("lockScreen");
    _column = centredColumn(this, 900);
    // Builds the first content without waiting for a notice from watch(). _content is still null
    // here, so the comparison in _stateChanged() cannot skip the build.
    _stateChanged(_station.read());
    _station.watch(this, [this](const StationState& state) { _stateChanged(state); });
}

void LockScreen::_stateChanged(const StationState& state) {
    // The pack is compared by address, so a new pack object rebuilds the screen even when its
    // contents are equal. The lease is compared as the finished line, so a new expiry that reads
    // the same does not.
    QString lease =
        leaseLine(_station.leaseUntil(), state.pack ? state.pack->timezone() : std::nullopt);
    bool windowOpen = _station.offlineWindowOpen();
    std::optional<std::string> clock = _station.clockWarning();
    if (_content != nullptr && state.pack.get() == _builtPack &&
        state.recentStaff == _builtRecent && lease == _builtLease &&
        windowOpen == _builtWindowOpen && clock == _builtClock)
        return;
    // Stored before _rebuild(), because _buildTiles() takes the warnings and the lease line from
    // these members and not from the station.
    _builtClock = std::move(clock);
    _builtPack = state.pack.get();
    _builtRecent = state.recentStaff;
    _builtLease = lease;
    _builtWindowOpen = windowOpen;
    // The person picked may have left the pack.
    if (_selected && (!state.pack || !state.pack->staffById(_selected->userId))) _selected.reset();
    _rebuild();
}

void LockScreen::_rebuild() {
    if (_content != nullptr) {
        _column->removeWidget(_content);
        // Deleted later, not at once, because the rebuild may have been started by a click on a
        // button inside this very content. Until then it is hidden and out of the layout, so it
        // does not show beside its successor.
        _content->deleteLater();
        _content->hide();
    }
    // Both pointed into the old content. _buildSelected() sets them again; in the other two views
    // they stay null, which is why _submitPin() tests them before use.
    _pad = nullptr;
    _message = nullptr;
    const StationState& state = _station.read();
    if (!state.pack) {
        _content = _buildNoPack();
    } else if (_selected) {
        _content = _buildSelected(*_selected);
    } else {
        _content = _buildTiles(state);
    }
    _column->addWidget(_content);
}

QWidget* LockScreen::_buildNoPack() {
    auto* box = new QWidget;
    box->setObjectName("noPack");
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(new IconLabel(Icon::cloudOff, 56), 0, Qt::AlignHCenter);
    QLabel* text = textLine(kNoStaffListYet);
    text->setObjectName("noStaffListText");
    text->setAlignment(Qt::AlignCenter);
    // The column's whole width: a wrapped label placed by alignment gets too little height and
    // its lines were cut.
    layout->addWidget(text);
    auto* retry = makeButton("Try again", "tryAgainButton", {"filled", QSize(64, 48)});
    // The button reads _fetching just once, when it is built, so _tryAgain() has to rebuild after
    // the fetch starts as well as after it ends without a pack.
    retry->setEnabled(!_fetching);
    connect(retry, &QPushButton::clicked, this, [this] { _tryAgain(); });
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    return box;
}

QWidget* LockScreen::_buildTiles(const StationState& state) {
    auto* box = new QWidget;
    box->setObjectName("whoIsSelling");
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(12);
    QLabel* heading = textLine("Who is selling?", "heading");
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    QLabel* tenant = textLine(QString::fromStdString(state.pack->tenantName()), "muted");
    tenant->setAlignment(Qt::AlignCenter);
    layout->addWidget(tenant);
    // A closed offline window adds this warning but leaves the tiles in place, and picking a name
    // still leads to the PIN pad.
    if (!_builtWindowOpen) {
        QLabel* warning = textLine(kSyncedTooLongAgo, "error");
        warning->setObjectName("syncedTooLongAgo");
        warning->setAlignment(Qt::AlignCenter);
        layout->addWidget(warning);
    }
    if (_builtClock) {
        QLabel* clock = textLine(QString::fromStdString(*_builtClock), "error");
        clock->setObjectName("clockWarning");
        clock->setAlignment(Qt::AlignCenter);
        layout->addWidget(clock);
    }
    auto* tiles = new TileFlow;
    StaffTile* firstTile = nullptr;
    for (const StaffMember& person : tileOrder(state.pack->staff(), state.recentStaff)) {
        auto* tile = new StaffTile(person);
        // Captures a copy of the person, since the list returned by tileOrder() lives no longer
        // than this loop.
        connect(tile, &StaffTile::clicked, this, [this, person] { _select(person); });
        tiles->add(tile);
        // Kept for the focus timer below. The tile is also that timer's context object, so nothing
        // fires if a rebuild has deleted the tile by then.
        if (firstTile == nullptr) firstTile = tile;
    }
    // The keyboard starts on the first name, so Enter picks it and arrows or Tab move on.
    if (firstTile != nullptr)
        QTimer::singleShot(0, firstTile,
                           [firstTile] { firstTile->setFocus(Qt::OtherFocusReason); });
    layout->addWidget(tiles);
    auto* first = makeButton("First time on this counter? Sign in with your password",
                             "firstSignInButton", {"text", QSize(64, 48)});
    setMutedIcon(first, Icon::key);
    connect(first, &QPushButton::clicked, this, [this] { _openFirstSignIn(); });
    layout->addWidget(first, 0, Qt::AlignHCenter);
    if (!_builtLease.isEmpty()) {
        QLabel* lease = textLine(_builtLease, "muted");
        lease->setObjectName("leaseLine");
        lease->setAlignment(Qt::AlignCenter);
        layout->addWidget(lease);
    }
    return box;
}

QWidget* LockScreen::_buildSelected(const StaffMember& person) {
    auto* box = new QWidget;
    box->setObjectName("pinEntry");
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(12);
    layout->addWidget(initialsAvatar(person, 72), 0, Qt::AlignHCenter);
    QLabel* name = textLine(QString::fromStdString(person.name), "heading");
    name->setObjectName("selectedName");
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    _pad = new PinPad([this](std::string pin) { _submitPin(std::move(pin)); });
    // A station change during a check can rebuild this view, and the fresh pad must then start out
    // busy like the one it replaces.
    _pad->setBusy(_busy);
    layout->addWidget(_pad, 0, Qt::AlignHCenter);
    _message = textLine(_messageText.value_or(QString()), "error");
    _message->setObjectName("pinMessage");
    _message->setAlignment(Qt::AlignCenter);
    _message->setFixedWidth(360);
    _message->setVisible(_messageText.has_value());
    layout->addWidget(_message, 0, Qt::AlignHCenter);
    // Reached with Tab from the pad, pressed with Enter or Space; Esc does the same from anywhere.
    auto* other = makeButton("Not you? Pick another name", "pickAnotherButton",
                             {.kind = "text", .minimum = QSize(64, 48), .takesEnter = true});
    connect(other, &QPushButton::clicked, this, [this] { _pickAnother(); });
    layout->addWidget(other, 0, Qt::AlignHCenter);
    return box;
}

// Ignored during a check, whose result still belongs to the selected person. _messageText may stay
// set, because only the PIN view shows it and _select() clears it before that view is built again.
void LockScreen::_pickAnother() {
    if (_busy || !_selected) return;
    _selected.reset();
    _rebuild();
}

// Esc also arrives here when a child has the focus, because Qt passes a key event the child
// ignores up to its parent.
void LockScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && _selected) {
        _pickAnother();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LockScreen::_select(const StaffMember& person) {
    _selected = person;
    _messageText.reset();
    _rebuild();
}

void LockScreen::_openFirstSignIn() {
    auto* dialog = new FirstSignInDialog(_station, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and the dialog deletes itself on closing, so no pointer to it is
    // kept.
    dialog->open();
}

QCoro::Task<> LockScreen::_tryAgain() {
    std::optional<BusyStep> step = BusyStep::start(this, _fetching);
    if (!step) co_return;
    _rebuild();
    HolderRegistry& registry = _registry;
    const Attempt<void> fetched = co_await attempt([&] { return _station.refreshRoster(); });
    if (step->gone()) co_return;
    step->end();
    if (fetched.failure) showMessage(registry, this, *fetched.failure, true);
    // Brings the button back; a new pack has rebuilt the screen already.
    if (!_station.read().pack) _rebuild();
}

QCoro::Task<> LockScreen::_submitPin(std::string pin) {
    if (_busy || !_selected) co_return;
    // Copied before the await, because _stateChanged() may reset _selected while the check runs,
    // and the message below still needs the person.
    const StaffMember person = *_selected;
    _messageText.reset();
    // Hides the old error in place, since a rebuild would replace the pad that has just submitted
    // the PIN.
    if (_message != nullptr) _message->hide();
    // The callback looks at _pad each time it runs, as a rebuild during the check may have
    // replaced or removed the pad.
    std::optional<BusyStep> step = BusyStep::start(this, _busy, [this] {
        if (_pad != nullptr) _pad->setBusy(_busy);
    });
    const Attempt<SignInResult> result =
        co_await attempt([&] { return _station.signInPin(person, std::move(pin)); });
    if (step->gone()) co_return;
    step->end();
    // A failure means the call itself did not complete and brings its own text. Without one there
    // is a result, and an outcome other than ok words its own message for this person.
    if (result.failure) {
        _messageText = result.failure;
    } else if (result.value->outcome == SignInOutcome::ok) {
        // The root is about to show the shell.
        _selected.reset();
    } else {
        _messageText = QString::fromStdString(result.value->message(person));
    }
    // Shows the message above a fresh state: an empty pad while a person is selected, or the tiles
    // when the selection is gone.
    _rebuild();
}

} // namespace movani
