// What a store tells the program beside its answers, as signals on the event loop.
#pragma once

#include <string>
#include <vector>

#include <QObject>

#include "data/log_entry.h"

namespace movani {

class StoreEvents : public QObject {
    Q_OBJECT
signals:
    // Once, when an operation finds the store's file damaged, with the technical detail. A store
    // without a file is never damaged.
    void damaged(const std::string& detail);
    // Each batch of results once markResults has stored it, so a copy of entries kept in memory
    // can take them too.
    void resultsStored(const std::vector<ServerResult>& results);
};

} // namespace movani
