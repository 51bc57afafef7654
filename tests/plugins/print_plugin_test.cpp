/*
 * Sends calls to the printing plug-in over its channel, in this process, and checks the replies.
 * Each test registers the plug-in on a fresh registrar and builds its calls with pdfCall. One test
 * opens the real dialog with a rendered PDF and has a timer cancel it; the other sends bad bytes
 * or an unknown method and expects a ChannelError with the matching code.
 */
#include "print_plugin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "printing/pdf_layout.h"
#include "printing/print_fixture.h"
#include "support/run_task.h"

namespace movani {
namespace {

// The format is A4 in points, at 72 to the inch: 210 mm / 25.4 * 72 = 595.28 wide and 297 mm gives
// 841.89 high, with a 20 mm margin of 56.69.
ChannelCall pdfCall(const std::string& method, QByteArray bytes) {
    Json arguments{
        {"job_name", "VAT invoice C1-1"},
        {"format", Json{{"width_pt", 595.28}, {"height_pt", 841.89}, {"margin_pt", 56.69}}}};
    return ChannelCall{method, arguments, std::move(bytes)};
}

TEST(PrintPlugin, TheDialogIsShownWithoutBlockingAndClosesWithTheReply) {
    PluginRegistrar registrar;
    registerPrintingPlugin(registrar);
    const RosterPack pack = test::printPack();
    const PrintDoc doc = testDoc(pack, PrinterProfile(test::frontTill()));
    const QByteArray pdf = test::runTask(documentPdf(doc, layoutOf(pack, DocKind::receipt), "a4"));
    // The event loop keeps turning while the dialog is open: this timer finds it and cancels it.
    QString seenJob; // the dialog's title, once it was seen
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog && dialog->isVisible() && dialog->objectName() == "printDialog") {
                seenJob = dialog->windowTitle();
                // Nobody else closes the dialog, so without this the call would stay pending.
                // Cancelling counts as a normal outcome: the reply is an empty object, not an
                // error.
                dialog->reject();
            }
        }
    });
    closer.start(20);
    const ChannelReply reply =
        test::runTask(registrar.invoke(Channels::printing, pdfCall(PrintingMethods::dialog, pdf)));
    EXPECT_EQ(reply.value, Json::object());
    EXPECT_FALSE(seenJob.isEmpty()) << "no print dialog was shown";
}

TEST(PrintPlugin, RefusesWhatIsNotAPdfOrNotAMethod) {
    PluginRegistrar registrar;
    registerPrintingPlugin(registrar);
    // Each row has a single fault. The first two name real methods with bytes that are no PDF,
    // while the last has a PDF header, so only its method name can be refused.
    for (const auto& [method, bytes, code] :
         std::vector<std::tuple<std::string, QByteArray, std::string>>{
             {PrintingMethods::dialog, QByteArray("not a pdf"), "bad_pdf"},
             {PrintingMethods::direct, QByteArray(), "bad_pdf"},
             {"fax", QByteArray("%PDF-1.4"), "unknown_method"}}) {
        try {
            test::runTask(registrar.invoke(Channels::printing, pdfCall(method, bytes)));
            ADD_FAILURE() << method << " was accepted";
        } catch (const ChannelError& e) {
            EXPECT_EQ(e.code(), code) << method;
        }
    }
}

} // namespace
} // namespace movani
