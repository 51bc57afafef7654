// Renders a sale as an A4 PDF, as the installed program does for the print dialog, and writes it
// to the file named on the command line. The bundle test runs it from a copy of the bundle with
// the source tree out of reach; a failure prints its sentence and exits 1.
#include <cstdio>
#include <exception>

#include <QFile>
#include <QGuiApplication>

#include "printing/pdf_layout.h"
#include "printing/print_fixture.h"
#include "support/run_task.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bundle_pdf <output.pdf>\n");
        return 2;
    }
    using namespace movani;
    try {
        const RosterPack pack = test::printPack();
        PrintDoc doc = saleDoc(test::cashSale(), pack, "Ada Obi", SaleDocOptions{});
        const QByteArray pdf =
            test::runTask(documentPdf(std::move(doc), layoutOf(pack, DocKind::receipt), "a4"));
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
