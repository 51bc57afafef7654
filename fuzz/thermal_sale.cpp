// A sale from outside (a peer's entry, the back office's answer, a pack's texts) printed on a roll
// printer: every printed line fits the paper at the size it is printed, no text reaches the
// printer as a command, QR data is exactly as long as its command says, and the drawer opens only
// when asked, last.
//
// Input: one byte choosing the paper (32, 42, 48 or 64 characters), one byte of switches (reprint,
// open drawer, cutter, drawer fitted, QR on), then a JSON object: "payload" and "server_out" of the
// sale, "pack" members laid over a realistic pack, "kind", "served_by", "customer",
// "change_kobo", and "code_repeat" (the answer's receipt code that many times, for long codes).
#include "core/errors.h"
#include "fuzz_support.h"
#include "printing/thermal_layout.h"
#include "support/pack_fixture.h"

using namespace movani;

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t GS = 0x1D;
constexpr std::uint8_t LF = 0x0A;

struct Walk {
    int drawers = 0;
    int cuts = 0;
};

// Reads the job as the commands the builder sends, and nothing else.
Walk walk(const Bytes& job, int width) {
    Walk seen;
    int magnify = 1;
    std::size_t chars = 0;
    bool finished = false; // after a cut or the drawer pulse only those two may follow
    std::size_t at = 0;
    auto need = [&](std::size_t n) {
        fuzz::require(at + n <= job.size(), "a command is cut short by the end of the job");
    };
    while (at < job.size()) {
        const std::uint8_t byte = job[at];
        if (byte == ESC) {
            need(2);
            const std::uint8_t command = job[at + 1];
            if (command == '@') {
                at += 2;
            } else if (command == 't' || command == 'a' || command == 'E' || command == 'd') {
                need(3);
                fuzz::require(!finished || command != 'd', "paper fed after the cut");
                at += 3;
            } else if (command == 'p') {
                need(5);
                ++seen.drawers;
                finished = true;
                at += 5;
            } else {
                fuzz::require(false, "an ESC command the builder never sends");
            }
        } else if (byte == GS) {
            need(2);
            const std::uint8_t command = job[at + 1];
            if (command == '!') {
                need(3);
                magnify = (job[at + 2] >> 4) + 1;
                at += 3;
            } else if (command == 'V') {
                need(4);
                ++seen.cuts;
                finished = true;
                at += 4;
            } else if (command == '(') {
                need(5);
                fuzz::require(job[at + 2] == 'k', "a GS ( command other than a QR code");
                const std::size_t length = job[at + 3] + 256u * job[at + 4];
                need(5 + length);
                const bool store = length >= 3 && job[at + 5] == 49 && job[at + 6] == 80;
                at += 5 + length;
                if (store) {
                    // The data must end exactly where the print command begins.
                    static const std::uint8_t kPrint[] = {GS, '(', 'k', 3, 0, 49, 81, 48};
                    need(sizeof kPrint);
                    fuzz::require(std::equal(std::begin(kPrint), std::end(kPrint),
                                             job.begin() + static_cast<long>(at)),
                                  "QR data runs past the length its command gives");
                }
            } else {
                fuzz::require(false, "a GS command the builder never sends");
            }
        } else if (byte == LF) {
            fuzz::require(!finished, "text after the cut or the drawer pulse");
            fuzz::require(static_cast<int>(chars) * magnify <= width,
                          "a printed line is wider than the paper");
            chars = 0;
            ++at;
        } else {
            fuzz::require(byte >= 0x20 && byte != 0x7F, "a control byte inside printed text");
            fuzz::require(!finished, "text after the cut or the drawer pulse");
            ++chars;
            ++at;
        }
    }
    fuzz::require(chars == 0, "text left unprinted at the end of the job");
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const int kWidths[] = {32, 42, 48, 64};
    const int width = kWidths[data[0] % 4];
    const bool reprint = (data[1] & 1) != 0;
    const bool openDrawer = (data[1] & 2) != 0;
    const std::optional<Json> read = fuzz::jsonOf(data + 2, size - 2);
    if (!read || !read->is_object()) return 0;
    const Json& input = *read;

    Json printer = Json::object();
    printer["chars_per_line"] = width;
    printer["cutter"] = (data[1] & 4) != 0;
    printer["cash_drawer"] = (data[1] & 8) != 0;
    printer["print_qr"] = (data[1] & 16) != 0;
    const PrinterProfile profile(printer);

    try {
        Json body = test::packBody();
        for (const auto& [key, value] : objectOr(input, "pack").items())
            body[key] = value;
        const RosterPack pack(body);

        LogEntry entry;
        entry.id = "e-1";
        entry.stationId = "st-lek-1";
        entry.seq = 1;
        entry.kind = "sale";
        entry.occurredAt = stringOr(input, "occurred_at", "2024-05-01T09:30:00Z");
        entry.payload = objectOr(input, "payload");
        entry.serverOut = objectOr(input, "server_out");
        const std::int64_t repeat = intOr(input, "code_repeat", 1);
        if (repeat > 1 && repeat <= 30000) {
            const std::string code = stringOr(entry.serverOut, "receipt_code");
            std::string longCode;
            for (std::int64_t i = 0; i < repeat; ++i)
                longCode += code;
            entry.serverOut["receipt_code"] = longCode;
        }

        SaleDocOptions options;
        options.kind = docKindFrom(stringOr(input, "kind", "receipt")).value_or(DocKind::receipt);
        options.reprint = reprint;
        options.customer = stringOr(input, "customer");
        options.changeKobo = intOr(input, "change_kobo", 0);
        const PrintDoc doc =
            saleDoc(entry, pack, stringOr(input, "served_by", "Adaeze Okafor"), options);
        const Bytes job = thermalBytes(doc, layoutOf(pack, options.kind), profile, openDrawer);

        const Walk seen = walk(job, width);
        fuzz::require(seen.cuts <= 1, "more than one cut");
        fuzz::require(seen.drawers <= (openDrawer && profile.cashDrawer() && !reprint ? 1 : 0),
                      "the drawer opens when it was not asked to");
    } catch (const FormatError&) {
        return 0; // a pack or sale of the wrong shape is refused with a sentence
    } catch (const UserError&) {
        return 0; // an amount beyond what can be printed is said in a sentence
    }
    return 0;
}
