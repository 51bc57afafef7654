/*
 * Takes the registry down so that a holder fetched during another's creation, listed before it,
 * outlives the one using it.
 */
#include "state/holders.h"

namespace movani {

void HolderRegistry::dispose() {
    while (!_cleanups.empty()) {
        auto cleanup = std::move(_cleanups.back());
        _cleanups.pop_back();
        cleanup();
    }
    while (!_order.empty()) {
        _made.erase(_order.back());
        _order.pop_back();
    }
}

} // namespace movani
