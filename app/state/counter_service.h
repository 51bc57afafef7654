// The one place a cashier's action becomes a command in the log: sales, voids, later payments,
// expenses, shift opening and closing, with the printing that goes with them. A command is always
// recorded before anything prints, and printing trouble comes back as sentences, never as a
// failure that would undo or block what was recorded.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "data/local_store.h"
#include "domain/cart.h"
#include "domain/figures.h"
#include "domain/payments.h"
#include "domain/shift_report.h"
#include "printing/doc_kind.h"
#include "printing/print_service.h"
#include "state/holders.h"
#include "state/station_state.h"
#include "state/today.h"

namespace movani {

class StationController;

// What the service needs of the station: its state, recording and the open shift. The station
// controller is it in the program (see ControllerDesk); tests may put another recorder in place.
class StationDesk {
public:
    virtual ~StationDesk() = default;
    virtual const StationState& state() const = 0;
    // Appends the command under the signed-in person and returns the stored entry (see
    // CommandLog::record for the stamp).
    virtual QCoro::Task<LogEntry> record(std::string kind, Json payload,
                                         std::optional<AppendStamp> stamp = std::nullopt) = 0;
    virtual QCoro::Task<> saveShift(std::optional<ShiftInfo> info) = 0;
};

class ControllerDesk final : public StationDesk {
public:
    explicit ControllerDesk(StationController& controller) : _controller(&controller) {}
    const StationState& state() const override;
    QCoro::Task<LogEntry> record(std::string kind, Json payload,
                                 std::optional<AppendStamp> stamp = std::nullopt) override;
    QCoro::Task<> saveShift(std::optional<ShiftInfo> info) override;

private:
    StationController* _controller;
};

struct SaleOutcome {
    std::string number;
    Kobo changeKobo = 0;
    // Receipt first, then kitchen ticket; empty when everything printed.
    std::vector<std::string> problems;
    bool operator==(const SaleOutcome&) const = default;
};

// Counted amounts by payment method, in the order the shift screen asked for them.
using CountedAmounts = std::vector<std::pair<std::string, Kobo>>;

class CounterService {
public:
    // `printer` may be none: nothing is then printed and no problem reported.
    CounterService(std::unique_ptr<StationDesk> desk, LocalStore& store, PrintService* printer)
        : _desk(std::move(desk)), _store(&store), _printer(printer), _today(store) {}
    CounterService(const CounterService&) = delete;
    CounterService& operator=(const CounterService&) = delete;

    // Refuses (UserError, nothing recorded) when nobody is signed in or the cart is empty.
    // Records "sale" (or "credit_sale" when any payment is on account), then prints the receipt
    // (opening the drawer whenever cash moves) and, when the kitchen wants it, the kitchen ticket.
    // A settlement that does not complete the cart's total now is refused (UserError
    // kTendersForAnotherTotal) before anything is numbered. A failure to number or record reaches
    // the caller and nothing is printed.
    QCoro::Task<SaleOutcome> completeSale(Cart cart, Settlement settlement);
    QCoro::Task<LogEntry> voidSale(LogEntry sale, std::string reason);
    // Cash received later against a sale; refused with a sentence (nothing recorded) for an
    // amount of 0 or above what is still owed.
    QCoro::Task<LogEntry> paymentFor(LogEntry sale, Kobo amountKobo);
    // What is still owed on the sale after the payments of every counter held today.
    QCoro::Task<Kobo> owed(LogEntry sale);
    // `paidFrom` is cash (from the till) or transfer.
    QCoro::Task<LogEntry> expense(Kobo amountKobo, std::string description, PaymentMethod paidFrom);
    QCoro::Task<> openShift(Kobo openingFloatKobo);
    // Records the close, forgets the shift and prints the cash-up; nothing without an open shift.
    // A close already recorded for the shift (forgetting it failed last time) is not recorded
    // again.
    QCoro::Task<std::vector<std::string>> closeShift(CountedAmounts counted, std::string note);
    // Empty without an open shift.
    QCoro::Task<MethodAmounts> expectedNow();
    QCoro::Task<MethodAmounts> voidedNow();
    // The open shift's figures so far (the X-report); nothing without an open shift. Records
    // nothing and leaves the shift open.
    QCoro::Task<std::optional<ShiftReport>> shiftReportNow();
    // Prints the X-report on the cash-up's printer and layout; records nothing. The printing
    // problems, as for the cash-up; nothing printed without an open shift.
    QCoro::Task<std::vector<std::string>> printShiftReport();
    // Prints a recorded sale again; records nothing.
    QCoro::Task<std::vector<std::string>> reprint(LogEntry sale, DocKind kind);
    // Every entry of the branch's business day, from all counters, oldest first; empty without a
    // pack. Only what the store gained since the last call is read.
    QCoro::Task<TodayEntries> today();
    // today() limited to this counter's entries.
    QCoro::Task<std::vector<LogEntry>> ownToday();
    // Under the pack's VAT settings (none without a pack).
    Totals totalsOf(const Cart& cart) const;

    // Internal steps, open to tests.
    std::string _customerName(const std::optional<std::string>& customerId) const;
    QCoro::Task<std::vector<LogEntry>> _shiftEntries(ShiftInfo shift);

private:
    const StationState& _state() const { return _desk->state(); }
    const RosterPack& _pack() const;
    void _checkSale(const Cart& cart) const;
    std::string _stationId() const;
    std::string _staffName() const;
    Json _shiftId() const;
    QCoro::Task<std::vector<std::string>> _print(PrintDoc doc, bool openDrawer);

    std::unique_ptr<StationDesk> _desk;
    LocalStore* _store;
    PrintService* _printer;
    TodayLog _today;
};

inline constexpr const char* kTendersForAnotherTotal =
    "The total changed while the payment was open (new prices may have arrived). Check the total "
    "and take the payment again.";
inline constexpr const char* kNobodySignedIn =
    "Nobody is signed in on this counter. Sign in, then try again.";
inline constexpr const char* kEmptySale = "The sale has no items. Add an item first.";

// The counter service of the registry, over the station holder.
extern const HolderKey<CounterService> counterServiceHolder;

} // namespace movani
