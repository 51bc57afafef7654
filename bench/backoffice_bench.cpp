// The development back office taking one sync request of 500 sale-sized records over loopback
// HTTP, as a counter draining its backlog sends it (asking for compressed answers as Qt does),
// beside the plain physical work of the same batch: parsing the request, one 500-row insert
// transaction into a SQLite file and writing the 500 results.
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "backoffice/server.h"
#include "core/ids.h"
#include "core/json.h"
#include "interleaved.h"
#include "support/pack_fixture.h"

using namespace movani;
using bench::check;

namespace {

constexpr int kBatch = 500;
const std::string kSyncPath = "/api/v1/station/business/station/sync/";

// The ids here are used again below: enrollStation names t-mama and b-lek, and each sale carries
// u-ada as its staff_id, so a change here must be made there too.
Json seed() {
    Json mama = Json::parse(R"({
      "tenant": {"id": "t-mama", "slug": "mama", "name": "Mama Nkechi Kitchens",
                 "timezone": "Africa/Lagos"},
      "branches": [{"id": "b-lek", "code": "LEK", "name": "Lekki"}],
      "staff": [{"user_id": "u-ada", "name": "Ada Okafor", "identifier": "ada@mama.ng",
                 "password": "boss-pass", "pin": "2580",
                 "capabilities": ["core.manage_stations", "station.void_sale"]}]
    })");
    mama["price_book"] = test::priceBookBody();
    return Json{{"businesses", Json::array({mama})}};
}

// Makes a fresh P-256 key and returns only its public half; the private half is freed on return,
// so nothing can be signed with it later.
std::string publicKeyPem() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), key.get());
    char* data = nullptr;
    // data points into memory the BIO owns and has no terminating zero, so the text is copied by
    // length before bio is freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

// A sale of six lines paid in cash, about a kilobyte as the counter sends it.
Json sale(const std::string& stationId, std::int64_t seq) {
    Json lines = Json::array();
    for (int i = 0; i < 6; ++i)
        lines.push_back(Json{{"line_id", "l" + std::to_string(i)},
                             {"product_id", "prod-" + std::to_string(1000 + i)},
                             {"name", "Jollof rice with grilled chicken, large"},
                             {"quantity", 2},
                             {"unit_price_kobo", 250000},
                             {"line_total_kobo", 500000}});
    // The amounts agree: 2 x 250000 gives 500000 a line, and six lines give the 3000000 used as
    // subtotal, total and cash payment.
    Json payload{
        {"order_id", newId()},
        {"number", "LEK-C1-" + std::to_string(seq)},
        {"customer_id", nullptr},
        {"subtotal_kobo", 3000000},
        {"discount_kobo", 0},
        {"vat_kobo", 0},
        {"total_kobo", 3000000},
        {"lines", lines},
        {"payments",
         Json::array({Json{{"method", "cash"}, {"amount_kobo", 3000000}, {"reference", ""}}})},
        {"shift_id", nullptr},
        {"receipt_code", "ABCDEFGHJKLM"}};
    // The anchor table requires both id and (station_id, seq) to be unique, so every record takes
    // a new id and the caller's next seq.
    return Json{{"id", newId()},       {"station_id", stationId},
                {"seq", seq},          {"kind", "sale"},
                {"staff_id", "u-ada"}, {"occurred_at", "2026-12-15T09:30:12.345Z"},
                {"pack_etag", ""},     {"payload", payload}};
}

// seq holds the last number used and is moved on by kBatch: starting from 0, the first body
// carries 1 to 500 and the next 501 to 1000.
std::string batchBody(const std::string& stationId, std::int64_t& seq) {
    Json commands = Json::array();
    for (int i = 0; i < kBatch; ++i)
        commands.push_back(sale(stationId, ++seq));
    return Json{{"commands", commands}, {"pack_etag", ""}, {"app_version", "1.0.0"}}.dump();
}

void exec(sqlite3* db, const char* sql) {
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
}

// The plain work of one batch: parse, insert every record in one transaction, write the answer.
class PlainBatch {
public:
    explicit PlainBatch(const std::string& path) {
        check(sqlite3_open(path.c_str(), &_db) == SQLITE_OK, "open the anchor file");
        exec(_db, "PRAGMA journal_mode=WAL");
        exec(_db, "CREATE TABLE commands (id TEXT PRIMARY KEY, station_id TEXT, seq INTEGER, "
                  "kind TEXT, body TEXT, status TEXT, result TEXT, UNIQUE (station_id, seq))");
        // The status is a literal, so the result is the sixth parameter though it is the seventh
        // column.
        check(sqlite3_prepare_v2(_db, "INSERT INTO commands VALUES (?, ?, ?, ?, ?, 'applied', ?)",
                                 -1, &_insert, nullptr) == SQLITE_OK,
              "prepare the anchor insert");
    }
    ~PlainBatch() {
        // The statement must go first: sqlite3_close refuses with SQLITE_BUSY while a prepared
        // statement remains.
        sqlite3_finalize(_insert);
        sqlite3_close(_db);
    }
    std::size_t take(const std::string& body) {
        const Json request = Json::parse(body);
        Json results = Json::array();
        exec(_db, "BEGIN");
        for (const Json& command : request["commands"]) {
            const std::string id = command["id"], station = command["station_id"],
                              kind = command["kind"], text = command.dump();
            Json result{{"id", id}, {"status", "applied"}};
            const std::string resultText = result.dump();
            // A statement that has been stepped must be reset before it can be bound again; on the
            // first record this does nothing.
            sqlite3_reset(_insert);
            sqlite3_bind_text(_insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(_insert, 2, station.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(_insert, 3, command["seq"].get<std::int64_t>());
            sqlite3_bind_text(_insert, 4, kind.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(_insert, 5, text.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(_insert, 6, resultText.c_str(), -1, SQLITE_TRANSIENT);
            // A repeated id or seq breaks a constraint and ends here, so the caller must never
            // pass the same body twice.
            check(sqlite3_step(_insert) == SQLITE_DONE, sqlite3_errmsg(_db));
            results.push_back(std::move(result));
        }
        exec(_db, "COMMIT");
        return Json{{"results", results}}.dump().size();
    }

private:
    sqlite3* _db = nullptr;
    sqlite3_stmt* _insert = nullptr;
};

void BM_SyncBatchAgainstPlainBatch(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / ("movani-bo-bench-" + newId());
    std::filesystem::create_directories(dir);
    {
        backoffice::ServerOptions options;
        options.databasePath = (dir / "backoffice.sqlite").string();
        options.seed = seed();
        backoffice::Server server(options);
        // Enrolment supplies all that a request needs to identify the counter: the station id for
        // the records, the token and device id for the headers.
        const Json enrolment =
            server.enrollStation("t-mama", "b-lek", "Front till", publicKeyPem());
        const std::string stationId = enrolment["station"]["id"];
        const httplib::Headers headers{
            {"Authorization", "Bearer " + enrolment["token"].get<std::string>()},
            {"X-Movani-Device", enrolment["device_id"].get<std::string>()},
            {"Accept", "application/json"},
            {"Accept-Encoding", "gzip, deflate, br"}};
        httplib::Client client("127.0.0.1", server.port());
        client.set_decompress(true);
        client.set_read_timeout(60, 0);
        PlainBatch plain((dir / "anchor.sqlite").string());
        // Each side numbers its own records from 1; the same stationId and seq may occur on both,
        // as they store into separate files.
        std::int64_t seq = 0, plainSeq = 0;
        // Each side's request is made before its clock starts.
        std::string body = batchBody(stationId, seq);
        std::string plainBody = batchBody(stationId, plainSeq);
        bench::alternate(
            state,
            [&] {
                const httplib::Result answer =
                    client.Post(kSyncPath, headers, body, "application/json");
                check(answer && answer->status == 200, "the sync request was not answered 200");
                const Json results = Json::parse(answer->body)["results"];
                check(results.size() == kBatch && results.back()["status"] == "applied",
                      "the back office did not apply the whole batch");
                // The next body has new ids and continues the numbering; sending the old one again
                // would bring duplicates, not the applied results checked above.
                body = batchBody(stationId, seq);
            },
            [&] {
                check(plain.take(plainBody) > 0, "the anchor wrote no answer");
                plainBody = batchBody(stationId, plainSeq);
            });
        // One body is always built ahead and never sent, hence the subtraction: after 40 calls seq
        // is 20500 and 20000 records are stored.
        check(server.storedCommandCount() == seq - kBatch, "records missing from the back office");
    }
    // The scope above has ended, so the server, the client and the anchor database are closed
    // before their files are deleted.
    std::filesystem::remove_all(dir);
}
// Manual time means the benchmark reports the times handed to it, not the length of the whole loop
// body; the fixed count makes both databases grow equally on every run.
BENCHMARK(BM_SyncBatchAgainstPlainBatch)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
