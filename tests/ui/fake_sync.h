// An upload loop the screen tests set by hand; it counts the uploads asked for.
#pragma once

#include "state/holders.h"
#include "ui/sync_port.h"

namespace movani::test {

class FakeSync : public SyncPort {
public:
    const SyncStatus& status() const override { return holder.read(); }
    void watch(QObject* context, std::function<void(const SyncStatus&)> onChange) override {
        holder.watch(context, std::move(onChange));
    }
    void syncNow() override { ++syncs; }

    Holder<SyncStatus> holder{SyncStatus{}};
    int syncs = 0;
};

} // namespace movani::test
