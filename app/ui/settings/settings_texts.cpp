/*
 * Turns the counter's identity, its roster pack and a few plain values into the sentences shown on
 * the settings screen. The functions keep no state between calls, so they can be called in any
 * order and as often as the screen is rebuilt.
 */
#include "ui/settings/settings_texts.h"

#include <QSysInfo>

#include "core/text.h"

namespace movani {

QString counterRow(const Identity& identity) {
    return QString::fromStdString(identity.stationCode() + ", " + identity.stationName() +
                                  ", branch " + identity.branchCode());
}

QString businessRow(const RosterPack* pack, const Identity& identity) {
    return QString::fromStdString(pack != nullptr ? pack->tenantName() : identity.business());
}

QString packRow(const RosterPack& pack) {
    const auto people = static_cast<std::int64_t>(pack.staff().size());
    const auto items = static_cast<std::int64_t>(pack.priceBook()->products().size());
    // The version fills %1 first; the two strings then fill %2 and %3 in a single pass, so a
    // percent mark inside one cannot be taken for a placeholder.
    return QString("Version %1, %2, %3")
        .arg(pack.version())
        .arg(QString::fromStdString(counted(people, "person", "people")),
             QString::fromStdString(counted(items, "item", "items")));
}

QString updatesSubtitle(bool shiftOpen) {
    return shiftOpen ? kUpdatesWait : "";
}

QString appVersionText() {
    // Qt calls Windows "winnt"; the other kernels' names read well as they are.
    const QString kernel = QSysInfo::kernelType();
    return QString("1.0.0 (%1)").arg(kernel == "winnt" ? QString("windows") : kernel);
}

// With 0 pending only the first sentence appears; 1 adds "1 record has" and 3 adds "3 records
// have".
QString removeCounterText(std::int64_t pending) {
    QString text = "Retire it in the back office as well.";
    // Every unsent log entry counts, and not all of them are sales.
    if (pending >= 1)
        text += QString::fromStdString(" " + counted(pending, "record", "records") +
                                       (pending == 1 ? " has" : " have") +
                                       " not reached the server yet.");
    return text;
}

QString unlockedNotice(const StaffMember& person) {
    return QString::fromStdString(person.name) + " can sign in again.";
}

} // namespace movani
