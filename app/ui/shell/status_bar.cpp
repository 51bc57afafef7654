/*
 * Shows the connection, upload progress, counter and staff name in one row. A change in the
 * station or the sync port leads to the same _refresh, which rewrites every part from the current
 * state of both, so the order in which changes arrive does not matter. The sync line is the part
 * that shrinks when space runs out.
 */
#include "ui/shell/status_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>

#include "ui/network/network_texts.h"
#include "ui/network/tone_icon.h"
#include "ui/station_port.h"
#include "ui/sync_port.h"
#include "ui/widgets/plain_label.h"

namespace movani {
namespace {

// One line, cut with an ellipsis when the bar is too narrow for it.
class ElidedLine : public QLabel {
public:
    // Plain text keeps QLabel from treating a line that looks like markup as rich text.
    explicit ElidedLine(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

} // namespace

StatusBar::StatusBar(StationPort& station, SyncPort& sync, QWidget* parent)
    : QFrame(parent), _station(station), _sync(sync) {
    setObjectName("statusBar");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(12);
    _cloud = new ToneIcon(Icon::cloudDone, Tone::good, 20, this);
    _cloud->setObjectName("syncIcon");
    row->addWidget(_cloud);
    _line = new ElidedLine(this);
    _line->setObjectName("syncLine");
    // Gives way to the counter and the name rather than pushing them off the bar.
    _line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _line->setMinimumWidth(80);
    row->addWidget(_line, 1);
    _progress = new QProgressBar(this);
    _progress->setObjectName("syncProgress");
    // An empty range makes Qt draw a moving busy bar instead of a percentage.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedSize(48, 6);
    row->addWidget(_progress);
    _counter = plainLabel(this);
    _counter->setObjectName("statusCounter");
    _counter->setProperty("role", "muted");
    row->addWidget(_counter);
    _staff = plainLabel(this);
    _staff->setObjectName("statusStaff");
    row->addWidget(_staff);
    _refresh();
    _station.watch(this, [this](const StationState&) { _refresh(); });
    _sync.watch(this, [this](const SyncStatus&) { _refresh(); });
}

void StatusBar::_refresh() {
    const StationState& state = _station.state();
    const SyncStatus& sync = _sync.status();
    // Stays empty without a pack or when the pack has no time zone, and syncLine is then called
    // without one.
    std::optional<std::string_view> zone;
    if (state.pack && state.pack->timezone()) zone = *state.pack->timezone();
    showCloud(*_cloud, sync.online);
    const QString line = QString::fromStdString(syncLine(sync, zone));
    _line->setText(line);
    // The tooltip holds the full line, which may be cut on the bar.
    _line->setToolTip(plainToolTip(line));
    _progress->setVisible(sync.busy);
    // Codes "A" and "2" read "A counter 2"; without a pack the text is cleared, so no earlier
    // counter stays on show.
    _counter->setText(state.pack ? QString::fromStdString(state.pack->branchCode() + " counter " +
                                                          state.pack->stationCode())
                                 : QString());
    _staff->setText(state.staff ? QString::fromStdString(state.staff->name) : QString());
    const bool offline = sync.online == false;
    // Re-polishing is done only when the flag flips, not at every sync update. An unset property
    // reads as false, so a bar that starts online skips it.
    if (property("offline").toBool() != offline) {
        setProperty("offline", offline);
        // The style sheet reads the property only after a re-polish.
        style()->unpolish(this);
        style()->polish(this);
    }
}

} // namespace movani
