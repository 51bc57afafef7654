// The sync line and the peer cards as tables, and the network screen, the status bar and the
// notice strip fed a sync status and a peer status by hand.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "data/memory_store.h"
#include "state/app_services.h"
#include "support/fake_clock.h"
#include "support/fake_station.h"
#include "support/recording_services.h"
#include "ui/fake_sync.h"
#include "ui/markup_probe.h"
#include "ui/network/network_screen.h"
#include "ui/network/network_texts.h"
#include "ui/network/tone_icon.h"
#include "ui/shell/shell.h"
#include "ui/test_window.h"

namespace movani {
namespace {

using namespace std::chrono_literals;

// Dereferences the parse result without a check, so pass only well-formed timestamps. The literals
// end in Z and are therefore UTC, which is why the expected texts for Lagos show a time one hour
// later.
Instant at(const char* iso) {
    return *parseIso(iso);
}

// The online flag has three states: unset reads "Connecting", true "Online" and false "Offline".
// The pending count then picks the ending, with 0, 1 and more than 1 each worded differently.
TEST(SyncLineTest, EveryCase) {
    struct Case {
        std::optional<bool> online;
        // Only offline rows set this. An offline row without it loses the "since" part and reads
        // plain "Offline".
        std::optional<Instant> since;
        std::int64_t pending;
        // Decides the clock the offline time is shown on: 08:30 UTC becomes 09:30 in Lagos (UTC+1)
        // and 11:30 in Nairobi (UTC+3).
        std::optional<std::string_view> zone;
        const char* line;
    };
    const std::optional<Instant> none;
    // The last row crosses midnight: 23:05 UTC on 1 May is 00:05 on 2 May in Lagos, and the line
    // gives the time without a date.
    const Case cases[] = {
        {std::nullopt, none, 0, "Africa/Lagos", "Connecting..."},
        {std::nullopt, none, 3, "Africa/Lagos", "Connecting, 3 records waiting to sync"},
        {true, none, 0, "Africa/Lagos", "Online, all synced"},
        {true, none, 1, "Africa/Lagos", "Online, 1 record waiting to sync"},
        {true, none, 12, std::nullopt, "Online, 12 records waiting to sync"},
        {false, none, 0, "Africa/Lagos", "Offline, all synced"},
        {false, at("2024-05-01T08:30:00Z"), 2, "Africa/Lagos",
         "Offline since 09:30, 2 records waiting to sync"},
        {false, at("2024-05-01T08:30:00Z"), 1, "Africa/Nairobi",
         "Offline since 11:30, 1 record waiting to sync"},
        // No pack: the computer's own clock (the tests run on Lagos time).
        {false, at("2024-05-01T23:05:00Z"), 0, std::nullopt, "Offline since 00:05, all synced"},
    };
    for (const Case& c : cases) {
        // A fresh status for each row, so that no field set for one case carries over into the
        // next.
        SyncStatus status;
        status.online = c.online;
        status.offlineSince = c.since;
        status.pending = c.pending;
        EXPECT_EQ(syncLine(status, c.zone), c.line);
    }
}

// An empty status gives the fixed sentence alone. The sync time and the flagged count each add a
// line above it, so the fixed sentence stays last.
TEST(SyncLineTest, TheCloudCardSaysWhenItLastSyncedAndWhatWasFlagged) {
    SyncStatus status;
    const std::string always = "Sales made on other counters and picked up here are sent too, so "
                               "a counter that stays offline still gets its sales to the cloud.";
    EXPECT_EQ(cloudLines(status, "Africa/Lagos"), std::vector<std::string>{always});
    // From here the same status carries both values: 08:30 UTC is written as 09:30 on 1 May, and
    // the flagged line follows it.
    status.lastSync = at("2024-05-01T08:30:00Z");
    status.flagged = 2;
    EXPECT_EQ(cloudLines(status, "Africa/Lagos"),
              (std::vector<std::string>{"Last synced 1 May 09:30",
                                        "2 of the last batch were flagged for a manager to review.",
                                        always}));
}

// Gives a peer with identity only. With no address, sync time or error set it stands for a counter
// that was never found, and the tests add the rest field by field.
PeerInfo peer(std::string code, std::string name) {
    PeerInfo info;
    // The id must be built before the next line moves the code away. The other way round it would
    // be made from a moved-from string.
    info.stationId = "st-" + code;
    info.code = std::move(code);
    info.name = std::move(name);
    return info;
}

// Each peer is a copy of an earlier one with a few fields changed, so the difference between two
// rows shows which field brings which line. The lines keep a fixed order: where, last swap,
// clashes, error.
TEST(PeerLinesTest, WhereWhenAndWhatWentWrong) {
    PeerInfo unseen = peer("C2", "Drinks bar");
    PeerInfo beacon = peer("C3", "Back room");
    // The address is what turns "Not seen on this network yet" into an "At ..." line; the way it
    // was found goes in brackets.
    beacon.address = "192.168.1.23";
    beacon.via = "broadcast";
    // Keeps the address and replaces the way it was found. The raw value "mdns" is shown as
    // "mDNS", while "broadcast" is shown unchanged.
    PeerInfo mdns = beacon;
    mdns.via = "mdns";
    mdns.lastSync = at("2024-05-01T08:45:00Z");
    mdns.received = 14;
    PeerInfo clash = mdns;
    // One clash takes the singular wording ("1 sale ... was not taken ... about it"); the row with
    // 3 below covers the plural.
    clash.clashes = 1;
    clash.error = "The other counter did not answer in time.";
    // Starts from the unseen peer to show that clashes are reported even when there is no address.
    PeerInfo clashes = unseen;
    clashes.clashes = 3;
    PeerInfo differs = unseen;
    // The list holds station ids, but the text gives only how many there are: one id becomes "1
    // counter".
    differs.diverging = {"st-c1"};
    struct Case {
        PeerInfo info;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {unseen, {"Not seen on this network yet"}},
        {beacon, {"At 192.168.1.23 (found by broadcast)"}},
        {mdns,
         {"At 192.168.1.23 (found by mDNS)", "Last swapped sales 09:45, 14 picked up so far"}},
        {clash,
         {"At 192.168.1.23 (found by mDNS)", "Last swapped sales 09:45, 14 picked up so far",
          "1 sale from it was not taken: the two counters disagree about it. Tell a manager.",
          "The other counter did not answer in time."}},
        {clashes,
         {"Not seen on this network yet", "3 sales from it were not taken: the two counters "
                                          "disagree about them. Tell a manager."}},
        {differs,
         {"Not seen on this network yet", "It holds other sales than this counter under the same "
                                          "numbers of 1 counter. Tell a manager."}},
    };
    // The code is added to a failure message as a hint. Rows copied from one another share it, so
    // C2 and C3 each stand for three rows, and the printed lines tell them apart.
    for (const Case& c : cases)
        EXPECT_EQ(peerLines(c.info, "Africa/Lagos"), c.lines) << c.info.code;
    EXPECT_EQ(peerTitle(unseen), "Counter C2  Drinks bar");
}

// Searches all levels below the root and includes hidden labels. A label waiting for deleteLater
// is found too, so let the event loop run before checking that something has gone.
std::vector<QString> texts(QWidget* root, const char* name) {
    std::vector<QString> found;
    for (auto* label : root->findChildren<QLabel*>(name))
        found.push_back(label->text());
    return found;
}

// The member order matters. The window comes last and is destroyed first, taking its child screens
// along while the station, sync and peers they point to still exist.
class NetworkScreenTest : public ::testing::Test {
protected:
    test::FakeClock clock{"2024-05-01T09:00:00Z"};
    test::FakeStation station;
    test::FakeSync sync;
    // Shared with the recorder below, so a test can read the counts here after the screen has
    // called the peers. It must be declared before the recorder, which is built from it.
    std::shared_ptr<test::PeerCalls> calls = std::make_shared<test::PeerCalls>();
    test::RecordingPeers peers{calls};
    test::TestWindow window;

    // The screen is a child of the window, which deletes it. Call this after the station has been
    // put in the wanted state, unless the test is about the change itself. The explicit show is
    // needed because a child added to a window already on show stays hidden.
    NetworkScreen* open() {
        auto* screen = new NetworkScreen(station, sync, &peers, &window);
        screen->resize(window.size());
        screen->show();
        return screen;
    }
};

// Changes the holder under an open screen and checks the same widget pointers throughout, so the
// card has to update its widgets in place.
TEST_F(NetworkScreenTest, TheCloudCardFollowsTheSyncStatus) {
    station.sell();
    NetworkScreen* screen = open();
    auto* syncNow = screen->findChild<QPushButton*>("syncNowButton");
    auto* title = screen->findChild<QLabel*>("cloudTitle");
    auto* icon = screen->findChild<ToneIcon*>("cloudIcon");
    EXPECT_EQ(title->text(), "Connecting...");
    EXPECT_EQ(icon->icon(), Icon::cloudDone);
    EXPECT_EQ(icon->tone(), Tone::good);
    // The fake counts each request. The count of 1 is checked again after a click on the disabled
    // button, which must not add to it.
    QTest::mouseClick(syncNow, Qt::LeftButton);
    EXPECT_EQ(sync.syncs, 1);

    // While a run is busy the button rests.
    sync.holder.set(sync.status().copyWith({.pending = 3, .busy = true}));
    EXPECT_FALSE(syncNow->isEnabled());
    QTest::mouseClick(syncNow, Qt::LeftButton);
    EXPECT_EQ(sync.syncs, 1);
    EXPECT_EQ(title->text(), "Connecting, 3 records waiting to sync");

    // The pending count is not passed here, so copyWith keeps the 3 from the step before and the
    // title still mentions it. 08:10 UTC shows as 09:10.
    sync.holder.set(sync.status().copyWith({.online = false,
                                            .offlineSince = at("2024-05-01T08:10:00Z"),
                                            .lastSync = at("2024-05-01T07:55:00Z"),
                                            .busy = false,
                                            .flagged = 1}));
    EXPECT_TRUE(syncNow->isEnabled());
    EXPECT_EQ(title->text(), "Offline since 09:10, 3 records waiting to sync");
    EXPECT_EQ(icon->icon(), Icon::cloudOff);
    EXPECT_EQ(icon->tone(), Tone::offline);
    const auto lines = texts(screen, "cloudLine");
    // Last sync, flagged count and the fixed sentence make three. ASSERT stops the test here on
    // another size, before the lines below index into the list.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Last synced 1 May 08:55");
    EXPECT_EQ(lines[1], "1 of the last batch were flagged for a manager to review.");
}

// Publishes to a screen that is already open and looks for the cards straight away, so they must
// be built during the publish itself.
TEST_F(NetworkScreenTest, PeerCardsFollowThePeerStatus) {
    station.sell();
    NetworkScreen* screen = open();
    // The pack lists a peer, but none was published yet: only the swap button.
    EXPECT_TRUE(screen->findChildren<QFrame*>("peer_C2").isEmpty());
    ASSERT_NE(screen->findChild<QPushButton*>("swapNowButton"), nullptr);

    PeerInfo near = peer("C2", "Drinks bar");
    near.address = "10.0.0.2";
    near.via = "broadcast";
    // 30 seconds ago still counts as linked and 120 seconds ago does not. The limit lies somewhere
    // between; this test does not fix it more closely.
    near.lastSeen = clock.read() - 30s;
    PeerInfo far = peer("C3", "Back room");
    far.address = "10.0.0.3";
    far.via = "mdns";
    far.lastSeen = clock.read() - 120s;
    far.lastSync = at("2024-05-01T07:58:00Z");
    far.received = 4;
    far.clashes = 2;
    // Copies the recently seen peer, so the error is what turns its icon from good to muted.
    // Changing the code gives it a card name of its own, peer_C4.
    PeerInfo failing = near;
    failing.code = "C4";
    failing.error = "The other counter refused this counter's certificate.";
    PeerStatus status;
    status.peers = {near, far, failing};
    status.hint = "Only some counters answer.";
    peers.publish(status);

    EXPECT_EQ(screen->findChild<QLabel*>("peerHintText")->text(), "Only some counters answer.");
    // Labels and icons inside the cards share their names, so each lookup starts from the card and
    // not from the screen.
    auto* nearCard = screen->findChild<QFrame*>("peer_C2");
    ASSERT_NE(nearCard, nullptr);
    EXPECT_EQ(nearCard->findChild<QLabel*>("peerTitle")->text(), "Counter C2  Drinks bar");
    EXPECT_EQ(texts(nearCard, "peerLine"),
              std::vector<QString>{"At 10.0.0.2 (found by broadcast)"});
    EXPECT_EQ(nearCard->findChild<ToneIcon*>("peerIcon")->icon(), Icon::link);
    EXPECT_EQ(nearCard->findChild<ToneIcon*>("peerIcon")->tone(), Tone::good);
    // Seen two minutes ago: a broken link, even after a good swap.
    auto* farCard = screen->findChild<QFrame*>("peer_C3");
    EXPECT_EQ(farCard->findChild<ToneIcon*>("peerIcon")->icon(), Icon::linkOff);
    EXPECT_EQ(farCard->findChild<ToneIcon*>("peerIcon")->tone(), Tone::muted);
    EXPECT_EQ(texts(farCard, "peerLine"),
              (std::vector<QString>{"At 10.0.0.3 (found by mDNS)",
                                    "Last swapped sales 08:58, 4 picked up so far",
                                    "2 sales from it were not taken: the two counters disagree "
                                    "about them. Tell a manager."}));
    // Seen just now but its last exchange failed: linked, muted.
    auto* failingCard = screen->findChild<QFrame*>("peer_C4");
    EXPECT_EQ(failingCard->findChild<ToneIcon*>("peerIcon")->icon(), Icon::link);
    EXPECT_EQ(failingCard->findChild<ToneIcon*>("peerIcon")->tone(), Tone::muted);

    auto* swap = screen->findChild<QPushButton*>("swapNowButton");
    EXPECT_EQ(swap->text(), "Swap sales with other counters now");
    QTest::mouseClick(swap, Qt::LeftButton);
    // Looked up again instead of using the pointer above, so the click lands on the current button
    // even if the first one led to a rebuild.
    QTest::mouseClick(screen->findChild<QPushButton*>("swapNowButton"), Qt::LeftButton);
    EXPECT_EQ(calls->swaps, 2);

    // Not running at all: that text alone.
    status.unavailable = "Counter-to-counter sync needs this counter's certificate.";
    // The status still lists its three peers and the hint; the unavailable text must win over
    // them.
    peers.publish(status);
    // Widgets handed to deleteLater remain in the tree until the event loop runs, and the searches
    // below would still find them.
    QTest::qWait(1);
    EXPECT_EQ(screen->findChildren<QFrame*>("peer_C2").size(), 0);
    EXPECT_EQ(screen->findChild<QPushButton*>("swapNowButton"), nullptr);
    EXPECT_EQ(texts(screen, "peerUnavailable"),
              std::vector<QString>{"Counter-to-counter sync needs this counter's certificate."});
}

// A peer is published although there is no pack, and it must not bring up a card or the swap
// button. Publishing before opening also makes the screen cope with a status that is already
// there.
TEST_F(NetworkScreenTest, WithoutAPackThisIsTheOnlyCounter) {
    station.sell(std::nullopt);
    PeerStatus status;
    status.peers = {peer("C2", "Drinks bar")};
    peers.publish(status);
    NetworkScreen* screen = open();
    EXPECT_EQ(texts(screen, "onlyCounter"), std::vector<QString>{kOnlyCounter});
    EXPECT_EQ(screen->findChild<QPushButton*>("swapNowButton"), nullptr);
}

// The registry is built on the services and so comes after them. The window is last, so the shell
// goes before the holders it follows.
class StatusBarTest : public ::testing::Test {
protected:
    PluginRegistrar plugins;
    AppServices services{std::nullopt, createPlatformSecretStore(plugins),
                         std::make_unique<MemoryStore>(), std::nullopt, plugins};
    HolderRegistry registry{services};
    test::FakeStation station;
    test::FakeSync sync;
    test::TestWindow window;
};

// One shell is taken through busy, offline, a notice and back online. Each step changes only some
// fields, so later texts depend on the earlier steps.
TEST_F(StatusBarTest, TheBarAndTheNoticeStripFollowTheUpload) {
    station.sell();
    auto* shell = new Shell(registry, station, sync, &window);
    shell->resize(window.size());
    shell->show();
    auto* bar = shell->findChild<QFrame*>("statusBar");
    auto* line = shell->findChild<QLabel*>("syncLine");
    auto* progress = shell->findChild<QProgressBar*>("syncProgress");
    auto* strip = shell->findChild<QWidget*>("noticeStrip");
    auto* notice = shell->findChild<QLabel*>("noticeText");
    // isVisible is true only when every parent is visible too, so the positive checks further down
    // also need the shell and window to be on show.
    EXPECT_EQ(line->text(), "Connecting...");
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(strip->isVisible());

    // The progress bar follows the busy flag, not the pending count: the next step ends the run
    // with 1 record still waiting, and the bar hides.
    sync.holder.set(sync.status().copyWith({.pending = 1, .busy = true}));
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(line->text(), "Connecting, 1 record waiting to sync");

    // Offline: amber cloud, tinted bar, and the problem in the strip while there is no notice.
    sync.holder.set(sync.status().copyWith(
        {.online = false, .message = "Sync problem: the server said no.", .busy = false}));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(bar->property("offline").toBool());
    EXPECT_EQ(shell->findChild<ToneIcon*>("syncIcon")->tone(), Tone::offline);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(notice->text(), "Sync problem: the server said no.");
    // A station notice takes the strip over from the sync problem. The problem stays in the sync
    // status and returns once the notice is cleared.
    StationChange change;
    change.notice = "A new price list arrives at midnight.";
    station.holder.set(station.state().copyWith(change));
    EXPECT_EQ(notice->text(), "A new price list arrives at midnight.");
    // Leaving the notice unset in a change means "keep it", so removing it needs a flag of its
    // own. clearMessage does the same for the sync status.
    StationChange cleared;
    cleared.clearNotice = true;
    station.holder.set(station.state().copyWith(cleared));
    EXPECT_EQ(notice->text(), "Sync problem: the server said no.");
    sync.holder.set(sync.status().copyWith({.online = true, .clearMessage = true}));
    EXPECT_FALSE(strip->isVisible());
    // An unset property also converts to false, so this holds whether the bar resets the property
    // or removes it.
    EXPECT_FALSE(bar->property("offline").toBool());
    EXPECT_EQ(line->text(), "Online, 1 record waiting to sync");

    // The network destination is the network screen, on the same upload.
    EXPECT_NE(shell->findChild<NetworkScreen*>("networkScreen"), nullptr);
}

// A peer's name and code, its failure and the back office's words carry markup: the network
// screen, the status bar and the notice strip show them as written.
TEST_F(StatusBarTest, MarkupFromPeersAndTheServerIsShownAsWritten) {
    test::MarkupProbe probe;
    station.sell();
    auto* shell = new Shell(registry, station, sync, &window);
    shell->resize(window.size());
    shell->show();
    sync.holder.set(
        sync.status().copyWith({.online = false,
                                .message = probe.marked("Sync problem: the server said no."),
                                .busy = false,
                                .flagged = 1}));
    StationChange change;
    change.notice = probe.marked("A new price list arrives at midnight.");
    station.holder.set(station.state().copyWith(change));

    // The marks go into the title, address, error and hint, which reach the screen through
    // different labels.
    PeerInfo far = peer("C2", probe.marked("Drinks bar"));
    far.address = probe.marked("10.0.0.2");
    far.via = "mdns";
    far.error = probe.marked("The other counter said no.");
    PeerStatus status;
    status.peers = {far};
    status.hint = probe.marked("Only some counters answer.");
    // A local, unlike the window in the fixture, so the screen that points to it must be gone
    // before this test ends.
    test::RecordingPeers peers{std::make_shared<test::PeerCalls>()};
    peers.publish(status);
    auto* screen = new NetworkScreen(station, sync, &peers, &window);
    screen->resize(window.size());
    screen->show();

    // Keeps the checks below from passing on nothing: if no marked text were on show, finding no
    // rich text would prove little.
    EXPECT_GT(test::MarkupProbe::plainMarked(), 0);
    (void)window.grab();
    EXPECT_EQ(test::MarkupProbe::richTexts(), QStringList());
    // Checked after the grab, because painting the window gives any label that treats its text as
    // markup the chance to load what it refers to.
    EXPECT_FALSE(probe.canaryRead());
    // The window would delete this child only after the local peers are gone. Deleting it here
    // also takes it out of the window, so it is not deleted twice.
    delete screen;
}

} // namespace
} // namespace movani
