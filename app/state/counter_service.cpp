/*
 * Turns what staff do at the counter into log entries recorded through the desk, and into
 * documents for the printer. Methods check first, then record, then print, so a refusal leaves
 * nothing in the log and printer trouble comes back as sentences beside a finished record. Shift
 * figures are not kept as running sums: they are worked out afresh from this counter's stored
 * entries each time. The coroutines copy the shift or the pack out of the station's state before
 * they wait, because that state can change meanwhile.
 */
#include "state/counter_service.h"

#include <algorithm>
#include <set>

#include "core/errors.h"
#include "core/ids.h"
#include "core/text.h"
#include "data/command_kind.h"
#include "domain/owed.h"
#include "printing/documents.h"
#include "state/app_services.h"
#include "state/order_numbers.h"
#include "state/station_controller.h"

namespace movani {
namespace {

// A text field of a stored payload, or null (a missing or odd field is copied as null).
Json textOrNull(const Json& payload, std::string_view key) {
    const std::string* text = textIf(payload, key);
    return text ? Json(*text) : Json(nullptr);
}

bool anyPayment(const Json& payments, PaymentMethod method) {
    for (const Json& payment : payments) {
        if (isMethod(lenientString(payment, "method"), method)) return true;
    }
    return false;
}

// Whether the settlement may complete a sale of `totalKobo`: complete, and its payments less what
// non-cash tenders paid over come to that total. Tenders settled against another total (a new
// pack changed prices under an open pay dialog) do not.
bool covers(const Settlement& settlement, Kobo totalKobo) {
    if (!settlement.complete() || !settlement.payments.is_array()) return false;
    // Summed in 128 bits so large amounts cannot overflow. For a total of 5000 kobo, payments of
    // 3000 and 2500 with 500 paid over give 5500 - 500 = 5000 and pass; with nothing marked as
    // paid over, 5500 is refused.
    Int128 paid = 0;
    for (const Json& payment : settlement.payments) {
        const Json* amount = member(payment, "amount_kobo");
        // An amount that is missing or not a whole number refuses the settlement; counting it as 0
        // could let a bad payment into the log.
        if (amount == nullptr || !isInt64(*amount)) return false;
        paid += amount->get<std::int64_t>();
    }
    return paid - settlement.overKobo == totalKobo;
}

bool closes(const LogEntry& entry, const std::string& shiftId) {
    return entry.kind == wireName(CommandKind::shiftClose) &&
           lenientString(entry.payload, "shift_id") == shiftId;
}

// A shift's entries are read from this long before it opened: its opening command is recorded a
// moment before the opening time is taken.
constexpr auto kShiftOverlap = std::chrono::minutes(1);

} // namespace

// The service owns its desk, while the store and the printer are borrowed from the bundle. The
// printer may be null, which _print allows for.
const HolderKey<CounterService> counterServiceHolder{[](HolderRegistry& registry) {
    AppServices& services = registry.services();
    auto desk = std::make_unique<ControllerDesk>(registry.use(stationHolder));
    return std::make_unique<CounterService>(std::move(desk), services.store(), services.printer());
}};

const StationState& ControllerDesk::state() const {
    return _controller->read();
}

QCoro::Task<LogEntry> ControllerDesk::record(std::string kind, Json payload,
                                             std::optional<AppendStamp> stamp) {
    co_return co_await _controller->record(std::move(kind), std::move(payload), std::nullopt,
                                           std::move(stamp));
}

QCoro::Task<> ControllerDesk::saveShift(std::optional<ShiftInfo> info) {
    co_await _controller->saveShift(std::move(info));
}

const RosterPack& CounterService::_pack() const {
    const auto& pack = _state().pack;
    if (!pack) throw UserError(kNoStaffList);
    return *pack;
}

// Throws on a counter that is not registered, so _shiftEntries and ownToday stop before they read
// entries they could not tell apart by counter.
std::string CounterService::_stationId() const {
    const auto& identity = _state().identity;
    if (!identity) throw UserError(kNotRegistered);
    return identity->stationId();
}

namespace {

// The cash-up's rows: every method expected or counted, by its label.
std::vector<ShiftRow> shiftRows(const MethodAmounts& expected, const CountedAmounts& counted) {
    std::set<std::string> methods;
    for (const auto& [method, amount] : expected)
        methods.insert(method);
    for (const auto& [method, amount] : counted)
        methods.insert(method);
    std::vector<ShiftRow> rows;
    for (const std::string& method : methods) {
        ShiftRow row;
        row.label = paymentLabel(method);
        auto it = expected.find(method);
        row.expectedKobo = it == expected.end() ? 0 : it->second;
        for (const auto& [countedMethod, amount] : counted) {
            if (countedMethod == method) row.countedKobo = amount;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// "Shift opened <day and time>" in the branch's zone.
std::string openedLine(const RosterPack& pack, const ShiftInfo& shift) {
    std::string line = "Shift opened ";
    // An opening time that cannot be parsed leaves the line without a time, so the document can
    // still be printed.
    if (auto opened = parseIso(shift.openedAt))
        line += dayTime(businessTime(pack.timezone(), *opened));
    return line;
}

} // namespace

std::string CounterService::_staffName() const {
    const auto& staff = _state().staff;
    return staff ? staff->name : std::string();
}

// Null when no shift is open. Sales, voids, later payments and expenses are then still recorded,
// with a null shift_id.
Json CounterService::_shiftId() const {
    const auto& shift = _state().shift;
    return shift ? Json(shift->id) : Json(nullptr);
}

// Without a pack the VAT rate passed is 0 and VAT is off. completeSale checks the tenders against
// this same calculation, so a pay dialog must take its total from here too or its settlement may
// be refused.
Totals CounterService::totalsOf(const Cart& cart) const {
    const auto& pack = _state().pack;
    if (!pack) return cart.totals(false, true, 0);
    return cart.totals(pack->vatEnabled(), pack->vatInclusive(), pack->vatRateBp());
}

// Looks through the pack's credit customers only; an id that is not among them gives an empty
// name, not an error.
std::string CounterService::_customerName(const std::optional<std::string>& customerId) const {
    const auto& pack = _state().pack;
    if (!customerId || !pack) return {};
    for (const CreditCustomer& customer : pack->creditCustomers()) {
        if (customer.id == *customerId) return customer.name;
    }
    return {};
}

QCoro::Task<std::vector<std::string>> CounterService::_print(PrintDoc doc, bool openDrawer) {
    std::vector<std::string> problems;
    std::shared_ptr<const RosterPack> pack = _state().pack;
    // No printer or no pack gives an empty list, the same answer as a print without trouble, so a
    // counter that does not print shows staff no problem.
    if (!_printer || !pack) co_return problems;
    PrintOptions options;
    options.openDrawer = openDrawer;
    try {
        problems = co_await _printer->printDoc(std::move(pack), std::move(doc), options);
    } catch (const std::exception& failure) {
        // A printer never fails what was recorded: its trouble is one more sentence to show.
        problems.emplace_back(failure.what());
    }
    co_return problems;
}

void CounterService::_checkSale(const Cart& cart) const {
    if (!_state().staff) throw UserError(kNobodySignedIn);
    if (cart.isEmpty()) throw UserError(kEmptySale);
}

// Checks, takes a number stamp, records the sale, then prints. The cart and the settlement come by
// value because the coroutine outlives the caller's call and reads both after it has waited.
QCoro::Task<SaleOutcome> CounterService::completeSale(Cart cart, Settlement settlement) {
    _checkSale(cart);
    // Held for the whole sale: if a new pack arrives during a wait, the receipt and the kitchen
    // ticket are still laid out from the pack the total was checked against.
    std::shared_ptr<const RosterPack> pack = _state().pack;
    if (!pack) throw UserError(kNoStaffList);
    const Totals totals = totalsOf(cart);
    if (!covers(settlement, totals.totalKobo)) throw UserError(kTendersForAnotherTotal);
    // Numbered in the sale's own store step: one durable write, and no number for a sale that
    // fails to record.
    AppendStamp numbering = co_await orderNumberStamp(_today, *pack);

    Json lines = Json::array();
    for (const CartLine& line : cart.lines())
        lines.push_back(line.toPayload());
    // One credit tender among several is enough to record the whole sale as a credit sale.
    const bool onAccount = anyPayment(settlement.payments, PaymentMethod::credit);
    Json payload = Json::object();
    payload["order_id"] = newId();
    payload["number"] = nullptr; // given by the stamp; set here for its place
    payload["fulfilment"] = cart.fulfilment();
    // Decided from the cart's wish and the pack together, so a cart begun before the kitchen
    // feature was turned off asks for no preparation. The recorded value later decides whether a
    // ticket is printed.
    payload["needs_preparation"] = cart.sendToKitchen() && pack->kitchenOn();
    payload["customer_id"] = cart.customerId() ? Json(*cart.customerId()) : Json(nullptr);
    payload["promotion_id"] = nullptr;
    payload["subtotal_kobo"] = totals.subtotalKobo;
    payload["discount_kobo"] = totals.discountKobo;
    payload["vat_kobo"] = totals.vatKobo;
    payload["vat_inclusive"] = totals.vatInclusive;
    payload["total_kobo"] = totals.totalKobo;
    payload["lines"] = std::move(lines);
    payload["payments"] = settlement.payments;
    payload["shift_id"] = _shiftId();
    payload["receipt_code"] = randomCode();
    // Kept with the sale so a reprint, here or on another counter, shows the same Change line.
    payload["change_kobo"] = settlement.changeKobo;
    std::string kind(wireName(onAccount ? CommandKind::creditSale : CommandKind::sale));
    const LogEntry entry =
        co_await _desk->record(std::move(kind), std::move(payload), std::move(numbering));

    // Recorded: from here on nothing may fail the sale.
    SaleOutcome outcome{entry.payload.value("number", ""), settlement.changeKobo, {}};
    const std::string staffName = _staffName();
    std::vector<PrintDoc> docs;
    try {
        SaleDocOptions receipt;
        receipt.customer = _customerName(cart.customerId());
        receipt.changeKobo = settlement.changeKobo;
        docs.push_back(saleDoc(entry, *pack, staffName, receipt));
        if (entry.payload.value("needs_preparation", false)) {
            SaleDocOptions ticket;
            ticket.kind = DocKind::kitchenTicket;
            docs.push_back(saleDoc(entry, *pack, staffName, ticket));
        }
    } catch (const std::exception& failure) {
        // A document that cannot be laid out becomes a sentence in the outcome. Letting the
        // exception out would look like a failed sale and invite staff to ring it up a second
        // time.
        outcome.problems.emplace_back(failure.what());
    }
    // Whenever cash moves: cash kept, or cash tendered and all of it handed back as change.
    const bool cash =
        anyPayment(settlement.payments, PaymentMethod::cash) || settlement.changeKobo > 0;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        // The receipt is the first document, so the drawer opens with it and not again for the
        // kitchen ticket. Each print is awaited before the next one starts.
        std::vector<std::string> problems = co_await _print(std::move(docs[i]), i == 0 && cash);
        outcome.problems.insert(outcome.problems.end(), problems.begin(), problems.end());
    }
    co_return outcome;
}

// The sale's own entry stays as it is; the void is a new entry that points to it by order id and
// number. Its shift is the one open now, which need not be the one the sale was made in.
QCoro::Task<LogEntry> CounterService::voidSale(LogEntry sale, std::string reason) {
    Json payload = Json::object();
    payload["order_id"] = textOrNull(sale.payload, "order_id");
    payload["number"] = textOrNull(sale.payload, "number");
    payload["reason"] = std::string(trimmed(reason));
    payload["shift_id"] = _shiftId();
    std::string kind(wireName(CommandKind::saleVoided));
    co_return co_await _desk->record(std::move(kind), std::move(payload));
}

QCoro::Task<Kobo> CounterService::owed(LogEntry sale) {
    const TodayEntries day = co_await today();
    if (!day.entries) co_return owedOn(sale, {});
    co_return owedOn(sale, *day.entries);
}

QCoro::Task<LogEntry> CounterService::paymentFor(LogEntry sale, Kobo amountKobo) {
    // Checked against what every counter has recorded up to now, so cash-up never expects money
    // the customer did not owe.
    const TodayEntries day = co_await today();
    // A named list, not a temporary, so that both sides of the choice below are the same kind of
    // object and the reference binds without copying the day's entries. Both owners live until the
    // coroutine ends.
    const std::vector<LogEntry> none;
    const std::vector<LogEntry>& entries = day.entries ? *day.entries : none;
    const std::string number = lenientString(sale.payload, "number");
    // Asked before the amount is looked at, so that a voided sale gets its own sentence and not
    // one about what is still owed.
    if (voidedIn(sale, entries)) throw UserError(number + " was voided, so nothing is owed on it.");
    const Kobo stillOwed = owedOn(sale, entries);
    if (std::optional<std::string> refusal = laterPaymentRefusal(number, stillOwed, amountKobo))
        throw UserError(*refusal);
    Json payload = Json::object();
    payload["order_id"] = textOrNull(sale.payload, "order_id");
    payload["number"] = textOrNull(sale.payload, "number");
    // Money taken later is recorded as cash, whatever tenders the sale itself had.
    payload["method"] = wireName(PaymentMethod::cash);
    payload["amount_kobo"] = amountKobo;
    payload["reference"] = "";
    payload["shift_id"] = _shiftId();
    std::string kind(wireName(CommandKind::payment));
    co_return co_await _desk->record(std::move(kind), std::move(payload));
}

QCoro::Task<LogEntry> CounterService::expense(Kobo amountKobo, std::string description,
                                              PaymentMethod paidFrom) {
    Json payload = Json::object();
    payload["amount_kobo"] = amountKobo;
    payload["paid_from"] = wireName(paidFrom);
    payload["description"] = std::string(trimmed(description));
    payload["account_code"] = "";
    payload["shift_id"] = _shiftId();
    std::string kind(wireName(CommandKind::expense));
    co_return co_await _desk->record(std::move(kind), std::move(payload));
}

QCoro::Task<> CounterService::openShift(Kobo openingFloatKobo) {
    // The same id goes into the log and into the station's saved shift. Later entries carry it,
    // and the sums for the shift are asked for by it.
    const std::string shiftId = newId();
    Json payload = Json::object();
    payload["shift_id"] = shiftId;
    payload["opening_float_kobo"] = openingFloatKobo;
    std::string kind(wireName(CommandKind::shiftOpen));
    const LogEntry opened = co_await _desk->record(std::move(kind), std::move(payload));
    // Saved after recording because it needs the entry's number, from which _shiftEntries starts
    // to read.
    ShiftInfo shift{shiftId, isoNow(), openingFloatKobo, _staffName(), opened.seq};
    co_await _desk->saveShift(std::move(shift));
}

// This counter's entries from the shift's opening entry on, by number: a clock set back during
// the shift must not leave sales out of the till's money. A shift stored without its number
// (by an older program) is read by time.
QCoro::Task<std::vector<LogEntry>> CounterService::_shiftEntries(ShiftInfo shift) {
    const std::string station = _stationId();
    if (shift.seq > 0) {
        Vector after = co_await _store->vector();
        // The vector says, for each counter, the number after which entries are wanted. The other
        // counters are set to the highest number so they give nothing. This one is set just below
        // the opening entry: a shift opened at 120 asks for entries after 119, so 120 itself is
        // included.
        for (auto& [counter, head] : after)
            head = kMaxSeq;
        after[station] = shift.seq - 1;
        std::vector<LogEntry> entries = co_await _store->entriesAfter(std::move(after), kMaxSeq);
        // Keeps to this counter whatever else came back, for instance from a counter the vector
        // did not list.
        std::erase_if(entries, [&](const LogEntry& e) { return e.stationId != station; });
        co_return entries;
    }
    const std::optional<Instant> opened = parseIso(shift.openedAt);
    // Without a starting point the till's money cannot be worked out, and an empty list would pass
    // for a shift with no sales.
    if (!opened) throw UserError("The open shift's opening time cannot be read.");
    // A shift opened at 08:00:00 is read from 07:59:00.
    std::string since = isoUtc(*opened - kShiftOverlap);
    std::vector<LogEntry> entries = co_await _store->entriesSince(std::move(since));
    std::erase_if(entries, [&](const LogEntry& e) { return e.stationId != station; });
    co_return entries;
}

QCoro::Task<MethodAmounts> CounterService::expectedNow() {
    // Copied before the wait so that the id and the float used below belong to the same shift,
    // even if the station's shift changes while the store is read.
    std::optional<ShiftInfo> shift = _state().shift;
    if (!shift) co_return MethodAmounts{};
    std::vector<LogEntry> entries = co_await _shiftEntries(*shift);
    co_return expectedForShift(shift->id, shift->floatKobo, entries);
}

QCoro::Task<MethodAmounts> CounterService::voidedNow() {
    std::optional<ShiftInfo> shift = _state().shift;
    if (!shift) co_return MethodAmounts{};
    std::vector<LogEntry> entries = co_await _shiftEntries(*shift);
    co_return voidedForShift(shift->id, entries);
}

// Works out the expected amounts, records the close, forgets the shift and then prints the
// cash-up. With no shift open it records nothing and returns no problems. If a step before the
// printing throws, calling it again picks up where it stopped.
QCoro::Task<std::vector<std::string>> CounterService::closeShift(CountedAmounts counted,
                                                                 std::string note) {
    std::optional<ShiftInfo> shift = _state().shift;
    if (!shift) co_return std::vector<std::string>{};
    const std::vector<LogEntry> entries = co_await _shiftEntries(*shift);
    const MethodAmounts expected = expectedForShift(shift->id, shift->floatKobo, entries);
    // A close already recorded (forgetting the shift failed after it) is not recorded again.
    const bool recorded = std::any_of(entries.begin(), entries.end(), [&](const LogEntry& entry) {
        return closes(entry, shift->id);
    });
    const std::string trimmedNote(trimmed(note));
    Json countedJson = Json::object();
    // Should a method be listed twice, its last amount wins, as it does in shiftRows, so the log
    // and the printed sheet agree.
    for (const auto& [method, amount] : counted)
        countedJson[method] = amount;
    Json payload = Json::object();
    payload["shift_id"] = shift->id;
    payload["counted_kobo"] = std::move(countedJson);
    payload["note"] = trimmedNote;
    std::string kind(wireName(CommandKind::shiftClose));
    if (!recorded) co_await _desk->record(std::move(kind), std::move(payload));
    // Forgotten after the close is in the log: the other way round, a failed record would leave a
    // shift that was never closed and whose id the station no longer knew.
    co_await _desk->saveShift(std::nullopt);

    std::shared_ptr<const RosterPack> pack = _state().pack;
    // The shift is closed by now, so a missing pack just means that nothing is printed.
    if (!pack) co_return std::vector<std::string>{};
    PrintDoc doc = cashupDoc(*pack, _staffName(), trimmedNote, shiftRows(expected, counted),
                             openedLine(*pack, *shift));
    co_return co_await _print(std::move(doc), false);
}

QCoro::Task<std::optional<ShiftReport>> CounterService::shiftReportNow() {
    std::optional<ShiftInfo> shift = _state().shift;
    if (!shift) co_return std::nullopt;
    std::vector<LogEntry> entries = co_await _shiftEntries(*shift);
    co_return shiftReport(shift->id, shift->floatKobo, entries);
}

// Prints the figures so far and records nothing, so the shift stays open and this can be repeated.
// The shift is copied before the report is awaited because its opening time is needed afterwards.
QCoro::Task<std::vector<std::string>> CounterService::printShiftReport() {
    std::optional<ShiftInfo> shift = _state().shift;
    std::optional<ShiftReport> report = co_await shiftReportNow();
    std::shared_ptr<const RosterPack> pack = _state().pack;
    if (!shift || !report || !pack) co_return std::vector<std::string>{};
    PrintDoc doc = xReportDoc(*pack, _staffName(), *report, shiftRows(report->expected, {}),
                              openedLine(*pack, *shift));
    co_return co_await _print(std::move(doc), false);
}

QCoro::Task<std::vector<std::string>> CounterService::reprint(LogEntry sale, DocKind kind) {
    std::shared_ptr<const RosterPack> pack = _state().pack;
    if (!pack) throw UserError(kNoStaffList);
    std::string staffName;
    // The name printed is that of the person who recorded the sale, not of whoever is signed in
    // now. Someone no longer in the pack leaves it empty.
    if (sale.staffId) {
        if (auto member = pack->staffById(*sale.staffId)) staffName = member->name;
    }
    const std::string* customerId = textIf(sale.payload, "customer_id");
    SaleDocOptions options;
    options.kind = kind;
    // Receipts are marked as reprints; other kinds, such as a kitchen ticket, are not.
    options.reprint = kind == DocKind::receipt;
    options.changeKobo = lenientInt(sale.payload, "change_kobo");
    options.customer = _customerName(customerId ? std::optional(*customerId) : std::nullopt);
    PrintDoc doc = saleDoc(sale, *pack, staffName, options);
    co_return co_await _print(std::move(doc), false);
}

// The pack's time zone decides when the business day began, so without a pack there is no day to
// read. The answer is then an empty list, not a null pointer, and callers can go through it as
// usual.
QCoro::Task<TodayEntries> CounterService::today() {
    std::shared_ptr<const RosterPack> pack = _state().pack;
    if (!pack) co_return TodayEntries{std::make_shared<const std::vector<LogEntry>>(), 0};
    co_return co_await _today.refresh(businessDayStart(pack->timezone()));
}

QCoro::Task<std::vector<LogEntry>> CounterService::ownToday() {
    const std::string station = _stationId();
    TodayEntries all = co_await today();
    // Copied out entry by entry, because the day's list is shared and cannot be filtered in place.
    std::vector<LogEntry> own;
    for (const LogEntry& entry : *all.entries) {
        if (entry.stationId == station) own.push_back(entry);
    }
    co_return own;
}

} // namespace movani
