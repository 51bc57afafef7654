/*
 * Turns the day's log entries into cards ready to draw, and decides which actions a card offers.
 * `saleCards` gathers the voided orders first, then builds a card for each sale, and `saleMenu`
 * later relies on the `own`, `voided` and `credit` marks set there. Payload fields are read with
 * the lenient helpers.
 */
#include "ui/sales/sales_model.h"

#include <QStringList>

#include "domain/figures.h"
#include "domain/payment_method.h"
#include "ui/screen_text.h"

namespace movani {
namespace {

QString paymentLabels(const Json& payload) {
    QStringList labels;
    for (const Json& payment : lenientArray(payload, "payments")) {
        // A payment that is not an object is skipped, so the other methods are still listed.
        if (!payment.is_object()) continue;
        labels << QString::fromStdString(paymentLabel(lenientString(payment, "method")));
    }
    return labels.join(", ");
}

} // namespace

QString counterCode(const std::string& stationId, const StationState& state) {
    // Without a pack neither this counter's code nor the peers' are known.
    if (!state.pack) return "?";
    if (stationId == ownStationId(state)) return QString::fromStdString(state.pack->stationCode());
    for (const Peer& peer : state.pack->peers())
        if (peer.stationId == stationId) return QString::fromStdString(peer.code);
    return "?";
}

std::vector<SaleCard> saleCards(const std::vector<LogEntry>& entries, const StationState& state) {
    // Collected over the whole list before any card is built, so a card knows of its void wherever
    // that entry stands.
    const OrderIds voided = voidedOrderIds(entries);
    const std::string own = ownStationId(state);
    std::vector<SaleCard> cards;
    // Walked from the back, which gives newest first as long as the entries come oldest first.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const LogEntry& entry = *it;
        if (entry.kind != "sale" && entry.kind != "credit_sale") continue;
        SaleCard card;
        card.entry = entry;
        card.number = QString::fromStdString(lenientString(entry.payload, "number"));
        const std::string orderId = lenientString(entry.payload, "order_id");
        // A sale without an order id never counts as voided, even if an empty id got into the set.
        card.voided = !orderId.empty() && voided.contains(orderId);
        // An unknown own station must not match an entry whose station is empty too.
        card.own = !own.empty() && entry.stationId == own;
        card.credit = entry.kind == "credit_sale";
        card.totalKobo = lenientInt(entry.payload, "total_kobo");
        card.title = card.voided ? card.number + "  (voided)" : card.number;
        card.subtitle = entryTime(entry, state) + ", counter " +
                        counterCode(entry.stationId, state) + ", " + paymentLabels(entry.payload);
        const std::vector<std::string> flags = entry.flags();
        if (!flags.empty()) card.subtitle += "\nFlagged: " + joinedWords(flags);
        if (!entry.uploaded) card.subtitle += "\nWaiting to sync";
        card.tall = !flags.empty() || !entry.uploaded;
        cards.push_back(std::move(card));
    }
    return cards;
}

std::vector<SaleAction> saleMenu(const SaleCard& card, const std::optional<StaffMember>& staff) {
    std::vector<SaleAction> actions{SaleAction::reprint, SaleAction::invoice};
    // Another counter's sale, or a voided one, stops at the two printing actions. An own standing
    // credit sale goes on to offer a payment, and a void as well if the signed-in staff member may
    // do it; with no staff there is no void.
    if (!card.own || card.voided) return actions;
    if (card.credit) actions.push_back(SaleAction::takePayment);
    if (staff && staff->can("station.void_sale")) actions.push_back(SaleAction::voidSale);
    return actions;
}

QString actionLabel(SaleAction action) {
    switch (action) {
    case SaleAction::reprint:
        return "Reprint receipt";
    case SaleAction::invoice:
        return "Print A4 invoice";
    case SaleAction::takePayment:
        return "Take a payment";
    case SaleAction::voidSale:
        return "Void sale";
    }
    // Reached only by a value outside the enum; leaving out `default` lets the compiler warn when
    // a new action has no label.
    return {};
}

ScreenMessage printedMessage(const std::vector<std::string>& problems) {
    if (problems.empty()) return {"Sent to the printer.", false};
    return {joinedWords(problems), true};
}

} // namespace movani
