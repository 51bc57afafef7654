/*
 * Works on a copy, so the status it is called on stays as it was. The two clear flags run last, so
 * a clear wins over a value given in the same change.
 */
#include "sync/sync_status.h"

namespace movani {

SyncStatus SyncStatus::copyWith(SyncChange change) const {
    SyncStatus next = *this;
    if (change.online) next.online = change.online;
    if (change.offlineSince) next.offlineSince = change.offlineSince;
    if (change.pending) next.pending = *change.pending;
    if (change.lastSync) next.lastSync = change.lastSync;
    if (change.message) next.message = std::move(change.message);
    if (change.busy) next.busy = *change.busy;
    if (change.flagged) next.flagged = *change.flagged;
    if (change.clearOffline) next.offlineSince.reset();
    if (change.clearMessage) next.message.reset();
    return next;
}

} // namespace movani
