#include "printing/system_print_service.h"

#include <gtest/gtest.h>

#include "printing/escpos.h"
#include "printing/print_fixture.h"
#include "printing/thermal_layout.h"
#include "support/run_task.h"
#include "support/virtual_printer.h"

namespace movani {
namespace {

using namespace std::chrono_literals;

// Copies the job into the type the virtual printer stores, so the two can be compared with ==.
QByteArray bytesOf(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// The print plug-in's place: records each call and answers "direct" with `printed`.
struct FakePrintPlugin {
    std::vector<ChannelCall> calls;
    bool printed = true;
    // When set, a call is still recorded but then fails with a ChannelError.
    bool refuse = false;
};

// Takes the call by value because a coroutine must own what it uses. The plug-in is a pointer to a
// fixture member, which outlives the task.
QCoro::Task<ChannelReply> answer(FakePrintPlugin* plugin, ChannelCall call) {
    plugin->calls.push_back(call);
    if (plugin->refuse) throw ChannelError("no_dialog", "The print dialog is not available.");
    Json value = Json::object();
    // A "direct" reply alone says whether the page was printed; a dialog gets an empty object
    // back.
    if (call.method == PrintingMethods::direct) value["printed"] = plugin->printed;
    co_return ChannelReply{std::move(value), {}};
}

class PrintServiceTest : public ::testing::Test {
protected:
    // The members already exist when this body runs, so the service holds its channel before the
    // handler is registered. The handler just has to be there before the first print.
    PrintServiceTest() {
        registrar.registerChannel(Channels::printing, [this](ChannelCall call) {
            return answer(&plugin, std::move(call));
        });
    }

    // Keeps the layouts of the print pack and replaces the printers, so the order given here is
    // the order the service sees.
    std::shared_ptr<const RosterPack> packWith(Json printers) {
        Json body = test::printPackBody();
        body["printers"] = std::move(printers);
        return std::make_shared<const RosterPack>(body);
    }

    // Describes a network receipt printer on 80 mm paper. Keys in `extra` win over the defaults,
    // so {"paper": "a4"} turns it into a page printer.
    static Json network(const std::string& name, const std::string& address, Json extra = {}) {
        Json printer{{"id", "pr-" + name},      {"name", name},       {"role", "receipt"},
                     {"connection", "network"}, {"address", address}, {"paper", "80mm"}};
        // The default `extra` is null, and update() accepts nothing but an object.
        if (extra.is_object()) printer.update(extra);
        return printer;
    }

    std::vector<std::string> print(std::shared_ptr<const RosterPack> pack, PrintDoc doc,
                                   PrintOptions options = {}) {
        return test::runTask(service.printDoc(std::move(pack), std::move(doc), std::move(options)));
    }

    PrintDoc receipt(const RosterPack& pack) {
        return saleDoc(test::cashSale(), pack, "Ada", SaleDocOptions{.changeKobo = 172500});
    }

    // Declared before `service`, whose channel is made from it, and so also destroyed after it.
    PluginRegistrar registrar;
    FakePrintPlugin plugin;
    // Two seconds for connecting and for writing bound the wait on a printer that does not answer.
    SystemPrintService service{MessageChannel(registrar, Channels::printing),
                               RawLimits{.connect = 2s, .write = 2s}};
};

TEST(PrintRouting, KindsGoToTheirRoles) {
    // "label" and the empty string are kinds with no role of their own; they fall back to the
    // receipt printer, as do test pages and cash-ups.
    for (const auto& [kind, role] :
         std::vector<std::pair<std::string, std::string>>{{"receipt", "receipt"},
                                                          {"test", "receipt"},
                                                          {"kitchen_ticket", "kitchen"},
                                                          {"invoice", "invoice"},
                                                          {"credit_statement", "invoice"},
                                                          {"cashup", "receipt"},
                                                          {"delivery_note", "invoice"},
                                                          {"label", "receipt"},
                                                          {"", "receipt"}}) {
        EXPECT_EQ(roleFor(kind), role) << kind;
    }
    const RosterPack pack = test::printPack();
    // Both receipt printers are returned, in the order of the pack.
    const auto receipt = printersFor(pack, "receipt");
    ASSERT_EQ(receipt.size(), 2u);
    EXPECT_EQ(receipt[0].id(), "pr-front");
    EXPECT_EQ(receipt[1].id(), "pr-pocket");
    EXPECT_EQ(printersFor(pack, "kitchen_ticket").at(0).id(), "pr-kitchen");
    EXPECT_TRUE(printersFor(pack, "invoice").empty());
}

TEST_F(PrintServiceTest, AReceiptReachesThePrinterAsItsThermalJob) {
    test::VirtualPrinter printer;
    auto pack = packWith(Json::array({network("Front till", printer.address())}));
    const PrintDoc doc = receipt(*pack);
    EXPECT_TRUE(print(pack, doc).empty());
    printer.waitForJobs(1);
    // The job must equal the thermal bytes unchanged. The drawer argument is false because the
    // default options do not ask for it.
    const Bytes expected =
        thermalBytes(doc, layoutOf(*pack, DocKind::receipt), printersOf(*pack)[0], false);
    ASSERT_EQ(printer.jobs().size(), 1u);
    EXPECT_EQ(printer.jobs()[0], bytesOf(expected));
    // A raw network job goes past the plug-in entirely.
    EXPECT_TRUE(plugin.calls.empty());
}

TEST_F(PrintServiceTest, CopiesAreClampedFromOneToFive) {
    // Values below one become 1 and 9 becomes 5. The text "3" is not a number, so it counts as one
    // copy.
    for (const auto& [copies, jobs] : std::vector<std::pair<Json, std::size_t>>{
             {0, 1}, {-3, 1}, {1, 1}, {2, 2}, {9, 5}, {"3", 1}}) {
        // A new printer for each case, so the count starts from zero.
        test::VirtualPrinter printer;
        auto pack = packWith(
            Json::array({network("Front till", printer.address(), Json{{"copies", copies}})}));
        EXPECT_TRUE(print(pack, receipt(*pack)).empty());
        printer.waitForJobs(jobs);
        // Gives a surplus job time to arrive; waiting for the expected number alone would not
        // notice one more.
        test::processEventsFor(50ms);
        EXPECT_EQ(printer.jobs().size(), jobs) << copies.dump();
    }
}

TEST_F(PrintServiceTest, TheDrawerOpensOnceWithTheFirstCopy) {
    test::VirtualPrinter printer;
    auto pack = packWith(Json::array(
        {network("Front till", printer.address(), Json{{"copies", 2}, {"cash_drawer", true}})}));
    const PrintDoc doc = receipt(*pack);
    EXPECT_TRUE(print(pack, doc, PrintOptions{.openDrawer = true}).empty());
    printer.waitForJobs(2);
    const auto layout = layoutOf(*pack, DocKind::receipt);
    const PrinterProfile profile = printersOf(*pack)[0];
    EXPECT_EQ(printer.jobs()[0], bytesOf(thermalBytes(doc, layout, profile, true)));
    EXPECT_EQ(printer.jobs()[1], bytesOf(thermalBytes(doc, layout, profile, false)));
    // Makes sure the flag really changes the bytes. Were both jobs alike, the two checks above
    // could not tell which copy opened the drawer.
    EXPECT_NE(printer.jobs()[0], printer.jobs()[1]);
}

TEST_F(PrintServiceTest, ADeadPrinterDoesNotStopTheNextOne) {
    test::VirtualPrinter live;
    const std::string dead = test::closedAddress();
    // The dead printer comes first, so giving up after its failure would leave the live one
    // without a job. It asks for three copies, yet just one message is expected for it.
    auto pack = packWith(Json::array(
        {network("Bar", dead, Json{{"copies", 3}}), network("Front till", live.address())}));
    const auto messages = print(pack, receipt(*pack));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Bar: No answer from the printer at " + dead +
                               ". Check it is on and on the same network.");
    live.waitForJobs(1);
    EXPECT_EQ(live.jobs().size(), 1u);
}

TEST_F(PrintServiceTest, WithoutPrintersEachKindDoesItsOwnThing) {
    auto pack = packWith(Json::array());
    const PrintDoc sale = receipt(*pack);
    // A receipt without a printer tells the user where to add one, whereas the kitchen ticket
    // below is dropped without a word.
    EXPECT_EQ(print(pack, sale),
              std::vector<std::string>{"No receipt printer is set up for this counter. Add one in "
                                       "the back office under Stations, Printers."});
    PrintDoc kitchen = sale;
    kitchen.kind = DocKind::kitchenTicket;
    EXPECT_TRUE(print(pack, kitchen).empty());
    EXPECT_TRUE(plugin.calls.empty());

    PrintDoc invoice = sale;
    invoice.kind = DocKind::invoice;
    invoice.title = "VAT invoice";
    EXPECT_TRUE(print(pack, invoice).empty());
    ASSERT_EQ(plugin.calls.size(), 1u);
    EXPECT_EQ(plugin.calls[0].method, PrintingMethods::dialog);
    EXPECT_EQ(plugin.calls[0].arguments["job_name"], "VAT invoice C1-240503-0042");
    // A4 in points: 210 mm x 72 / 25.4 = 595.2756, and 297 mm gives 841.8898.
    EXPECT_NEAR(plugin.calls[0].arguments["format"]["width_pt"].get<double>(), 595.2756, 1e-3);
    EXPECT_NEAR(plugin.calls[0].arguments["format"]["height_pt"].get<double>(), 841.8898, 1e-3);
    EXPECT_TRUE(plugin.calls[0].bytes.startsWith("%PDF-"));

    PrintDoc cashup = cashupDoc(*pack, "Ada", "", {{"Cash", 100000, 90000}}, "Shift opened 08:00");
    EXPECT_TRUE(print(pack, cashup).empty());
    ASSERT_EQ(plugin.calls.size(), 2u);
    // A cash-up goes to the dialog on an 80 mm roll, 226.7717 points wide. The null height below
    // leaves the length of the roll open.
    EXPECT_NEAR(plugin.calls[1].arguments["format"]["width_pt"].get<double>(), 226.7717, 1e-3);
    EXPECT_TRUE(plugin.calls[1].arguments["format"]["height_pt"].is_null());
}

TEST_F(PrintServiceTest, PagePrintersAndBluetoothRollsGetTheDialog) {
    test::VirtualPrinter printer;
    // A network address is not enough for a raw job: with A4 paper the printer gets the dialog.
    // The second printer has no role and still receives the receipt.
    auto pack = packWith(Json::array({network("Office", printer.address(), Json{{"paper", "a4"}}),
                                      Json{{"id", "pr-pocket"},
                                           {"name", "Pocket"},
                                           {"connection", "bluetooth"},
                                           {"paper", "58mm"}}}));
    EXPECT_TRUE(print(pack, receipt(*pack)).empty());
    ASSERT_EQ(plugin.calls.size(), 2u);
    EXPECT_EQ(plugin.calls[0].method, PrintingMethods::dialog);
    EXPECT_NEAR(plugin.calls[0].arguments["format"]["width_pt"].get<double>(), 595.2756, 1e-3);
    // The 58 mm roll is laid out 57 mm wide: 57 x 72 / 25.4 = 161.5748.
    EXPECT_NEAR(plugin.calls[1].arguments["format"]["width_pt"].get<double>(), 161.5748, 1e-3);
    // Lets pending network events run, so an unwanted connection would show up in the count.
    test::processEventsFor(50ms);
    EXPECT_EQ(printer.connections(), 0);
}

TEST_F(PrintServiceTest, InstalledPagePrintersArePrintedToDirectly) {
    auto pack = packWith(Json::array({Json{{"id", "pr-a4"},
                                           {"name", "Office"},
                                           {"connection", "windows"},
                                           {"address", "HP LaserJet"},
                                           {"paper", "a5"},
                                           {"copies", 2}}}));
    EXPECT_TRUE(print(pack, receipt(*pack)).empty());
    // Two copies are two separate calls.
    ASSERT_EQ(plugin.calls.size(), 2u);
    EXPECT_EQ(plugin.calls[0].method, PrintingMethods::direct);
    EXPECT_EQ(plugin.calls[0].arguments["printer"], "HP LaserJet");
    // A5 is 210 mm high, the same length as the width of A4.
    EXPECT_NEAR(plugin.calls[0].arguments["format"]["height_pt"].get<double>(), 595.2756, 1e-3);

    plugin.calls.clear();
    plugin.printed = false;
    EXPECT_EQ(print(pack, receipt(*pack)),
              std::vector<std::string>{"Office: Windows did not print on \"HP LaserJet\"."});
    // The first copy that is not printed ends the run, so the second is never sent and there is
    // one message.
    EXPECT_EQ(plugin.calls.size(), 1u);
}

TEST_F(PrintServiceTest, ADialogThatCannotOpenIsOneMessage) {
    plugin.refuse = true;
    auto pack = packWith(Json::array());
    PrintDoc invoice = receipt(*pack);
    invoice.kind = DocKind::invoice;
    // The text of the channel error is placed inside the message the user sees.
    EXPECT_EQ(print(pack, invoice),
              std::vector<std::string>{
                  "Could not open the print dialog: The print dialog is not available."});
}

TEST_F(PrintServiceTest, TestPagesGoToThePrinterAlone) {
    test::VirtualPrinter front, other;
    auto pack = packWith(Json::array(
        {network("Front till", front.address()), network("Back till", other.address())}));
    // Both printers would take a receipt, so a test page that went by role would reach the front
    // one as well.
    const PrinterProfile back = printersOf(*pack)[1];
    EXPECT_EQ(test::runTask(service.testPage(pack, back)), std::nullopt);
    other.waitForJobs(1);
    EXPECT_NE(other.jobs()[0].indexOf("If you can read this"), -1);
    EXPECT_EQ(front.connections(), 0);

    const std::string dead = test::closedAddress();
    // This profile is not in the pack: the page goes to the profile passed in, not to one looked
    // up.
    const PrinterProfile gone(network("Gone", dead));
    EXPECT_EQ(test::runTask(service.testPage(pack, gone)),
              "Gone: No answer from the printer at " + dead +
                  ". Check it is on and on the same network.");
}

TEST_F(PrintServiceTest, TheDrawerOpensOnTheFirstRawPrinterWithOne) {
    test::VirtualPrinter drawer;
    // The first printer has no drawer and a dead address, so trying it would return an error. The
    // second has a drawer but is on Bluetooth. The third is the first that fits both conditions.
    auto pack = packWith(
        Json::array({network("No drawer", test::closedAddress()),
                     Json{{"id", "pr-pocket"},
                          {"name", "Pocket"},
                          {"connection", "bluetooth"},
                          {"cash_drawer", true}},
                     network("Front till", drawer.address(), Json{{"cash_drawer", true}})}));
    EXPECT_EQ(test::runTask(service.openDrawer(pack)), std::nullopt);
    drawer.waitForJobs(1);
    // Nothing but a reset and the drawer pulse, so no paper is used.
    EXPECT_EQ(drawer.jobs()[0], bytesOf(EscPos(48).init().drawer().bytes()));

    const std::string dead = test::closedAddress();
    auto deadPack =
        packWith(Json::array({network("Front till", dead, Json{{"cash_drawer", true}})}));
    // Unlike a failed print, this message does not begin with the printer's name.
    EXPECT_EQ(test::runTask(service.openDrawer(deadPack)),
              "No answer from the printer at " + dead +
                  ". Check it is on and on the same network.");
    EXPECT_EQ(test::runTask(service.openDrawer(packWith(Json::array()))),
              "No cash drawer is connected to this counter's printer.");
}

} // namespace
} // namespace movani
