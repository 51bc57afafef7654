/*
 * Prints a document on the counter's printers and returns failures as sentences to show; an empty
 * list means there is nothing to report. printDoc chooses printers and layout, then awaits _one
 * for each copy in turn, which sends ESC/POS bytes straight to a roll printer or passes a PDF to
 * the host's print channel. With no printer for the document, its kind decides between the print
 * dialog, a message and silence. testPage runs through printDoc with one given printer, while
 * openDrawer sends a small job of its own.
 */
#include "printing/system_print_service.h"

#include <algorithm>

#include "printing/escpos.h"
#include "printing/page_format.h"
#include "printing/pdf_layout.h"
#include "printing/print_failed.h"
#include "printing/thermal_layout.h"

namespace movani {
namespace {

constexpr const char* kNoReceiptPrinter =
    "No receipt printer is set up for this counter. Add one in the back office under Stations, "
    "Printers.";

std::string messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "The printer failed for an unknown reason.";
    }
}

Json printArguments(const PrintDoc& doc, const std::string& paper) {
    Json arguments = Json::object();
    arguments["job_name"] = jobName(doc);
    arguments["format"] = toJson(pageFormat(paper));
    return arguments;
}

} // namespace

std::string jobName(const PrintDoc& doc) {
    return doc.title + " " + doc.number;
}

std::string_view roleFor(std::string_view kind) {
    if (kind == "kitchen_ticket") return "kitchen";
    if (kind == "invoice" || kind == "credit_statement" || kind == "delivery_note")
        return "invoice";
    return "receipt";
}

std::vector<PrinterProfile> printersFor(const RosterPack& pack, std::string_view kind) {
    std::vector<PrinterProfile> printers = printersOf(pack);
    std::erase_if(printers, [&](const PrinterProfile& p) { return p.role() != roleFor(kind); });
    return printers;
}

QCoro::Task<std::vector<std::string>>
SystemPrintService::printDoc(std::shared_ptr<const RosterPack> pack, PrintDoc doc,
                             PrintOptions options) {
    const DocumentLayout layout =
        layoutOf(*pack, doc.kind == DocKind::test ? DocKind::receipt : doc.kind);
    const std::vector<PrinterProfile> printers = options.only
                                                     ? std::vector<PrinterProfile>{*options.only}
                                                     : printersFor(*pack, wireName(doc.kind));

    std::vector<std::string> messages;
    if (printers.empty()) {
        switch (doc.kind) {
        case DocKind::invoice:
        case DocKind::cashup: {
            std::string paper = doc.kind == DocKind::invoice ? "a4" : "80mm";
            co_return co_await _dialog(std::move(doc), layout, std::move(paper));
        }
        // No kitchen printer is not an error here: the empty list reads as success to the caller.
        case DocKind::kitchenTicket:
            co_return messages;
        case DocKind::receipt:
        case DocKind::test:
            messages.emplace_back(kNoReceiptPrinter);
            co_return messages;
        }
    }
    for (const PrinterProfile& printer : printers) {
        // Copies go out one after another. After a failed copy the printer's remaining ones are
        // dropped, so three copies on a dead printer give one message, and the next printer still
        // gets its turn.
        for (std::int64_t copy = 1; copy <= printer.copies(); ++copy) {
            std::exception_ptr failure;
            try {
                // doc and layout are copied into each call because later copies and printers need
                // them again. The drawer is asked for with the first copy only, so two copies on
                // one printer do not pulse it twice.
                co_await _one(printer, doc, layout, options.openDrawer && copy == 1);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                messages.push_back(printer.name() + ": " + messageOf(failure));
                break;
            }
        }
    }
    co_return messages;
}

QCoro::Task<void> SystemPrintService::_one(PrinterProfile profile, PrintDoc doc,
                                           DocumentLayout layout, bool openDrawer) {
    // A roll printer on a connection that cannot take raw bytes falls through to the PDF route.
    if (profile.isThermal() && canSendRaw(profile.connection())) {
        Bytes job = thermalBytes(doc, layout, profile, openDrawer);
        co_await sendRaw(profile, std::move(job), _limits);
        co_return;
    }
    // Set up for the dialog first; a Windows printer with an address only swaps the method and
    // adds its name, so both routes share the job name, page format and PDF.
    ChannelCall call{PrintingMethods::dialog, printArguments(doc, profile.paper()), {}};
    call.bytes = co_await documentPdf(doc, layout, profile.paper());
    const std::string address = profile.address();
    if (profile.connection() == "windows" && !address.empty()) {
        call.method = PrintingMethods::direct;
        call.arguments["printer"] = address;
        ChannelReply reply = co_await _printing.invoke(std::move(call));
        // Any reply other than an object with "printed" set to true counts as a failure, an empty
        // reply included.
        const bool printed = reply.value.is_object() && reply.value.contains("printed") &&
                             reply.value["printed"] == true;
        if (!printed) throw PrintFailed("Windows did not print on \"" + address + "\".");
        co_return;
    }
    co_await _printing.invoke(std::move(call));
}

QCoro::Task<std::vector<std::string>>
SystemPrintService::_dialog(PrintDoc doc, DocumentLayout layout, std::string paper) {
    std::vector<std::string> messages;
    std::exception_ptr failure;
    // printDoc returns this result directly, outside its own try, so errors have to become a
    // message here.
    try {
        ChannelCall call{PrintingMethods::dialog, printArguments(doc, paper), {}};
        call.bytes = co_await documentPdf(doc, layout, paper);
        co_await _printing.invoke(std::move(call));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) messages.push_back("Could not open the print dialog: " + messageOf(failure));
    co_return messages;
}

QCoro::Task<std::optional<std::string>>
SystemPrintService::testPage(std::shared_ptr<const RosterPack> pack, PrinterProfile profile) {
    PrintDoc doc = testDoc(*pack, profile);
    PrintOptions options{.only = std::move(profile)};
    const std::vector<std::string> messages = co_await printDoc(pack, std::move(doc), options);
    if (messages.empty()) co_return std::nullopt;
    // One printer gives at most one message, as printDoc leaves it at its first failed copy.
    co_return messages.front();
}

QCoro::Task<std::optional<std::string>>
SystemPrintService::openDrawer(std::shared_ptr<const RosterPack> pack) {
    // The first receipt printer with a drawer and a raw connection decides the result; later ones
    // are not tried even if it fails.
    for (const PrinterProfile& printer : printersFor(*pack, "receipt")) {
        if (!printer.cashDrawer() || !canSendRaw(printer.connection())) continue;
        EscPos job(static_cast<int>(std::clamp<std::int64_t>(printer.charsPerLine(), 1, 255)));
        job.init().drawer();
        Bytes bytes = job.bytes();
        std::exception_ptr failure;
        try {
            co_await sendRaw(printer, std::move(bytes), _limits);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) co_return messageOf(failure);
        co_return std::nullopt;
    }
    co_return std::string("No cash drawer is connected to this counter's printer.");
}

} // namespace movani
