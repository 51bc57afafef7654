/*
 * Shows the cash-up form for the open shift and drives its close. Each station state goes through
 * _showState, which picks one of three pages, builds the form when the shift differs from
 * _formShift, and starts _load when figures are missing or out of date; _load stores them and
 * _fill puts them in the widgets. Clearing _formShift is the way to force a rebuild, and an empty
 * _expected means no figures are at hand. The button handlers are coroutines: after a wait they
 * check that the screen still exists, and _busy or _reading stops a second run.
 */
#include "ui/shift/shift_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "state/cash_up_mode.h"
#include "state/counter_service.h"
#include "ui/screen_page.h"
#include "ui/screen_step.h"
#include "ui/shift/x_report_dialog.h"
#include "ui/staff_sentence.h"
#include "ui/station_port.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/empty_note.h"
#include "ui/widgets/money.h"
#include "ui/widgets/plain_label.h"
#include "update/updater.h"

namespace movani {
namespace {

// The values are positions in _pages, so they must match the order in which the constructor adds
// the first two pages; _buildForm inserts the form at kForm.
enum Page { kNoShift, kLoading, kForm };

// A method with no entry counts as zero. The key is the wire name, not the label staff see.
Kobo amountOf(const MethodAmounts& amounts, PaymentMethod method) {
    auto it = amounts.find(wireName(method));
    return it == amounts.end() ? 0 : it->second;
}

bool mayClose(const StationState& state) {
    return state.staff && state.staff->can("station.close_shift");
}

} // namespace

ShiftScreen::ShiftScreen(ScreenServices services, QWidget* parent)
    : QWidget(parent), _s(services), _mode(services.registry.use(cashUpModeHolder)),
      _pages(new QStackedWidget(this)) {
    setObjectName("shiftScreen");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_pages);
    _pages->addWidget(
        new EmptyNote("No shift is open. Open one from the Sell screen.", Icon::shift, _pages));
    auto* loading = new QWidget(_pages);
    auto* spin = new QVBoxLayout(loading);
    spin->addWidget(busyBar("shiftLoading", loading));
    spin->addStretch(1);
    _pages->addWidget(loading);
    _s.station.watch(this, [this](const StationState& state) { _showState(state); });
    // A manager switching the count blind or open: the form is drawn again for it.
    _mode.watch(this, [this](const CashUpMode&) {
        // An empty _formShift differs from any shift id, so _showState builds the form anew.
        // Without this the same shift would keep a form drawn for the former mode.
        _formShift.reset();
        _showState(_s.station.state());
    });
    _showState(_s.station.state());
}

// Can be called repeatedly: with the same shift, figures at hand and an unchanged dataVersion it
// changes nothing. The order of the tests matters, since state.shift is read freely once the first
// one has passed.
void ShiftScreen::_showState(const StationState& state) {
    if (!state.shift) {
        // Clearing both gives a later shift a new form and new figures, and makes a load that is
        // still running drop its result.
        _formShift.reset();
        _expected.reset();
        _pages->setCurrentIndex(kNoShift);
        return;
    }
    // Until the stored mode is known, a blind count must not show a figure.
    if (!_mode.read().loaded) {
        _pages->setCurrentIndex(kLoading);
        return;
    }
    // A form already built for this shift is kept, so counts being typed survive other changes of
    // state.
    if (_formShift != state.shift->id) {
        _formShift = state.shift->id;
        _expected.reset();
        _buildForm(state);
    }
    // A refresh leaves the form and its old figures on view until the new ones arrive; the loading
    // page is for a form that has none yet.
    if (!_expected) _pages->setCurrentIndex(kLoading);
    // With figures at hand, a reload needs another dataVersion: going from 7 to 8 loads once, and
    // a second state with 8 does not. While _expected is empty, each state that gets this far
    // starts a load.
    if (!_expected || state.dataVersion != _seenVersion) {
        _seenVersion = state.dataVersion;
        _load();
    }
}

void ShiftScreen::_buildForm(const StationState& state) {
    // removeWidget takes the old form out of the stack but does not delete it. deleteLater waits
    // for the event loop, so a handler of one of its own buttons can finish first.
    if (_form != nullptr) {
        _pages->removeWidget(_form);
        _form->deleteLater();
    }
    auto* page = new ScreenPage(_pages);
    _form = page;
    _pages->insertWidget(kForm, _form);
    QVBoxLayout* column = page->fresh();
    QWidget* body = column->parentWidget();
    const ShiftInfo& shift = *state.shift;
    const bool allowed = mayClose(state);
    const std::optional<EnteredCount> entered = _mode.enteredFor(shift.id);
    _blind = _mode.read().blind;
    // An open count starts revealed. A blind one becomes revealed through a rebuild, after
    // _enterCount has stored a count for this shift id in _mode.
    _revealed = !_blind || entered.has_value();

    auto* heading = new QHBoxLayout();
    auto* title = textLabel(shiftTitle(shift, state), "title", body);
    title->setObjectName("shiftTitle");
    heading->addWidget(title, 1);
    if (mayReadXReport(state, _blind)) {
        QPushButton* report = makeButton("X-report", "xReportButton",
                                         {.kind = "outlined", .minimum = {96, 48}}, body);
        connect(report, &QPushButton::clicked, this, [this] { _openXReport(); });
        heading->addWidget(report, 0, Qt::AlignTop);
    }
    column->addLayout(heading);
    auto* opening = plainLabel("Opening float " + moneyText(shift.floatKobo), body);
    opening->setObjectName("shiftFloat");
    column->addWidget(opening);

    auto* card = new QFrame(body);
    card->setProperty("role", "card");
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setColumnStretch(0, 1);
    const char* headers[] = {"Payment type", "Expected", "Counted"};
    for (int c = 0; c < 3; ++c) {
        auto* header = plainLabel(headers[c], card);
        header->setProperty("bold", true);
        header->setStyleSheet("font-weight: 700;");
        header->setVisible(c != 1 || _revealed);
        grid->addWidget(header, 0, c, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    grid->addWidget(divider, 1, 0, 1, 3);
    for (std::size_t i = 0; i < kCountedMethods.size(); ++i) {
        // Rows 0 and 1 hold the headings and the divider, and each method takes three more:
        // amounts, variance, voided line. So i = 0 starts at row 2, i = 1 at 5 and i = 2 at 8.
        const int r = 2 + static_cast<int>(i) * 3;
        const QString name = QString::fromStdString(std::string(wireName(kCountedMethods[i])));
        grid->addWidget(
            plainLabel(QString::fromStdString(std::string(label(kCountedMethods[i]))), card), r, 0);
        _expectedCells[i] = new Money(0, false, card);
        _expectedCells[i]->setObjectName("expected_" + name);
        _expectedCells[i]->setVisible(_revealed);
        grid->addWidget(_expectedCells[i], r, 1);
        auto* field = new QLineEdit(card);
        field->setObjectName("counted_" + name);
        field->setAccessibleName("Counted " +
                                 QString::fromStdString(std::string(label(kCountedMethods[i]))));
        field->setEnabled(allowed);
        if (entered) {
            // The blind count as entered: shown beside the expected amounts, never typed again.
            for (const auto& [method, kobo] : entered->counted)
                if (method == wireName(kCountedMethods[i]))
                    field->setText(QString::fromStdString(formatKobo(kobo, true, false)));
            field->setReadOnly(true);
        }
        grid->addWidget(moneyField(field, card), r, 2);
        _counted[i] = field;
        _variance[i] = plainLabel(card);
        _variance[i]->setObjectName("variance_" + name);
        grid->addWidget(_variance[i], r + 1, 0, 1, 3, Qt::AlignRight);
        _voidedLines[i] = textLabel({}, "small-muted", card);
        _voidedLines[i]->setObjectName("voided_" + name);
        _voidedLines[i]->setAlignment(Qt::AlignRight);
        grid->addWidget(_voidedLines[i], r + 2, 0, 1, 3);
        // Connected once the field has its text and the variance label exists, because
        // _showVariance writes to _variance[i]. Connected before setText, it would reach a null
        // pointer or the old form's label.
        connect(field, &QLineEdit::textChanged, this, [this, i] { _showVariance(i); });
    }
    column->addWidget(card);

    if (!_revealed) {
        auto* blind = textLabel(kBlindNote, "muted", body);
        blind->setObjectName("blindNote");
        column->addWidget(blind);
    }
    _voidedParagraph = textLabel(kVoidedParagraph, "muted", body);
    _voidedParagraph->setObjectName("voidedParagraph");
    column->addWidget(_voidedParagraph);

    column->addWidget(plainLabel("Note for the manager (optional)", body));
    _note = new QLineEdit(body);
    _note->setObjectName("shiftNote");
    _note->setAccessibleName("Note for the manager (optional)");
    _note->setEnabled(allowed);
    _note->setMinimumHeight(48);
    column->addWidget(_note);

    // The old buttons go with the old form, so both pointers are cleared. At most one is set again
    // below, and _close tests its pointer before use.
    _closeButton = nullptr;
    _enterButton = nullptr;
    if (allowed && !_revealed) {
        _enterButton = makeButton("Enter the count", "enterCount",
                                  {.kind = "filled", .minimum = {64, 48}}, body);
        connect(_enterButton, &QPushButton::clicked, this, [this] { _enterCount(); });
        column->addWidget(_enterButton, 0, Qt::AlignLeft);
    } else if (allowed) {
        _closeButton = makeButton("Close shift and print cash-up", "closeShift",
                                  {"filled", QSize(64, 48)}, body);
        connect(_closeButton, &QPushButton::clicked, this, [this] { _close(); });
        column->addWidget(_closeButton, 0, Qt::AlignLeft);
    } else {
        auto* ask = textLabel("Ask someone who may close shifts to do the cash-up.", "muted", body);
        ask->setObjectName("closeNotAllowed");
        column->addWidget(ask);
    }
    column->addStretch(1);
}

// Each call takes the next number from _loads. If calls 4 and 5 overlap and 4 finishes last, its
// number no longer equals _loads and its result is dropped.
QCoro::Task<> ShiftScreen::_load() {
    QPointer<ShiftScreen> self(this);
    const std::int64_t load = ++_loads;
    // The second request starts after a wait, when the screen may be gone, so the service is
    // reached through this local reference and not through the member.
    CounterService& counter = _s.counter;
    try {
        MethodAmounts expected = co_await counter.expectedNow();
        MethodAmounts voided = co_await counter.voidedNow();
        // Only the latest load is shown: an earlier one may finish after it.
        if (!self || load != _loads || !_formShift) co_return;
        // Both maps are replaced after both waits, so a failure in either request leaves the old
        // pair in place.
        _expected = std::move(expected);
        _voided = std::move(voided);
        _fill();
        _pages->setCurrentIndex(kForm);
    } catch (const std::exception& error) {
        if (self)
            showMessage(_s.registry, this, QString::fromStdString(staffSentence(error)), true);
    }
}

// On a revealed count _expected must be set, as it is read without a test; _load stores it just
// before the call.
void ShiftScreen::_fill() {
    bool anyVoided = false;
    for (std::size_t i = 0; i < kCountedMethods.size(); ++i) {
        // A blind count keeps the figures out of the widgets, not only out of sight.
        const Kobo voided = _revealed ? amountOf(_voided, kCountedMethods[i]) : 0;
        if (_revealed) _expectedCells[i]->setAmount(amountOf(*_expected, kCountedMethods[i]));
        anyVoided = anyVoided || voided > 0;
        _voidedLines[i]->setText(voidedLine(voided));
        _voidedLines[i]->setVisible(voided > 0);
        _showVariance(i);
    }
    _voidedParagraph->setVisible(anyVoided);
}

// Runs on each edit of a field and again from _fill, because the variance depends on both the
// typed text and the expected figure.
void ShiftScreen::_showVariance(std::size_t row) {
    const Kobo expected = _expected ? amountOf(*_expected, kCountedMethods[row]) : 0;
    const Variance line = _revealed ? varianceLine(_counted[row]->text(), expected) : Variance{};
    QLabel* label = _variance[row];
    label->setText(line.text);
    label->setProperty("role", line.tone == VarianceTone::off ? "error" : "muted");
    // Selectors such as [role="error"] are matched when a widget is polished, so changing the
    // property alone could leave the old colour.
    label->style()->unpolish(label);
    label->style()->polish(label);
    label->setVisible(line.tone != VarianceTone::none);
}

QCoro::Task<> ShiftScreen::_close() {
    if (_busy) co_return;
    // The counts are fixed here, before the question is put, while the note is read after the yes,
    // when closeShift is called.
    const CountReading reading =
        readCounts({_counted[0]->text(), _counted[1]->text(), _counted[2]->text()});
    HolderRegistry& registry = _s.registry;
    if (reading.problem) {
        showMessage(registry, this, *reading.problem, true);
        co_return;
    }
    std::optional<BusyStep> step = BusyStep::start(this, _busy, [this] {
        // The form may be built again while the question is open (a new staff list).
        if (_closeButton != nullptr) _closeButton->setEnabled(!_busy);
    });
    const bool yes = co_await confirm(
        registry, this, "Close the shift?",
        "The count is sent to the back office and the cash-up prints.", "Close shift");
    if (step->gone() || !yes) co_return;
    Updater* updater = _s.updater;
    const Attempt<std::vector<std::string>> closed = co_await attempt(
        [&] { return _s.counter.closeShift(reading.counted, _note->text().toStdString()); });
    if (step->gone()) co_return;
    step->end();
    // A failed close ends here: no update check follows, and the typed counts are left in their
    // fields.
    if (closed.failure) {
        showMessage(registry, this, *closed.failure, true);
        co_return;
    }
    const ScreenMessage message = closedMessage(*closed.value);
    showMessage(registry, this, message.text, message.error);
    // Updates wait for a closed shift; this is the moment.
    if (updater != nullptr) co_await updater->checkNow();
}

// Stores a blind count and rebuilds the form around it; closing the shift stays a separate step.
// Without a shift there is no id to store the count under, so it does nothing.
QCoro::Task<> ShiftScreen::_enterCount() {
    if (_busy || !_formShift) co_return;
    const CountReading reading =
        readCounts({_counted[0]->text(), _counted[1]->text(), _counted[2]->text()});
    HolderRegistry& registry = _s.registry;
    if (reading.problem) {
        showMessage(registry, this, *reading.problem, true);
        co_return;
    }
    std::optional<BusyStep> step = BusyStep::start(this, _busy);
    // A copy, because _formShift can change while the question is open. If it is then empty or
    // names another shift, the count is dropped.
    const std::string shiftId = *_formShift;
    const bool yes = co_await confirm(
        registry, this, "Enter the count?",
        "The expected amounts show next, and the count stays as entered.", "Enter count");
    if (step->gone()) co_return;
    step->end();
    if (!yes || _formShift != shiftId) co_return;
    // The count must be stored before the rebuild: _buildForm asks _mode for it, finds it, and so
    // shows the expected amounts and offers the close button.
    _mode.keepEntered({shiftId, reading.counted});
    _formShift.reset();
    _showState(_s.station.state());
}

// Guarded by _reading and not by _busy, so it does not share its lock with _close and _enterCount.
// When start() gives no step, the click is ignored.
QCoro::Task<> ShiftScreen::_openXReport() {
    std::optional<BusyStep> step = BusyStep::start(this, _reading);
    if (!step) co_return;
    const Attempt<std::optional<ShiftReport>> report =
        co_await attempt([&] { return _s.counter.shiftReportNow(); });
    if (step->gone()) co_return;
    step->end();
    if (report.failure) {
        showMessage(_s.registry, this, *report.failure, true);
        co_return;
    }
    // Read after the wait, as the shift may have closed meanwhile. Without a report or an open
    // shift no dialog opens.
    const StationState& state = _s.station.state();
    if (!*report.value || !state.shift) co_return;
    auto* dialog = new XReportDialog(_s, **report.value, shiftTitle(*state.shift, state), this);
    dialog->open();
}

} // namespace movani
