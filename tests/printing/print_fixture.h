// The Lekki pack with the back office's layouts and printers, and stored sales to print from.
#pragma once

#include <ostream>
#include <string>

#include "core/json.h"
#include "data/log_entry.h"
#include "data/roster_pack.h"
#include "printing/documents.h"
#include "support/pack_fixture.h"

namespace movani {

// Readable failure messages for documents (GoogleTest finds these by argument lookup).
inline void PrintTo(const DocLine& l, std::ostream* os) {
    *os << "{" << l.quantity << " x \"" << l.name << "\" @" << l.unitPriceKobo << " = "
        << l.totalKobo << " [" << l.options << "]}";
}

// Amounts are printed as raw kobo, 100 to the naira, so a failure shows the stored integer:
// 1827500 rather than 18,275.00.
inline void PrintTo(const PaymentRow& p, std::ostream* os) {
    *os << "{" << p.label << ": " << p.amountKobo << "}";
}

inline void PrintTo(const ShiftRow& r, std::ostream* os) {
    *os << "{" << r.label << ": " << r.expectedKobo << " / ";
    // An amount that was not counted prints as "-", which keeps it apart from a counted zero.
    if (r.countedKobo) {
        *os << *r.countedKobo;
    } else {
        *os << "-";
    }
    *os << "}";
}

// Groups the fields over several lines so two long documents can be compared by eye. The overloads
// for lines, payments and shift rows must be declared above, since this function calls them.
inline void PrintTo(const PrintDoc& d, std::ostream* os) {
    *os << "\n  kind=" << wireName(d.kind) << " title=" << d.title << " business=" << d.business
        << "\n  branchLine=" << d.branchLine << "\n  number=" << d.number << " date=" << d.date
        << " counter=" << d.counterCode << " servedBy=" << d.servedBy << " customer=" << d.customer
        << "\n  lines=";
    for (const auto& l : d.lines)
        PrintTo(l, os);
    *os << "\n  subtotal=" << d.subtotalKobo << " discount=" << d.discountKobo
        << " vat=" << d.vatKobo << " rateBp=" << d.vatRateBp << " inclusive=" << d.vatInclusive
        << " total=" << d.totalKobo << "\n  payments=";
    for (const auto& p : d.payments)
        PrintTo(p, os);
    *os << " change=" << d.changeKobo << " balance=" << d.balanceKobo << "\n  qr=" << d.qrUrl
        << " notes=" << d.notes << " reprint=" << d.reprint << "\n  shiftRows=";
    for (const auto& r : d.shiftRows)
        PrintTo(r, os);
}

} // namespace movani

namespace movani::test {

// Builds one layout entry. `on` is stored as given, so false makes a block that is present but
// switched off; null leaves the key out altogether.
inline Json block(const std::string& type, Json on = true) {
    Json b{{"type", type}};
    if (!on.is_null()) b["on"] = std::move(on);
    return b;
}

// Turns names into switched-on blocks and keeps their order. A block that is off has to be added
// separately with block().
inline Json blocks(std::initializer_list<const char*> names) {
    Json list = Json::array();
    for (const char* name : names)
        list.push_back(block(name));
    return list;
}

// A front-till 80 mm printer with cutter, drawer and QR; a 58 mm pocket printer; a kitchen
// printer with 42 columns.
inline Json frontTill() {
    return Json::parse(R"({"id": "pr-front", "name": "Front till", "role": "receipt",
        "connection": "network", "address": "192.168.1.50:9100", "paper": "80mm",
        "chars_per_line": 48, "cutter": true, "cash_drawer": true, "print_qr": true,
        "print_logo": false, "copies": 1})");
}

// Has no address, being a Bluetooth printer. "print_logo" is on although the receipt layout also
// has a "business" block, which makes the logo give way.
inline Json pocket() {
    return Json::parse(R"({"id": "pr-pocket", "name": "Pocket", "role": "receipt",
        "connection": "bluetooth", "address": "", "paper": "58mm", "chars_per_line": 32,
        "cutter": false, "cash_drawer": true, "print_qr": true, "print_logo": true})");
}

// Leaves out the drawer, QR and copies keys, so readers of this profile meet absent values, not
// false ones.
inline Json kitchenPass() {
    return Json::parse(R"({"id": "pr-kitchen", "name": "Kitchen pass", "role": "kitchen",
        "connection": "network", "address": "192.168.1.51", "paper": "80mm",
        "chars_per_line": 42, "cutter": true})");
}

// Takes the general pack body and replaces its layouts and printers. It stays plain JSON so that a
// test can swap the printers before a RosterPack is built from it.
inline Json printPackBody() {
    Json body = packBody();
    // The header text holds a dash and bullets outside ASCII, so receipts made from this layout
    // exercise such characters.
    Json receipt{
        {"kind", "receipt"},
        {"blocks", blocks({"logo", "business", "header", "document_info", "customer", "item_lines",
                           "item_prices", "totals", "vat", "payments", "balance", "qr", "footer"})},
        {"header_text", "Open daily 8am – 10pm. Jollof • Suya • Chapman"},
        {"footer_text", "Thank you for eating with us! Goods sold are not returnable."}};
    receipt["blocks"].push_back(block("signature", false));
    // Without "item_prices" a thermal ticket lists the items with no amounts.
    Json kitchen{{"kind", "kitchen_ticket"},
                 {"blocks", blocks({"document_info", "customer", "item_lines"})}};
    Json cashup{{"kind", "cashup"},
                {"blocks", blocks({"business", "document_info", "shift_summary", "variance",
                                   "notes", "signature"})}};
    body["layouts"] = Json::array({receipt, kitchen, cashup});
    // The order matters: tests pick the front till, the pocket printer and the kitchen printer by
    // index 0, 1 and 2. None has the role "invoice", which the routing test relies on.
    body["printers"] = Json::array({frontTill(), pocket(), kitchenPass()});
    return body;
}

inline RosterPack printPack() {
    return RosterPack(printPackBody());
}

// Works out the line total from quantity and unit price, such as 2 x 530000 = 1060000. The line id
// comes from the product, so two lines of one product in a sale would share it. A null variant
// stands for a product sold without one.
inline Json saleLine(const std::string& product, Json variant, std::int64_t quantity, Kobo unit,
                     Json modifiers = Json::array()) {
    return Json{{"line_id", "l-" + product},
                {"product_id", product},
                {"variant_id", std::move(variant)},
                {"quantity", quantity},
                {"unit_price_kobo", unit},
                {"total_kobo", unit * quantity},
                {"modifier_ids", std::move(modifiers)}};
}

// A cash sale with options, a discount and VAT on top: 17,100.00 less 100.00, plus 7.5 % VAT,
// paid in cash (net of the 1,725.00 change handed back).
inline LogEntry cashSale() {
    LogEntry e;
    e.id = "st-lek-1-42";
    e.stationId = "st-lek-1";
    e.seq = 42;
    e.kind = "sale";
    e.staffId = "u-ada";
    // UTC. Receipts show the local time one hour ahead, 19:42.
    e.occurredAt = "2024-05-03T18:42:10.512Z";
    e.packEtag = "etag-42";
    // The lines add up to the subtotal in the payload: 1060000 + 450000 + 200000 = 1710000. The
    // totals below are written out by hand, so a changed price or quantity means changing them
    // too.
    Json lines = Json::array();
    lines.push_back(
        saleLine("p-jollof", "v-jollof-lrg", 2, 530000, Json::array({"m-egg", "m-chicken"})));
    lines.push_back(saleLine("p-chapman", nullptr, 3, 150000));
    lines.push_back(saleLine("p-suya", nullptr, 1, 200000));
    Json payments = Json::array();
    // Equals the total, since the change is already taken off. The change itself is not in the
    // payload; tests pass it as `changeKobo`.
    payments.push_back(Json{{"method", "cash"}, {"amount_kobo", 1827500}, {"reference", ""}});
    e.payload = Json{{"order_id", "o-7f3a"},
                     {"number", "C1-240503-0042"},
                     {"fulfilment", "pickup"},
                     {"needs_preparation", true},
                     {"customer_id", nullptr},
                     {"promotion_id", nullptr},
                     {"subtotal_kobo", 1710000},
                     {"discount_kobo", 10000},
                     {"vat_kobo", 127500},
                     {"vat_inclusive", false},
                     {"total_kobo", 1827500},
                     {"lines", std::move(lines)},
                     {"payments", std::move(payments)},
                     {"shift_id", "sh-9"},
                     {"receipt_code", "7KQ2M9XH4PZA"}};
    return e;
}

// Eko Hotels' staff lunch, 5,000.00 in cash and 16,000.00 on account, VAT included.
inline LogEntry creditSale() {
    // Begins as a copy of the cash sale, so whatever is not overwritten below, such as the staff
    // member, time and shift, stays the same.
    LogEntry e = cashSale();
    // The id ends in the sequence number, so the two change together.
    e.id = "st-lek-1-43";
    e.seq = 43;
    e.kind = "credit_sale";
    Json lines = Json::array();
    lines.push_back(
        saleLine("p-jollof", "v-jollof-reg", 5, 420000, Json::array({"m-beef", "m-plantain"})));
    Json payments = Json::array();
    payments.push_back(Json{{"method", "cash"}, {"amount_kobo", 500000}, {"reference", ""}});
    // Cash and credit together cover the total: 500000 + 1600000 = 2100000. The credit part is
    // what a document shows as the balance owed.
    payments.push_back(Json{{"method", "credit"}, {"amount_kobo", 1600000}, {"reference", ""}});
    e.payload["order_id"] = "o-8b1c";
    e.payload["number"] = "C1-240503-0043";
    e.payload["customer_id"] = "cu-eko";
    e.payload["subtotal_kobo"] = 2100000;
    e.payload["discount_kobo"] = 0;
    // The VAT contained in the total: 2100000 x 7.5 / 107.5 = 146511.6, rounded to 146512. It is
    // not added again, so the total equals the subtotal.
    e.payload["vat_kobo"] = 146512;
    e.payload["vat_inclusive"] = true;
    e.payload["total_kobo"] = 2100000;
    e.payload["lines"] = std::move(lines);
    e.payload["payments"] = std::move(payments);
    e.payload["receipt_code"] = "Q4WX9ZK2M7NB";
    return e;
}

} // namespace movani::test
