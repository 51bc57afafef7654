// What signing entries costs: recording a sale signed against the bare record of the same sale,
// on the memory store and on a real SQLite file; and two counters of 2,500 entries each swapping
// them with every signature checked against the same swap unsigned. Each measured step runs beside
// its anchor, iteration by iteration, and every iteration checks what it got.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "crypto/entry_signing.h"
#include "data/drift_store.h"
#include "data/memory_store.h"
#include "interleaved.h"
#include "support/entries.h"
#include "support/run_task.h"
#include "sync/peer/memory_link.h"
#include "sync/peer/peer_conversation.h"
#include "sync/peer/peer_counters.h"

namespace movani {
namespace {

using test::runTask;

// A branch authority and two counters with keys and certificates, as enrolment leaves them.
struct Signers {
    backoffice::Authority authority = backoffice::Authority::create("Branch CA");
    test::KeyPair keyA = test::newP256(), keyB = test::newP256();
    backoffice::IssuedCertificate certA = authority.issue(keyA.publicPem, "A", "Mama");
    backoffice::IssuedCertificate certB = authority.issue(keyB.publicPem, "B", "Mama");
    std::shared_ptr<const EntrySigningKey> signingA = EntrySigningKey::fromPem(keyA.privatePem);
    std::shared_ptr<const EntrySigningKey> signingB = EntrySigningKey::fromPem(keyB.privatePem);
    std::shared_ptr<const SignerCertificate> checkA = SignerCertificate::fromPem(certA.certPem);

    static EntrySigner signer(std::shared_ptr<const EntrySigningKey> key) {
        return [key](const LogEntry& entry) { return key->sign(entry.signedText()); };
    }

    std::shared_ptr<const RosterPack> pack() const {
        Json peers = Json::array();
        for (const auto* cert : {&certA, &certB}) {
            const std::string id = cert == &certA ? "A" : "B";
            peers.push_back({{"station_id", id},
                             {"code", id},
                             {"name", "Till " + id},
                             {"cert_serial", cert->serial},
                             {"cert_fingerprint", cert->fingerprint}});
        }
        Json body = Json::object();
        body["tenant"] = {{"id", "t1"}, {"name", "Mama"}};
        body["authority"] = {{"ca_cert_pem", authority.caCertPem()}};
        body["peers"] = peers;
        return std::make_shared<const RosterPack>(body);
    }

    EntryVouching vouching(const std::string& self) const {
        EntryVouching out;
        out.authorityPem = authority.caCertPem();
        out.ownStation = self;
        out.ownCertPem = self == "A" ? certA.certPem : certB.certPem;
        out.pack = pack();
        return out;
    }
};

// A sale's payload as the counter service builds it: two lines, one payment.
Json salePayload() {
    return Json::parse(R"({"order_id":"o-1","number":"LEK-C1-250303-0001","fulfilment":"pickup",
        "needs_preparation":false,"customer_id":null,"promotion_id":null,"subtotal_kobo":950000,
        "discount_kobo":0,"vat_kobo":71250,"vat_inclusive":false,"total_kobo":1021250,
        "lines":[{"line_id":"l-1","product_id":"p-jollof","variant_id":"v-jollof-reg",
        "quantity":2,"unit_price_kobo":400000,"total_kobo":800000,"modifier_ids":["m-chicken"]},
        {"line_id":"l-2","product_id":"p-chapman","variant_id":null,"quantity":1,
        "unit_price_kobo":150000,"total_kobo":150000,"modifier_ids":[]}],
        "payments":[{"method":"cash","amount_kobo":1021250,"reference":""}],"shift_id":null,
        "receipt_code":"ABCD2345EFGH"})");
}

// One sale recorded signed by counter "A", against the same sale recorded bare by counter "B" in
// the same store, alternating sale by sale: the difference is what signing adds to a sale.
void signedRecordAgainstBare(benchmark::State& state, bool sqlite) {
    Signers signers;
    QTemporaryDir dir;
    std::unique_ptr<LocalStore> store;
    if (sqlite) {
        store = std::make_unique<DriftStore>(
            std::make_shared<StationDatabase>(dir.filePath("station.sqlite").toStdString()));
    } else {
        store = std::make_unique<MemoryStore>();
    }
    const CommandLog signing(*store, "A", Signers::signer(signers.signingA));
    const CommandLog bare(*store, "B");
    const Json payload = salePayload();
    std::vector<LogEntry> signedOnes;
    bench::alternate(
        state, [&] { signedOnes.push_back(runTask(signing.record("sale", payload, "etag", "u"))); },
        [&] {
            LogEntry entry = runTask(bare.record("sale", payload, "etag", "u"));
            bench::check(entry.signature.empty(), "the bare record is unsigned");
        });
    // What signing adds to one sale, in microseconds.
    state.counters["added_us"] =
        state.counters["med_us"].value - state.counters["anchor_med_us"].value;
    // Checked after the timed steps: each signed sale carries a signature that checks out.
    for (const LogEntry& entry : signedOnes)
        bench::check(signers.checkA->verify(entry.signedText(), entry.signature), "signed");
}

// A connects to B and they swap what each lacks, as the peer service does once TLS stands.
std::int64_t swap(PeerExchange& a, PeerExchange& b) {
    test::MemoryLink linkA, linkB;
    test::MemoryLink::join(linkA, linkB);
    std::int64_t taken = 0;
    auto accepting =
        converseAsAccepting(b, linkB, "A", [&](std::int64_t added) { taken += added; });
    taken += runTask(converseAsConnecting(a, linkA));
    linkB.hangUp();
    runTask(std::move(accepting));
    return taken;
}

std::vector<LogEntry> made(const std::string& station, std::int64_t count,
                           const std::shared_ptr<const EntrySigningKey>& key) {
    std::vector<LogEntry> out;
    for (std::int64_t seq = 1; seq <= count; ++seq) {
        LogEntry entry = test::entry(station, seq);
        entry.payload = salePayload();
        if (key) entry.signature = key->sign(entry.signedText());
        out.push_back(std::move(entry));
    }
    return out;
}

// Two counters of 2,500 signed entries each swap them, every signature and certificate checked,
// against the same swap of unsigned entries with no checks, in the same iterations. The stores
// are filled outside both timings; each side checks both end with all 5,000, and the signed side
// that every entry arrived with its signature.
void BM_SignedSwapOf2x2500AgainstUnsigned(benchmark::State& state) {
    Signers signers;
    const std::set<std::string> trusted{"A", "B"};
    const Vector all{{"A", 2500}, {"B", 2500}};
    const auto signedA = made("A", 2500, signers.signingA);
    const auto signedB = made("B", 2500, signers.signingB);
    const auto bareA = made("A", 2500, nullptr);
    const auto bareB = made("B", 2500, nullptr);
    using Stopwatch = std::chrono::steady_clock;
    auto micros = [](Stopwatch::time_point since) {
        return std::chrono::duration<double, std::micro>(Stopwatch::now() - since).count();
    };
    std::vector<double> project, anchor;
    for (auto _ : state) {
        {
            QTemporaryDir dir;
            DriftStore a(std::make_shared<StationDatabase>(dir.filePath("a.sqlite").toStdString()));
            DriftStore b(std::make_shared<StationDatabase>(dir.filePath("b.sqlite").toStdString()));
            runTask(a.insertMany(signedA));
            runTask(b.insertMany(signedB));
            PeerExchange exchangeA(CommandLog(a, "A", Signers::signer(signers.signingA)), "t1",
                                   trusted);
            PeerExchange exchangeB(CommandLog(b, "B", Signers::signer(signers.signingB)), "t1",
                                   trusted);
            exchangeA.vouch(signers.vouching("A"));
            exchangeB.vouch(signers.vouching("B"));
            auto start = Stopwatch::now();
            const std::int64_t taken = swap(exchangeA, exchangeB);
            project.push_back(micros(start));
            state.SetIterationTime(project.back() / 1e6);
            bench::check(taken == 5000 && runTask(a.vector()) == all && runTask(b.vector()) == all,
                         "the signed swap took everything");
            bench::check(exchangeA.clashes() + exchangeB.clashes() == 0, "nothing refused");
            for (const LogEntry& entry : runTask(b.entriesAfter({{"B", 2500}}, 3000)))
                bench::check(!entry.signature.empty(), "a signature arrived");
        }
        {
            QTemporaryDir dir;
            DriftStore a(std::make_shared<StationDatabase>(dir.filePath("a.sqlite").toStdString()));
            DriftStore b(std::make_shared<StationDatabase>(dir.filePath("b.sqlite").toStdString()));
            runTask(a.insertMany(bareA));
            runTask(b.insertMany(bareB));
            PeerExchange exchangeA(CommandLog(a, "A"), "t1", trusted);
            PeerExchange exchangeB(CommandLog(b, "B"), "t1", trusted);
            auto start = Stopwatch::now();
            const std::int64_t taken = swap(exchangeA, exchangeB);
            anchor.push_back(micros(start));
            bench::check(taken == 5000 && runTask(a.vector()) == all && runTask(b.vector()) == all,
                         "the unsigned swap took everything");
        }
    }
    bench::report(state, project, anchor);
}

BENCHMARK_CAPTURE(signedRecordAgainstBare, memory, false)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(signedRecordAgainstBare, sqlite, true)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignedSwapOf2x2500AgainstUnsigned)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace movani

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
