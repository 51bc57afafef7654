// What another counter says, as bytes on the connection: cut into lines, read as messages and
// handed to the exchange as either side would. Lines longer than the limit and messages that do
// not read end with the documented sentences; a message that reads goes back out as the same
// message; whatever is taken is storable, never this counter's own, never an untrusted
// counter's, and never more than one message may carry.
//
// Input: the bytes of a conversation (lines of JSON objects, any line ends).
#include "sync/peer/peer_lines.h"
#include "core/errors.h"
#include "data/memory_store.h"
#include "fuzz_support.h"
#include "support/run_task.h"
#include "sync/peer/peer_exchange.h"

using namespace movani;

namespace {

const std::set<std::string> kTrusted{"A", "B", "C"};

// Runs one step of the exchange; only the exchange's own sentences may end it.
template <typename Step> void step(Step&& run) {
    try {
        run();
    } catch (const FormatError&) {
    } catch (const UserError&) {
    } catch (const std::exception& error) {
        fuzz::require(false, std::string("the exchange failed with an undocumented error: ") +
                                 error.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ensureQt();
    LineFramer framer(64 * 1024);
    framer.feed(fuzz::textOf(data, size));
    framer.feed("\n");
    MemoryStore store;
    HandOverBudget budget(3000);
    for (int lines = 0; lines < 64; ++lines) {
        std::optional<std::string> line;
        try {
            line = framer.take();
        } catch (const FormatError& error) {
            fuzz::require(std::string(error.what()) == kPeerLineTooLong, "a framing error unnamed");
            break;
        }
        if (!line) break;
        Json message;
        try {
            message = readPeerLine(*line);
        } catch (const FormatError& error) {
            fuzz::require(std::string(error.what()) == kPeerLineUnreadable,
                          "an unreadable line with another sentence");
            continue;
        }
        fuzz::require(message.is_object(), "a message that is not an object");
        fuzz::require(readPeerLine(writePeerLine(message)) == message,
                      "a message does not read back the same once written");

        PeerExchange exchange(CommandLog(store, "A"), "t1", kTrusted);
        exchange.limit(budget, "B");
        const std::int64_t before = static_cast<std::int64_t>(
            test::runTask(store.entriesAfter(Vector{}, 1'000'000)).size());
        step([&] { test::runTask(exchange.answerHello(message)); });
        step([&] { test::runTask(exchange.takeHello(message)); });
        step([&] { test::runTask(exchange.answerEntries(message)); });
        const std::vector<LogEntry> held = test::runTask(store.entriesAfter(Vector{}, 1'000'000));
        fuzz::require(static_cast<std::int64_t>(held.size()) - before <= 2 * kEntriesPerMessage,
                      "more entries taken than two messages may carry");
        for (const LogEntry& entry : held) {
            fuzz::require(entry.stationId != "A", "this counter's own entry taken from another");
            fuzz::require(kTrusted.contains(entry.stationId), "an untrusted counter's entry taken");
            try {
                checkStorable(entry);
            } catch (const FormatError& error) {
                fuzz::require(false, std::string("a taken entry is not storable: ") + error.what());
            }
        }
    }
    return 0;
}
