#include "ui/settings/settings_texts.h"

namespace movani {

QString counterRow(const Identity& identity) {
    return QString::fromStdString(identity.stationCode() + ", " + identity.stationName() +
                                  ", branch " + identity.branchCode());
}

QString businessRow(const RosterPack* pack, const Identity& identity) {
    return QString::fromStdString(pack != nullptr ? pack->tenantName() : identity.business());
}

QString packRow(const RosterPack& pack) {
    return QString("Version %1, %2 people, %3 items")
        .arg(pack.version())
        .arg(pack.staff().size())
        .arg(pack.priceBook()->products().size());
}

QString updatesSubtitle(bool shiftOpen) {
    return shiftOpen ? kUpdatesWait : "";
}

QString removeCounterText(std::int64_t pending) {
    QString text = "Retire it in the back office as well.";
    if (pending >= 1) text += QString(" %1 sales have not reached the server yet.").arg(pending);
    return text;
}

QString unlockedNotice(const StaffMember& person) {
    return QString::fromStdString(person.name) + " can sign in again.";
}

} // namespace movani
