/*
 * Shows the pack's printers as cards and runs the jobs their buttons start. _render remembers the
 * pack it draws in _shownPack and fills a fresh column; the watcher calls it again when the
 * station holds a different pack object. The test buttons and the drawer button all lead to the
 * coroutine _print, which hands _shownPack to the print service. While a job is awaited the
 * content may be rebuilt or the screen closed, so _print checks that the button and the screen
 * still exist before it uses them.
 */
#include "ui/printers/printers_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "printing/print_service.h"
#include "ui/printers/printers_model.h"
#include "ui/screen_page.h"
#include "ui/staff_sentence.h"
#include "ui/station_port.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/empty_note.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/plain_label.h"
#include "ui/widgets/section_title.h"

namespace movani {
namespace {

constexpr const char* kNoPrinters =
    "No printers are set up. Add them in the back office under Stations, Printers. Receipts then "
    "print here with no dialog.";
constexpr const char* kLayoutsNote =
    "Reprints are marked REPRINT. Layouts (which blocks print, header and footer) are edited in "
    "the back office.";
constexpr const char* kNoPrinterService = "Printing is not available on this computer.";

} // namespace

PrintersScreen::PrintersScreen(ScreenServices services, QWidget* parent)
    : QWidget(parent), _s(services), _page(pageIn(this)) {
    setObjectName("printersScreen");
    // A new pack may bring other printers; nothing else changes this screen.
    _s.station.watch(this, [this](const StationState& state) {
        if (state.pack != _shownPack) _render(state);
    });
    // The first drawing cannot be left to the watcher: _shownPack starts out null, so a state
    // without a pack would look unchanged and the "No printer list yet." note would not appear.
    _render(_s.station.state());
}

void PrintersScreen::_render(const StationState& state) {
    _shownPack = state.pack;
    QVBoxLayout* column = _page->fresh();
    QWidget* body = column->parentWidget();
    if (!state.pack) {
        column->addWidget(new EmptyNote("No printer list yet.", Icon::inbox, body));
        return;
    }
    auto* drawer = makeButton("Open cash drawer", "openDrawer", {"tonal", QSize(64, 48)}, body);
    // The returned task is not kept. A QCoro coroutine starts at once and runs on to its end
    // without it.
    connect(drawer, &QPushButton::clicked, this, [this, drawer] { _print(drawer, std::nullopt); });
    column->addWidget(new SectionTitle("Printers for this counter", drawer, body));

    const std::vector<PrinterProfile> printers = printersOf(*state.pack);
    // An empty list replaces just the cards; the drawer button above and the layouts note below
    // stay.
    if (printers.empty()) {
        auto* none = textLabel(kNoPrinters, "", body);
        none->setObjectName("noPrinters");
        column->addWidget(none);
    }
    for (const PrinterProfile& printer : printers)
        column->addWidget(_card(printer, body));
    auto* note = textLabel(kLayoutsNote, "muted", body);
    note->setObjectName("printersNote");
    column->addWidget(note);
    column->addStretch(1);
}

QWidget* PrintersScreen::_card(const PrinterProfile& printer, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName("printerCard");
    card->setProperty("role", "card");
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 12, 12);
    row->addWidget(new IconLabel(printer.isThermal() ? Icon::receipt : Icon::printers, 32, card), 0,
                   Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* name = plainLabel(QString::fromStdString(printer.name()), card);
    name->setObjectName("printerName");
    QFont font = name->font();
    font.setWeight(QFont::DemiBold);
    name->setFont(font);
    words->addWidget(name);
    for (const QString& line : printerLines(printer)) {
        auto* text = textLabel(line, "muted", card);
        text->setObjectName("printerLine");
        words->addWidget(text);
    }
    row->addLayout(words, 1);
    auto* test = makeButton("Test page", "testPage", {"outlined", QSize(64, 48)}, card);
    // The profile is captured by value because the list it comes from is local to _render and is
    // gone by the time of a click.
    connect(test, &QPushButton::clicked, this, [this, printer, test] { _print(test, printer); });
    row->addWidget(test, 0, Qt::AlignVCenter);
    return card;
}

// Both parameters are taken by value, so the coroutine holds its own copies across the wait. The
// profile is needed again afterwards for the message.
QCoro::Task<> PrintersScreen::_print(QPushButton* button, std::optional<PrinterProfile> printer) {
    HolderRegistry& registry = _s.registry;
    PrintService* service = _s.printer;
    if (service == nullptr) {
        showMessage(registry, this, kNoPrinterService, true);
        co_return;
    }
    QPointer<PrintersScreen> self(this);
    QPointer<QPushButton> busy(button);
    // A disabled button cannot start a second job while this one runs.
    busy->setEnabled(false);
    std::optional<std::string> problem;
    try {
        if (printer) {
            problem = co_await service->testPage(_shownPack, *printer);
        } else {
            problem = co_await service->openDrawer(_shownPack);
        }
    } catch (const std::exception& error) {
        // An exception becomes a problem text like one the service returns, so both go on to
        // enable the button again and show an error.
        problem = staffSentence(error);
    }
    // The two guards are checked separately. If a new pack has replaced the button but the screen
    // remains, the result is still shown; if the screen is gone, the coroutine ends without a
    // message.
    if (busy) busy->setEnabled(true);
    if (!self) co_return;
    const ScreenMessage message =
        printer ? testPageMessage(*printer, problem) : drawerMessage(problem);
    showMessage(registry, this, message.text, message.error);
}

} // namespace movani
