/*
 * Builds the signed-in frame and keeps its navigation, notice strip and theme icons in step with
 * shared state. A click on a destination only writes shellIndexHolder; the watcher on that holder
 * then switches the page, both sets of buttons and the title. Station and sync changes refresh the
 * notice strip, and a theme change repaints the icons. The window width decides between the rail
 * and the top bar with its drawer. Locking, by button, shortcut or idle timer, goes through the
 * station.
 */
#include "ui/shell/shell.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "state/app_services.h"
#include "state/theme_mode.h"
#include "ui/expenses/expense_screen.h"
#include "ui/figures/figures_screen.h"
#include "ui/network/network_screen.h"
#include "ui/printers/printers_screen.h"
#include "ui/sales/sales_screen.h"
#include "ui/screen_services.h"
#include "ui/screen_step.h"
#include "ui/sell/sell_screen.h"
#include "ui/settings/settings_screen.h"
#include "ui/shell/idle_lock.h"
#include "ui/shell/status_bar.h"
#include "ui/shift/shift_screen.h"
#include "ui/station_port.h"
#include "ui/sync_port.h"
#include "ui/theme.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/plain_label.h"
#include "ui/widgets/rail_action.h"

namespace movani {

const HolderKey<Holder<int>> shellIndexHolder{
    [](HolderRegistry&) { return std::make_unique<Holder<int>>(0); }};

namespace {

// Names the mode a press leads to, not the one in force: in dark mode it reads "Light mode".
QString themeSwitchLabel(ThemeMode mode) {
    return mode == ThemeMode::dark ? "Light mode" : "Dark mode";
}

Icon themeSwitchIcon(ThemeMode mode) {
    return mode == ThemeMode::dark ? Icon::lightMode : Icon::darkMode;
}

// The shell may be deleted while the store is awaited, so context is a QPointer and a failure is
// then dropped without a message. The registry outlives the shell, so a plain pointer does for it.
QCoro::Task<> toggleTheme(HolderRegistry* registry, QPointer<QWidget> context) {
    // The theme changes for this run whatever happens; only storing it may fail.
    const Attempt<void> stored =
        co_await attempt([&] { return registry->use(themeModeHolder).toggle(); });
    if (stored.failure && context) showMessage(*registry, context, *stored.failure, true);
}

// A screen inside a plain page of the given name, so the stack's pages are named alike.
QWidget* wrapPage(QWidget* screen, const QString& name) {
    auto* page = new QWidget(screen->parentWidget());
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the screen to the layout also moves it under the page, which owns it from then on.
    layout->addWidget(screen);
    return page;
}

} // namespace

// The order of the steps matters. _showDestination uses the pages, both button lists and the top
// bar title, and _setWide uses the drawer and the scrim, so all of these are built before the
// first of those calls.
Shell::Shell(HolderRegistry& registry, StationPort& station, SyncPort& sync, QWidget* parent)
    : QWidget(parent), _registry(registry), _station(station), _sync(sync) {
    setObjectName("shell");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _rail = _buildRail();
    row->addWidget(_rail);
    auto* divider = new QFrame(this);
    divider->setObjectName("railDivider");
    divider->setFixedWidth(1);
    _divider = divider;
    row->addWidget(divider);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _topBar = _buildTopBar();
    column->addWidget(_topBar);
    column->addWidget(new StatusBar(_station, _sync, this));
    _noticeStrip = _buildNoticeStrip();
    column->addWidget(_noticeStrip);
    _pages = new QStackedWidget(this);
    _pages->setObjectName("shellPages");
    // Pages are added in the order of kDestinations, so an index in the stack is also an index in
    // that array. destination() and _showDestination rely on this.
    for (const Destination& destination : kDestinations) {
        const QString name = QString("page_") + destination.name;
        QWidget* page = nullptr;
        // A name without a branch of its own ends at the settings screen, so a new destination
        // needs its branch before the final else.
        if (name == "page_sell")
            page = new SellScreen(screenServices(_registry, _station), _pages);
        else if (name == "page_sales")
            page = new SalesScreen(screenServices(_registry, _station), _pages);
        else if (name == "page_expenses")
            page = new ExpenseScreen(screenServices(_registry, _station), _pages);
        else if (name == "page_shift")
            page = new ShiftScreen(screenServices(_registry, _station), _pages);
        else if (name == "page_today")
            page = new FiguresScreen(screenServices(_registry, _station), _pages);
        else if (name == "page_printers")
            page = new PrintersScreen(screenServices(_registry, _station), _pages);
        else if (name == "page_network")
            page = new NetworkScreen(_station, _sync, _registry.services().peers(), _pages);
        else
            page = new SettingsScreen(_registry, _pages);
        // The page keeps its own name; the stack's entry is named for the destination.
        if (page->objectName() != name) page = wrapPage(page, name);
        _pages->addWidget(page);
    }
    column->addWidget(_pages, 1);
    row->addLayout(column, 1);

    // The scrim and the drawer belong to no layout, because they lie over the page instead of
    // taking space beside it. resizeEvent gives them their geometry.
    _scrim = new QWidget(this);
    _scrim->setObjectName("drawerScrim");
    _scrim->setStyleSheet("background: rgba(0, 0, 0, 0.32);");
    _scrim->hide();
    // A tap beside the drawer or Escape closes it.
    _scrim->installEventFilter(this);
    _drawer = _buildDrawer();
    _drawer->hide();
    auto* closeDrawer = new QShortcut(QKeySequence(Qt::Key_Escape), _drawer);
    // This context makes Escape work only while the focus is inside the drawer, which is why
    // _openDrawer moves the focus there.
    closeDrawer->setContext(Qt::WidgetWithChildrenShortcut);
    connect(closeDrawer, &QShortcut::activated, this, [this] { _openDrawer(false); });

    Holder<int>& index = _registry.use(shellIndexHolder);
    // The holder may still carry a destination picked in an earlier shell, so its value is shown
    // first and then watched for changes.
    _showDestination(index.read());
    index.watch(this, [this](int picked) { _showDestination(picked); });
    _showNotice();
    // Both sources call the same method, since a change in either can alter which message is
    // shown.
    _station.watch(this, [this](const StationState&) { _showNotice(); });
    _sync.watch(this, [this](const SyncStatus&) { _showNotice(); });
    _showThemeMode();
    _registry.use(themeModeHolder).watch(this, [this](ThemeMode) { _showThemeMode(); });

    // Ctrl+L locks from anywhere in the shell; the shortcut goes with it.
    auto* lockKeys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    lockKeys->setObjectName("lockShortcut");
    // The shortcut fires whichever child has the focus, as long as the shell's own window is the
    // active one.
    lockKeys->setContext(Qt::WindowShortcut);
    connect(lockKeys, &QShortcut::activated, this, [this] { _station.lock(); });

    // The limit is read from the station's current pack at each check, so a changed pack takes
    // effect without a new IdleLock.
    _idle = new IdleLock(
        this,
        [this] {
            const StationState& state = _station.state();
            return state.pack ? state.pack->idleLockMinutes() : kDefaultIdleMinutes;
        },
        [this] { _station.lock(); });
    // Starts in the wide form; the first resizeEvent replaces this with the form for the real
    // width.
    _setWide(true);
}

// Read from the stack and not from the holder, so an out-of-range stored index is reported as the
// page really shown, 0.
int Shell::destination() const {
    return _pages->currentIndex();
}

QWidget* Shell::_buildRail() {
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName("navRail");
    scroller->setFrameShape(QFrame::NoFrame);
    // Eight buttons of 52 pixels need 416 before the brand and the two actions are counted, so the
    // rail scrolls in a low window.
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The buttons' minimum width of 80 plus the column's margins of 8 on each side make 96.
    scroller->setFixedWidth(96);
    auto* rail = new QWidget;
    rail->setObjectName("navRailInner");
    rail->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(rail);
    column->setContentsMargins(8, 8, 8, 6);
    column->setSpacing(0);
    auto* brand = plainLabel("Movani", rail);
    brand->setObjectName("railBrand");
    brand->setAlignment(Qt::AlignCenter);
    column->addWidget(brand);
    column->addSpacing(4);
    for (std::size_t i = 0; i < kDestinations.size(); ++i) {
        const Destination& destination = kDestinations[i];
        auto* button = new QToolButton(rail);
        button->setObjectName(QString("rail_") + destination.name);
        button->setProperty("kind", "dest");
        // Only records which icon the button wants. _showThemeMode creates the picture in the
        // theme's colours, and it does so only for buttons with this property.
        button->setProperty("destIcon", static_cast<int>(destination.icon));
        button->setText(destination.label);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(22, 22));
        button->setCheckable(true);
        button->setAutoExclusive(false);
        button->setFixedHeight(52);
        button->setMinimumWidth(80);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(button, &QToolButton::clicked, this, [this, i] { _pick(static_cast<int>(i)); });
        column->addWidget(button);
        _railButtons.push_back(button);
    }
    column->addStretch(1);
    // The label and icon given here last only until the constructor calls _showThemeMode.
    _themeRail = new RailAction(
        "Dark mode", std::nullopt, Icon::darkMode, [this] { _toggleTheme(); }, rail);
    _themeRail->setObjectName("themeSwitch");
    column->addWidget(_themeRail, 0, Qt::AlignHCenter);
    auto* switchUser = new RailAction(
        "Switch user", QString("Switch user (Ctrl+L)"), Icon::switchUser,
        [this] { _station.lock(); }, rail);
    switchUser->setObjectName("switchUser");
    column->addWidget(switchUser, 0, Qt::AlignHCenter);
    // The scroll area takes ownership of rail, which was created without a parent. Qt wants the
    // widget's layout in place before this call.
    scroller->setWidget(rail);
    return scroller;
}

// The title and the theme button's icon and tooltip are left empty here; _showDestination and
// _showThemeMode fill them in.
QWidget* Shell::_buildTopBar() {
    auto* bar = new QFrame(this);
    bar->setObjectName("topBar");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 8, 4);
    auto* menu = new QToolButton(bar);
    menu->setObjectName("navMenu");
    menu->setToolTip("Open navigation menu");
    menu->setIconSize(QSize(24, 24));
    menu->setMinimumSize(64, 48);
    connect(menu, &QToolButton::clicked, this, [this] { _openDrawer(true); });
    menu->setProperty("destIcon", static_cast<int>(Icon::menu));
    row->addWidget(menu);
    _topBarTitle = plainLabel(bar);
    _topBarTitle->setObjectName("topBarTitle");
    row->addWidget(_topBarTitle, 1);
    _themeIcon = new QToolButton(bar);
    _themeIcon->setObjectName("themeSwitchIcon");
    _themeIcon->setIconSize(QSize(24, 24));
    _themeIcon->setMinimumSize(64, 48);
    connect(_themeIcon, &QToolButton::clicked, this, [this] { _toggleTheme(); });
    row->addWidget(_themeIcon);
    auto* switchUser = makeButton("Switch user", "switchUserButton", {"text"}, bar);
    switchUser->setToolTip("Switch user (Ctrl+L)");
    switchUser->setProperty("destIcon", static_cast<int>(Icon::switchUser));
    connect(switchUser, &QPushButton::clicked, this, [this] { _station.lock(); });
    row->addWidget(switchUser);
    return bar;
}

QWidget* Shell::_buildDrawer() {
    auto* drawer = new QFrame(this);
    drawer->setObjectName("navDrawer");
    // A child widget is transparent by default, and this one lies over the pages.
    drawer->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(drawer);
    column->setContentsMargins(12, 16, 12, 12);
    column->setSpacing(2);
    auto* brand = plainLabel("Movani", drawer);
    brand->setObjectName("railBrand");
    column->addWidget(brand);
    column->addSpacing(8);
    for (std::size_t i = 0; i < kDestinations.size(); ++i) {
        const Destination& destination = kDestinations[i];
        auto* button = makeButton(destination.label, QString("drawer_") + destination.name,
                                  {.kind = "nav", .checkable = true}, drawer);
        button->setProperty("destIcon", static_cast<int>(destination.icon));
        button->setIconSize(QSize(22, 22));
        connect(button, &QPushButton::clicked, this, [this, i] {
            _pick(static_cast<int>(i));
            // Closing does not depend on the index having changed, so tapping the current
            // destination also closes the drawer.
            _openDrawer(false);
        });
        column->addWidget(button);
        // A button's place in this list must match its place in kDestinations, because
        // _showDestination and _openDrawer look buttons up by that index.
        _drawerButtons.push_back(button);
    }
    column->addStretch(1);
    return drawer;
}

QWidget* Shell::_buildNoticeStrip() {
    auto* strip = new QFrame(this);
    strip->setObjectName("noticeStrip");
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    auto* icon = new IconLabel(Icon::info, 20, strip);
    row->addWidget(icon, 0, Qt::AlignTop);
    _noticeText = plainLabel(strip);
    _noticeText->setObjectName("noticeText");
    _noticeText->setWordWrap(true);
    row->addWidget(_noticeText, 1);
    // Hidden until _showNotice finds a message.
    strip->hide();
    return strip;
}

void Shell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A width of exactly 760 gets the rail, 759 the top bar.
    _setWide(event->size().width() >= kRailMinWidth);
    // Keeps at least 56 pixels of scrim free to tap beside the drawer: a 320 pixel window gives a
    // drawer of 264, and from 356 upwards it stays at 300.
    const int drawerWidth = std::min(300, width() - 56);
    _drawer->setGeometry(0, 0, drawerWidth, height());
    // Both are sized even while hidden, so they already fit when the drawer opens.
    _scrim->setGeometry(rect());
}

bool Shell::eventFilter(QObject* watched, QEvent* event) {
    // The drawer is a sibling raised above the scrim, so a press on the drawer itself does not
    // arrive here. The press is not consumed.
    if (watched == _scrim && event->type() == QEvent::MouseButtonPress) _openDrawer(false);
    return QWidget::eventFilter(watched, event);
}

void Shell::_setWide(bool wide) {
    _wide = wide;
    _rail->setVisible(wide);
    _divider->setVisible(wide);
    _topBar->setVisible(!wide);
    // The top bar with its menu button is gone in the wide form, and an open drawer would cover
    // the rail.
    if (wide) _openDrawer(false);
}

void Shell::_openDrawer(bool open) {
    _drawer->setVisible(open);
    _scrim->setVisible(open);
    if (open) {
        // The scrim goes up first so that the drawer ends above it. The other way round, the scrim
        // would cover the drawer and take its taps.
        _scrim->raise();
        _drawer->raise();
        const int current = destination();
        // Puts the keyboard on the current destination and makes the Escape shortcut reachable. An
        // empty stack reports -1, hence the check.
        if (current >= 0) _drawerButtons[static_cast<std::size_t>(current)]->setFocus();
    }
}

void Shell::_pick(int index) {
    // The page is not switched here but by the constructor's watcher, so an index set from
    // elsewhere takes the same path.
    _registry.use(shellIndexHolder).set(index);
}

void Shell::_showDestination(int index) {
    // An index such as -1 or 8 shows the first page; the holder keeps the value it was given.
    if (index < 0 || index >= static_cast<int>(kDestinations.size())) index = 0;
    _pages->setCurrentIndex(index);
    for (std::size_t i = 0; i < kDestinations.size(); ++i) {
        const bool picked = static_cast<int>(i) == index;
        // Both lists are updated although only one form is in use, so a change of width needs no
        // refresh.
        _railButtons[i]->setChecked(picked);
        _drawerButtons[i]->setChecked(picked);
    }
    _topBarTitle->setText(kDestinations[static_cast<std::size_t>(index)].label);
}

void Shell::_showNotice() {
    const std::optional<std::string>& notice = _station.state().notice;
    const std::optional<std::string>& problem = _sync.status().message;
    // The station's notice wins. An upload problem hidden behind it appears once the notice is
    // cleared, as that change calls this method again.
    const std::optional<std::string>& shown = notice ? notice : problem;
    if (shown) _noticeText->setText(QString::fromStdString(*shown));
    _noticeStrip->setVisible(shown.has_value());
}

void Shell::_showThemeMode() {
    const ThemeMode mode = _registry.use(themeModeHolder).read();
    _themeRail->setLabel(themeSwitchLabel(mode), std::nullopt, themeSwitchIcon(mode));
    _themeIcon->setToolTip(themeSwitchLabel(mode));
    _themeIcon->setAccessibleName(themeSwitchLabel(mode));
    _themeIcon->setProperty("destIcon", static_cast<int>(themeSwitchIcon(mode)));
    // Icons take the colours of the theme now in force: muted, or the primary colour beside a
    // text button's primary-coloured label.
    const ThemeColors colors = themeColors(mode);
    // The search covers nested children too, so one pass reaches the rail, the top bar and the
    // drawer. Buttons added after it have to wait for the next theme change for their icon.
    for (auto* button : findChildren<QAbstractButton*>()) {
        const QVariant icon = button->property("destIcon");
        // A button that never recorded an icon keeps what it has.
        if (!icon.isValid()) continue;
        const bool text = button->property("kind").toString() == "text";
        button->setIcon(
            iconFor(static_cast<Icon>(icon.toInt()), text ? colors.primary : colors.muted));
    }
}

void Shell::_toggleTheme() {
    // The task is not awaited: QCoro starts it at once and lets it finish after the returned
    // object is dropped, so the click handler does not wait for the store. The labels and icons
    // change through the theme holder's watcher.
    toggleTheme(&_registry, this);
}

} // namespace movani
