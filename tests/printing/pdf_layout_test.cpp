/*
 * Renders documents to PDF and checks the result from outside, by running command-line PDF and
 * barcode tools on the written file and reading their output. A test hands a document, a layout
 * and a paper name to pdf(), which writes a numbered file into a temporary folder. The path then
 * goes to text(), info() or qr(), each of which turns a tool's output into a string to compare.
 * GoogleTest builds the fixture anew for each test, so the pack, the sale and the folder are not
 * shared between tests. SetUp has to find the tools first, or the test is skipped.
 */
#include "printing/pdf_layout.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "printing/print_fixture.h"
#include "support/run_task.h"

namespace movani {
namespace {

struct Run {
    int exit = -1;
    QString out;
};

// Blocks until the program ends and returns its standard output alone. A program that cannot start
// yields empty text, so the caller's comparison fails rather than the process.
Run run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // Works without an event loop and gives a hung tool 30 seconds. Reading the output before this
    // could return just a part of it.
    process.waitForFinished(30'000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

class PdfLayoutTest : public ::testing::Test {
protected:
    // Runs before each test. GTEST_SKIP returns from SetUp at the first tool not found, and
    // GoogleTest then leaves out the test body.
    void SetUp() override {
        for (const char* tool : {"pdffonts", "pdftotext", "pdfinfo", "pdftoppm", "zbarimg"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty()) {
                GTEST_SKIP() << tool
                             << " is missing: run scripts/setup (poppler-utils, zbar-tools).";
            }
        }
    }

    // The PDF, written to a file for the tools.
    QString pdf(const PrintDoc& doc, const DocumentLayout& layout, const std::string& paper) {
        const QByteArray bytes = test::runTask(documentPdf(doc, layout, paper));
        // Counting up first makes the names 1.pdf, 2.pdf and so on, so a test can hold several
        // PDFs at once.
        const QString path = dir.filePath(QString::number(++count) + ".pdf");
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT macros need a function that returns void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The QFile closes as the function returns, which flushes the bytes before a tool opens
        // the path.
        return path;
    }

    // "-layout" keeps columns side by side, so a table row reads from left to right as inOrder()
    // needs; the last "-" sends the text to standard output.
    static QString text(const QString& path) {
        return run("pdftotext", {"-layout", path, "-"}).out;
    }

    // Finds the line "key: value" and returns the trimmed value, so "Pages:   1" gives "1". A key
    // that is not there gives an empty string, which toInt() reads as 0.
    static QString info(const QString& path, const QString& key) {
        for (const QString& line : run("pdfinfo", {path}).out.split('\n')) {
            if (line.startsWith(key + ":")) return line.mid(key.size() + 1).trimmed();
        }
        return {};
    }

    // Draws the first page as an image and scans that. With "-singlefile" no page number is added
    // to the name, so 1.pdf becomes exactly 1.pdf-page.png. "--raw" leaves out the symbol type
    // before the data. No code on the page gives an empty string.
    QString qr(const QString& path) {
        const QString png = path + "-page";
        run("pdftoppm", {"-png", "-r", "200", "-singlefile", path, png});
        return run("zbarimg", {"--quiet", "--raw", png + ".png"}).out.trimmed();
    }

    // Each needle appears, after the one before it.
    static void inOrder(const QString& text, const QStringList& needles) {
        qsizetype at = 0;
        for (const QString& needle : needles) {
            const qsizetype found = text.indexOf(needle, at);
            EXPECT_NE(found, -1) << needle.toStdString() << " after position " << at << " in\n"
                                 << text.toStdString();
            // Moving past the match means a needle given twice must appear twice. After a miss the
            // position stays, so one missing needle does not make the later ones fail too.
            if (found != -1) at = found + needle.size();
        }
    }

    // Must stay declared before `sale`, whose initializer reads it: members are initialized in
    // declaration order.
    RosterPack pack = test::printPack();
    PrintDoc sale =
        saleDoc(test::cashSale(), pack, "Ada Obi", SaleDocOptions{.changeKobo = 172500});
    QTemporaryDir dir;
    int count = 0;
};

TEST_F(PdfLayoutTest, FontsAreEmbedded) {
    const QString path = pdf(sale, layoutOf(pack, DocKind::receipt), "80mm");
    const QStringList lines = run("pdffonts", {path}).out.split('\n', Qt::SkipEmptyParts);
    // The first two lines are the column titles and a row of dashes, so at least one font means
    // three lines.
    ASSERT_GT(lines.size(), 2) << "no fonts listed";
    int publicSans = 0;
    for (const QString& line : lines.mid(2)) {
        // name type encoding emb sub uni object ID
        const QStringList columns = line.split(' ', Qt::SkipEmptyParts);
        ASSERT_GE(columns.size(), 7);
        // Counted from the end, because a font type such as "CID TrueType" holds a space and
        // shifts the columns after it. From the right come ID, object, uni, sub and then emb.
        EXPECT_EQ(columns[columns.size() - 5], "yes") << line.toStdString();
        if (line.contains("PublicSans")) ++publicSans;
    }
    EXPECT_EQ(publicSans, 2) << lines.join('\n').toStdString();
}

TEST_F(PdfLayoutTest, PagesHaveTheirPaperSize) {
    // Sizes are in points: A4 is 210 x 297 mm, or 595 x 842. "letter" is expected to come out as
    // the A4 page too.
    for (const auto& [paper, size] : std::vector<std::pair<std::string, QString>>{
             {"a4", "595 x 842"}, {"a5", "420 x 595"}, {"letter", "595 x 842"}}) {
        EXPECT_EQ(info(pdf(sale, layoutOf(pack, DocKind::receipt), paper), "Page size")
                      .section(" pts", 0, 0),
                  size)
            << paper;
    }
    // Rolls are their width and one page as long as the receipt.
    for (const auto& [paper, width] :
         std::vector<std::pair<std::string, QString>>{{"80mm", "227"}, {"58mm", "162"}}) {
        const QString path = pdf(sale, layoutOf(pack, DocKind::receipt), paper);
        // "227 x 900 pts" splits into width, "x" and height, so the height is at index 2. value()
        // gives an empty string when an index is missing, and the comparison then fails without a
        // crash.
        const QStringList size = info(path, "Page size").split(' ');
        // 80 mm x 72 / 25.4 is 226.8, rounded to 227. The 58 mm roll is laid out 57 mm wide:
        // 161.6, rounded to 162.
        EXPECT_EQ(size.value(0), width) << paper;
        EXPECT_GT(size.value(2).toDouble(), 300) << paper;
        EXPECT_EQ(info(path, "Pages"), "1");
    }
    // A long invoice flows over several A4 pages.
    PrintDoc longSale = sale;
    // Adds 80 copies of the first line but leaves the totals alone, as only the length matters
    // here.
    for (int i = 0; i < 80; ++i)
        longSale.lines.push_back(sale.lines[0]);
    EXPECT_GE(info(pdf(longSale, layoutOf(pack, DocKind::receipt), "a4"), "Pages").toInt(), 2);
    const QString roll = pdf(longSale, layoutOf(pack, DocKind::receipt), "80mm");
    EXPECT_EQ(info(roll, "Pages"), "1");
}

TEST_F(PdfLayoutTest, AReceiptReadsInLayoutOrderAndCarriesItsTitle) {
    const QString path = pdf(sale, layoutOf(pack, DocKind::receipt), "80mm");
    // The sums follow the stored sale: 17,100.00 less 100.00 is 17,000.00, VAT at 7.5 % adds
    // 1,275.00, and the total is 18,275.00.
    inOrder(text(path), {"Mama Nkechi Kitchens", "Open daily", "Receipt", "Number",
                         "C1-240503-0042", "Served by", "Ada Obi", "2 x Jollof", "₦10,600.00",
                         "Subtotal", "Discount", "-₦100.00", "VAT", "Total", "₦18,275.00", "Cash",
                         "Change", "₦1,725.00", "Thank you for eating with us"});
    EXPECT_EQ(info(path, "Title"), "Receipt C1-240503-0042");
    // On a roll the lines are rows: no unit prices, no options.
    EXPECT_EQ(text(path).indexOf("₦5,300.00"), -1);
    EXPECT_EQ(text(path).indexOf("Price"), -1);
}

TEST_F(PdfLayoutTest, TheQrCodeDecodesToTheReceiptAddress) {
    // Without an address both sides of the next comparisons could be empty and would match with no
    // code drawn.
    ASSERT_FALSE(sale.qrUrl.empty());
    EXPECT_EQ(qr(pdf(sale, layoutOf(pack, DocKind::receipt), "80mm")),
              QString::fromStdString(sale.qrUrl));
    EXPECT_EQ(qr(pdf(sale, layoutOf(pack, DocKind::receipt), "a4")),
              QString::fromStdString(sale.qrUrl));
    PrintDoc noAddress = sale;
    noAddress.qrUrl.clear();
    EXPECT_EQ(qr(pdf(noAddress, layoutOf(pack, DocKind::receipt), "80mm")), "");
}

TEST_F(PdfLayoutTest, PagePrintersShowItemTablesWithPricesAndOptions) {
    PrintDoc kitchen =
        saleDoc(test::cashSale(), pack, "Ada", SaleDocOptions{.kind = DocKind::kitchenTicket});
    // The pack's kitchen layout has no "item_prices" block, yet the table on a page carries
    // prices.
    const QString a4 = text(pdf(kitchen, layoutOf(pack, DocKind::kitchenTicket), "a4"));
    inOrder(a4, {"Kitchen", "Item", "Qty", "Price", "Amount", "Jollof", "2", "₦5,300.00",
                 "₦10,600.00"});
    const QString a5 = text(pdf(sale, layoutOf(pack, DocKind::receipt), "a5"));
    inOrder(a5, {"Item", "Qty", "Price", "Amount", "Jollof",
                 QString::fromStdString(sale.lines[0].options)});
    const QString roll = text(pdf(kitchen, layoutOf(pack, DocKind::kitchenTicket), "80mm"));
    // The options must not be empty here: indexOf() finds an empty string at 0, not -1.
    EXPECT_EQ(roll.indexOf(QString::fromStdString(sale.lines[0].options)), -1);
}

TEST_F(PdfLayoutTest, AReprintStartsWithTheBanner) {
    PrintDoc reprint = sale;
    reprint.reprint = true;
    // Centred text comes back with leading spaces, hence the trim before the check for the first
    // word.
    EXPECT_TRUE(text(pdf(reprint, layoutOf(pack, DocKind::receipt), "80mm"))
                    .trimmed()
                    .startsWith("REPRINT"));
    EXPECT_EQ(text(pdf(sale, layoutOf(pack, DocKind::receipt), "80mm")).indexOf("REPRINT"), -1);
}

TEST_F(PdfLayoutTest, ACashUpShowsExpectedCountedAndEachMiscount) {
    // Cash is 100.00 short and bank transfer 500.00 over. Card matches and credit was never
    // counted, so neither gets a line of its own below the table; credit shows "-" as its count.
    const PrintDoc cashup = cashupDoc(pack, "Ada", "Till drawer sticks.",
                                      {{"Cash", 5000000, 4990000},
                                       {"Card", 2000000, 2000000},
                                       {"Bank transfer", 300000, 350000},
                                       {"Credit", 100000, std::nullopt}},
                                      "Shift opened 08:00");
    const QString a4 = text(pdf(cashup, layoutOf(pack, DocKind::cashup), "a4"));
    inOrder(a4, {"Cash-up", "Payment type", "Expected", "Counted", "Cash", "₦50,000.00",
                 "₦49,900.00", "Card", "Bank transfer", "Credit", "₦1,000.00", "-", "Cash short",
                 "₦100.00", "Bank transfer over", "₦500.00", "Till drawer sticks.", "Signed:"});
    EXPECT_EQ(a4.indexOf("Card short"), -1);
    EXPECT_EQ(a4.indexOf("Credit short"), -1);
}

TEST_F(PdfLayoutTest, HostileTextIsDrawnNotObeyed) {
    PrintDoc odd = sale;
    odd.business = std::string("Bad\x1b@\x07Name");
    odd.lines[0].name = std::string(3000, 'W');
    // Well beyond the 2,953 bytes the largest QR code can hold, so a sentence has to take its
    // place.
    odd.qrUrl = std::string(5000, 'q');
    const QString path = pdf(odd, layoutOf(pack, DocKind::receipt), "58mm");
    // simplified() turns line breaks into single spaces, so a sentence wrapped on the narrow roll
    // still matches.
    const QString body = text(path).simplified();
    EXPECT_NE(body.indexOf("Bad @ Name"), -1);
    EXPECT_NE(body.indexOf("too long to print as a QR code"), -1);
}

// With MOVANI_PDF_SAMPLES set to a folder, writes the receipt and invoice the docs show.
TEST_F(PdfLayoutTest, SamplesForTheDocs) {
    const QString folder = qEnvironmentVariable("MOVANI_PDF_SAMPLES");
    if (folder.isEmpty()) GTEST_SKIP() << "MOVANI_PDF_SAMPLES is not set";
    PrintDoc invoice = saleDoc(test::creditSale(), pack, "Ada Obi",
                               SaleDocOptions{.kind = DocKind::invoice, .customer = "Eko Hotels"});
    // Starts from the receipt layout to keep its header and footer texts, then replaces the list
    // of blocks.
    DocumentLayout invoiceLayout = layoutOf(pack, DocKind::receipt);
    invoiceLayout.blocks = {"business",   "header", "document_info", "customer",
                            "item_lines", "totals", "vat",           "payments",
                            "balance",    "qr",     "signature",     "footer"};
    // QFile::copy does not overwrite, so samples from an earlier run have to go first.
    QFile::remove(folder + "/receipt-80mm.pdf");
    QFile::remove(folder + "/invoice-a4.pdf");
    QFile::copy(pdf(sale, layoutOf(pack, DocKind::receipt), "80mm"), folder + "/receipt-80mm.pdf");
    QFile::copy(pdf(invoice, invoiceLayout, "a4"), folder + "/invoice-a4.pdf");
}

} // namespace
} // namespace movani
