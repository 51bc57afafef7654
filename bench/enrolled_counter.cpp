/*
 * Builds a counter's data folder step by step, in an order the steps depend on. A device key goes
 * into the secret store, a new authority certifies its public half, and the identity made from
 * that is stored in the database. The same authority then signs the pack, which PackManager
 * accepts against that identity. Last, fillLog writes the log rows directly with SQLite into
 * tables that must already exist. A failed step throws and leaves whatever was written so far in
 * the folder.
 */
#include "bench/enrolled_counter.h"

#include <chrono>
#include <stdexcept>

#include <QDir>
#include <sqlite3.h>

#include "backoffice/authority.h"
#include "core/clock.h"
#include "core/plugin_channels.h"
#include "crypto/device_key.h"
#include "crypto/vault.h"
#include "data/drift_store.h"
#include "data/keys.h"
#include "secure_storage_plugin.h"
#include "state/identity.h"
#include "state/open_store.h"
#include "state/pack_manager.h"
#include "support/pack_fixture.h"
#include "support/run_task.h"

namespace movani::bench {
namespace {

using test::runTask;

constexpr const char* kStation = "st-lek-1";

void must(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

// A shop's full catalogue: the fixture's kitchen with `count` plain products in four categories.
Json packBody(int count) {
    Json body = test::packBody();
    Json products = Json::array();
    for (int i = 0; i < count; ++i) {
        Json product = test::productRecord("p-" + std::to_string(i), 10000 + (i % 500) * 100);
        // The record is an array read by position, so these indexes must follow the layout
        // test::productRecord gives it.
        product[1] = "Item " + std::to_string(i) + " of the shelf";
        // Each fourth product is c-rice and the rest c-drinks: 2,500 and 7,500 of 10,000.
        product[2] = i % 4 == 0 ? "c-rice" : "c-drinks";
        product[4] = "SKU" + std::to_string(i);
        product[5] = std::to_string(6151100000000LL + i);
        products.push_back(product);
    }
    body["price_book"]["products"] = products;
    body["price_book"]["windows"] = Json::array();
    return body;
}

// A sale of three lines paid in cash, shaped as the counter records them.
std::string salePayload(std::int64_t number) {
    Json lines = Json::array();
    for (int i = 0; i < 3; ++i) {
        Json line = Json::object();
        line["line_id"] = "l" + std::to_string(i);
        // Spreads sales over the catalogue: sale 1 takes p-7 to p-9, and sale 1429 wraps round to
        // p-3 to p-5. The 10,000 is CounterShape's default product count; with fewer products some
        // lines name ids the pack lacks.
        line["product_id"] = "p-" + std::to_string((number * 7 + i) % 10'000);
        line["variant_id"] = nullptr;
        // Quantities 1, 2 and 3 make 6 items at 150000, the 900000 given below as subtotal, total
        // and payment.
        line["quantity"] = 1 + i;
        line["unit_price_kobo"] = 150000;
        lines.push_back(line);
    }
    Json payment = Json::object();
    payment["method"] = "cash";
    payment["amount_kobo"] = 900000;
    Json payload = Json::object();
    payload["order_id"] = "o-" + std::to_string(number);
    payload["number"] = std::to_string(number % 1000);
    payload["fulfilment"] = "takeaway";
    payload["subtotal_kobo"] = 900000;
    payload["total_kobo"] = 900000;
    payload["lines"] = lines;
    payload["payments"] = Json::array({payment});
    payload["shift_id"] = "s-1";
    payload["receipt_code"] = "R" + std::to_string(number);
    return payload.dump();
}

// One transaction of plain inserts: a day of a thousand sales for every day back to the first.
void fillLog(const std::string& path, const CounterShape& shape) {
    sqlite3* db = nullptr;
    must(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "open the database");
    auto exec = [db](const char* sql) {
        must(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK,
             std::string(sql) + ": " + sqlite3_errmsg(db));
    };
    // The write lock is taken at once, and a single commit at the end spares one per row.
    exec("BEGIN IMMEDIATE");
    sqlite3_stmt* insert = nullptr;
    must(sqlite3_prepare_v2(db,
                            "INSERT INTO log (id, station_id, seq, kind, staff_id, occurred_at, "
                            "occurred_ms, pack_etag, payload, uploaded, server_status) VALUES "
                            "(?, ?, ?, 'sale', 'u-tunde', ?, ?, 'etag-1', ?, ?, ?)",
                            -1, &insert, nullptr) == SQLITE_OK,
         "prepare the insert");
    const Instant now = Clock::now();
    // A thousand a day is one every 86.4 seconds, so a million entries reach back 1,000 days.
    const auto spacing = std::chrono::microseconds(86'400'000'000LL / 1000);
    for (std::int64_t seq = 1; seq <= shape.entries; ++seq) {
        // Times rise with seq, and the newest entry lies one spacing before now, so none is in the
        // future.
        const Instant at = now - spacing * (shape.entries - seq + 1);
        const std::string id = "e-" + std::to_string(seq);
        const std::string time = isoUtc(at);
        const std::string payload = salePayload(seq);
        // With the defaults, seq 999,800 is the last one sent; the 200 after it get uploaded 0 and
        // an empty server_status.
        const bool sent = seq <= shape.entries - shape.unsent;
        // Strings made in this loop are copied by SQLite (SQLITE_TRANSIENT); kStation and the
        // literals outlive the statement and can be bound without a copy.
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, kStation, -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 3, seq);
        sqlite3_bind_text(insert, 4, time.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 5, epochMillis(at));
        sqlite3_bind_text(insert, 6, payload.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 7, sent ? 1 : 0);
        sqlite3_bind_text(insert, 8, sent ? "applied" : "", -1, SQLITE_STATIC);
        must(sqlite3_step(insert) == SQLITE_DONE, std::string("insert: ") + sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // The numbers run from 1 to entries without a gap, so the contiguous head is the last one.
    const std::string head = "INSERT INTO heads (station_id, contiguous) VALUES ('" +
                             std::string(kStation) + "', " + std::to_string(shape.entries) + ")";
    exec(head.c_str());
    exec("COMMIT");
    sqlite3_close(db);
}

} // namespace

std::string buildEnrolledCounter(const std::string& home, const CounterShape& shape) {
    const QDir root(QString::fromStdString(home));
    const QString documents = root.filePath("Documents");
    // Where the host's protected store keeps its file for this application and organisation.
    const QString appData = root.filePath(".local/share/Movani/Movani Station");
    must(QDir().mkpath(documents) && QDir().mkpath(appData), "make the folders");

    PluginRegistrar plugins;
    registerSecureStoragePlugin(plugins, appData.toStdString());
    DeviceSecretStore secrets = createPlatformSecretStore(plugins);
    DeviceKey key = runTask(createDeviceKey(secrets));
    runTask(secrets.write(SecretKeys::deviceToken, "bench-device-token"));

    const backoffice::Authority authority = backoffice::Authority::create("Mama Nkechi Kitchens");
    const backoffice::IssuedCertificate certificate =
        authority.issue(key.publicPem, "C1", "Mama Nkechi Kitchens");
    // Shaped like the reply to an enrolment, because Identity::fromEnrollment builds the identity
    // from that.
    Json answer = Json::object();
    answer["station"] = {
        {"id", kStation}, {"code", "C1"}, {"name", "Counter 1"}, {"branch_code", "LEK"}};
    answer["device_id"] = "d-1";
    answer["certificate"] = {{"cert_pem", certificate.certPem}};
    answer["authority"] = {{"key_id", authority.keyId()},
                           {"public_key", authority.publicKey()},
                           {"ca_cert_pem", authority.caCertPem()}};
    // Nothing listens there: the counter finds itself offline, as in a shop without internet.
    const Identity identity =
        Identity::fromEnrollment(answer, "http://127.0.0.1:9", "mama", isoNow(), "linux");

    const std::string path = QDir(documents).filePath(kDatabaseFileName).toStdString();
    {
        // The database handles live only in this scope, so they are released before fillLog opens
        // its own connection.
        auto db = std::make_shared<StationDatabase>(path);
        runTask(db->probe());
        DriftStore store(db);
        runTask(store.setValue(std::string(Keys::identity), identity.encode()));
        Vault vault(secrets);
        PackManager packs(store, vault);
        Json body = packBody(shape.products);
        body["authority"]["ca_cert_pem"] = authority.caCertPem();
        Json envelope = Json::object();
        envelope["alg"] = "Ed25519";
        envelope["key_id"] = authority.keyId();
        // Copied and signed only after the last change to body; altering the copy later would make
        // the signature no longer match.
        envelope["body"] = body;
        envelope["signature"] = authority.sign(body);
        Json delivery = Json::object();
        delivery["pack"] = envelope;
        delivery["pack_etag"] = "etag-1";
        must(runTask(packs.accept(identity, delivery)), "the pack was not taken");
        must(packs.pack()->priceBook()->products().size() ==
                 static_cast<std::size_t>(shape.products),
             "the pack lost products");
    }
    fillLog(path, shape);
    return path;
}

} // namespace movani::bench
