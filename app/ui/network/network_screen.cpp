/*
 * Lays out a scrolling page once, in the constructor, and afterwards refills its two changing
 * parts: the cloud section and the list of other counters. A new sync status refills the first, a
 * new peer status the second, and a new station state both, since the pack supplies the time zone
 * for the times in each and tells whether other counters are registered. The watchers drop the
 * status they are handed and read the current one again, so the first fill and later ones take the
 * same path. The widgets a refill touches must exist before the first call.
 */
#include "ui/network/network_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "state/peer_service.h"
#include "ui/network/network_texts.h"
#include "ui/network/tone_icon.h"
#include "ui/station_port.h"
#include "ui/sync_port.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/clear_layout.h"
#include "ui/widgets/plain_label.h"
#include "ui/widgets/section_title.h"

namespace movani {
namespace {

// Having no pack and having a pack without a time zone both give an empty result. The value is a
// view, not a copy, so callers use it within their own call and do not store it.
std::optional<std::string_view> zoneOf(const StationState& state) {
    if (state.pack && state.pack->timezone()) return *state.pack->timezone();
    return std::nullopt;
}

QLabel* line(const std::string& text, const char* name, QWidget* parent) {
    auto* label = plainLabel(QString::fromStdString(text), parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

QFrame* card(const QString& name, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setProperty("role", "card");
    return frame;
}

QWidget* peerCard(const PeerInfo& peer, std::optional<std::string_view> zone, QWidget* parent) {
    QFrame* frame = card(QString::fromStdString("peer_" + peer.code), parent);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    // Recency is judged as the card is built and holds until the next rebuild. It alone picks the
    // icon, while the tone depends on the error too: a counter seen recently that has an error
    // gets the link icon in the muted tone.
    const bool recent = peer.seenRecently(Clock::now());
    auto* icon = new ToneIcon(recent ? Icon::link : Icon::linkOff,
                              recent && !peer.error ? Tone::good : Tone::muted, 24, frame);
    icon->setObjectName("peerIcon");
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    QLabel* title = line(peerTitle(peer), "peerTitle", frame);
    title->setProperty("role", "title");
    column->addWidget(title);
    for (const std::string& text : peerLines(peer, zone)) {
        QLabel* label = line(text, "peerLine", frame);
        label->setProperty("role", "muted");
        column->addWidget(label);
    }
    row->addLayout(column, 1);
    return frame;
}

} // namespace

NetworkScreen::NetworkScreen(StationPort& station, SyncPort& sync, PeerService* peers,
                             QWidget* parent)
    : QWidget(parent), _station(station), _sync(sync), _peers(peers) {
    setObjectName("networkScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent, as setWidget below hands it to the scroll area, which then owns it.
    // Its layout has to be set before that call, or the page would stay invisible.
    auto* page = new QWidget;
    auto* list = new QVBoxLayout(page);
    list->setContentsMargins(24, 16, 24, 24);
    list->setSpacing(12);

    _syncNow = makeButton("Sync now", "syncNowButton", {"tonal"});
    connect(_syncNow, &QPushButton::clicked, this, [this] { _sync.syncNow(); });
    list->addWidget(new SectionTitle("Cloud", _syncNow, page));

    QFrame* cloudCard = card("cloudCard", page);
    auto* cloudRow = new QHBoxLayout(cloudCard);
    cloudRow->setContentsMargins(16, 12, 16, 12);
    cloudRow->setSpacing(16);
    _cloud = new ToneIcon(Icon::cloudDone, Tone::good, 24, cloudCard);
    _cloud->setObjectName("cloudIcon");
    cloudRow->addWidget(_cloud, 0, Qt::AlignTop);
    auto* cloudColumn = new QVBoxLayout;
    cloudColumn->setSpacing(2);
    _cloudTitle = line("", "cloudTitle", cloudCard);
    _cloudTitle->setProperty("role", "title");
    cloudColumn->addWidget(_cloudTitle);
    _cloudLines = new QVBoxLayout;
    _cloudLines->setSpacing(2);
    cloudColumn->addLayout(_cloudLines);
    cloudRow->addLayout(cloudColumn, 1);
    list->addWidget(cloudCard);

    list->addSpacing(12);
    list->addWidget(new SectionTitle("Other counters on this network", nullptr, page));
    _peerColumn = new QVBoxLayout;
    _peerColumn->setContentsMargins(0, 0, 0, 0);
    list->addLayout(_peerColumn);
    list->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    _showCloud();
    _rebuildPeers();
    _sync.watch(this, [this](const SyncStatus&) { _showCloud(); });
    _station.watch(this, [this](const StationState&) {
        _showCloud();
        _rebuildPeers();
    });
    if (_peers != nullptr)
        _peers->watchStatus(this, [this](const PeerStatus&) { _rebuildPeers(); });
}

void NetworkScreen::_showCloud() {
    const SyncStatus& status = _sync.status();
    const auto zone = zoneOf(_station.state());
    _syncNow->setEnabled(!status.busy);
    // This is the free function from tone_icon, not this method. An online state that is not known
    // yet gets the same green cloud as being online, and the title's words tell the two apart.
    showCloud(*_cloud, status.online);
    _cloudTitle->setText(QString::fromStdString(syncLine(status, zone)));
    // The number of lines varies from one to three, so the old labels are cleared rather than
    // reused.
    clearLayout(_cloudLines);
    for (const std::string& text : cloudLines(status, zone)) {
        QLabel* label = line(text, "cloudLine", _cloudTitle->parentWidget());
        label->setProperty("role", "muted");
        _cloudLines->addWidget(label);
    }
}

void NetworkScreen::_rebuildPeers() {
    if (_peerPart != nullptr) {
        // The old part leaves the layout and is hidden at once, so it is not seen beside the new
        // one while its deletion waits for the event loop.
        _peerColumn->removeWidget(_peerPart);
        // Later, as the status may be published from a click inside the old part.
        _peerPart->hide();
        _peerPart->deleteLater();
    }
    // It needs no parent here: adding it to _peerColumn, which already belongs to the page's
    // layout, gives it one.
    _peerPart = new QWidget;
    _peerPart->setObjectName("peerPart");
    auto* column = new QVBoxLayout(_peerPart);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _peerColumn->addWidget(_peerPart);

    static const PeerStatus kNone;
    const PeerStatus& status = _peers != nullptr ? _peers->status() : kNone;
    const StationState& state = _station.state();
    // This comes first because the reason for being unavailable replaces the whole section, the
    // swap button included.
    if (status.unavailable) {
        column->addWidget(line(*status.unavailable, "peerUnavailable", _peerPart));
        return;
    }
    // A missing pack counts as one without other counters. The pack decides whether the section
    // has content, but the cards come from the peer status, so registered counters with an empty
    // status leave just the button and perhaps a hint.
    if (!state.pack || state.pack->peers().empty()) {
        column->addWidget(line(kOnlyCounter, "onlyCounter", _peerPart));
        return;
    }
    if (status.hint) {
        QFrame* hint = card("peerHint", _peerPart);
        auto* row = new QHBoxLayout(hint);
        row->setContentsMargins(16, 12, 16, 12);
        row->addWidget(line(*status.hint, "peerHintText", hint));
        column->addWidget(hint);
    }
    const auto zone = zoneOf(state);
    for (const PeerInfo& peer : status.peers)
        column->addWidget(peerCard(peer, zone, _peerPart));
    auto* swap = makeButton(kSwapNow, "swapNowButton", {"outlined"}, _peerPart);
    connect(swap, &QPushButton::clicked, this, [this] {
        // The button is made whenever the pack lists other counters, even without a peer service,
        // so the pointer can be null here.
        if (_peers != nullptr) _peers->syncNow();
    });
    column->addWidget(swap, 0, Qt::AlignLeft);
}

} // namespace movani
