/*
 * Runs the turns in which two counters swap log entries. A full turn is four messages: hello, the
 * answer to it, entries, and done; the connecting side sends the first and third, the accepting
 * side the others. PeerExchange makes and judges the contents, PeerLink carries them, and the two
 * loops here must keep the same order.
 */
#include "sync/peer/peer_conversation.h"
#include "core/log.h"

namespace movani {

QCoro::Task<std::int64_t> converseAsConnecting(PeerExchange& exchange, PeerLink& link) {
    std::int64_t total = 0;
    for (int turn = 0; turn < kMaxTurns; ++turn) {
        // Built anew each turn, so it tells what earlier turns stored.
        Json hello = co_await exchange.hello();
        co_await link.send(std::move(hello));
        Json answer = co_await link.next();
        auto [stored, reply] = co_await exchange.takeHello(answer);
        total += stored;
        // Read before reply is moved away below; more on either side asks for another turn.
        bool more = isTrue(answer, "more") || isTrue(reply, "more");
        co_await link.send(std::move(reply));
        // The "done" (or an error) closes the turn; what it says is not needed.
        co_await link.next();
        if (!more) break;
    }
    co_return total;
}

QCoro::Task<> converseAsAccepting(PeerExchange& exchange, PeerLink& link, std::string station,
                                  std::function<void(std::int64_t added)> onTurn) {
    try {
        for (int turn = 0; turn < kMaxTurns; ++turn) {
            Json hello = co_await link.next();
            const Json* named = member(hello, "station");
            if (named == nullptr || *named != station) co_return;
            Json answer = co_await exchange.answerHello(std::move(hello));
            bool refused = answer["t"] == "error";
            co_await link.send(std::move(answer));
            if (refused) co_return;
            Json entries = co_await link.next();
            Json done = co_await exchange.answerEntries(std::move(entries));
            // -1 stands for an error answer, so a turn that stored 0 entries still counts and
            // reaches onTurn.
            std::int64_t added = done["t"] == "done" ? done["added"].get<std::int64_t>() : -1;
            co_await link.send(std::move(done));
            if (added < 0) co_return;
            onTurn(added);
        }
    } catch (const std::exception& failure) {
        // The other side hung up, fell silent or broke the protocol: nothing to answer.
        qCInfo(logPeer, "A conversation ended: %s", failure.what());
    }
}

} // namespace movani
