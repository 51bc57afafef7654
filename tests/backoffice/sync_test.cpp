// A sync batch as a counter (or a peer that planted an entry) may send it: each record is judged
// on its own, nothing of another business leaks, and a body refused whole stores nothing.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "backoffice/back_office_test.h"
#include "backoffice/sync_request.h"
#include "crypto/entry_signing.h"
#include "data/log_entry.h"

namespace movani::backoffice {
namespace {

// Both arguments are Json rather than typed values, so a test can put the wrong kind of value in
// either place, as `body(records, 5)` does to make pack_etag a number.
std::string body(const Json& commands, const Json& etag = "") {
    return Json{{"commands", commands}, {"pack_etag", etag}, {"app_version", "1.0.0"}}.dump();
}

// Callers assert status 200 first, because the list of results is read without checking that it is
// there. A result without a status gives "", so the comparison fails with the whole list shown
// instead of throwing.
std::vector<std::string> statusesOf(const Json& answer) {
    std::vector<std::string> out;
    for (const Json& result : answer["results"])
        out.push_back(result.value("status", ""));
    return out;
}

// `record` with one member replaced.
Json with(Json record, const std::string& key, const Json& value) {
    // The record came in by value, so the caller's own copy stays as it was. A key the record does
    // not have yet is added.
    record[key] = value;
    return record;
}

// `depth` nested lists around a zero, written as text (dump would recurse).
std::string nested(std::size_t depth) {
    // The depth counts only the lists: nested(2) is "[[0]]".
    return std::string(depth, '[') + "0" + std::string(depth, ']');
}

TEST_F(BackOfficeTest, OneBadRecordGetsItsOwnResultAndTheRestAreApplied) {
    Device device = enroll();
    // The only fault is a receipt code sent as a number. Id, counter and sequence number are all
    // fit to store, so the refusal must come from the payload's check.
    Json planted = command("e-2", device.stationId, 2, "sale", Json{{"receipt_code", 5}});
    Answer answer = sync(device, Json::array({command("e-1", device.stationId, 1), planted,
                                              command("e-3", device.stationId, 3, "expense")}));
    ASSERT_EQ(answer.status, 200) << answer.text;
    EXPECT_EQ(statusesOf(answer.body), (std::vector<std::string>{"applied", "invalid", "applied"}));
    EXPECT_EQ(answer.body["results"][1]["id"], "e-2");
    EXPECT_EQ(answer.body["results"][1]["detail"], "The member \"receipt_code\" must be a text.");
    // Two of the three: the refused record leaves nothing behind, and the one after it is still
    // stored.
    EXPECT_EQ(server->storedCommandCount(), 2);
    EXPECT_EQ(answer.body["results"][0]["number"], "LEK-000001");
}

// A refusal for a taken sequence number carries `head`, the highest number stored for that
// record's counter, beside the code "seq_taken".
TEST_F(BackOfficeTest, ANumberHeldUnderAnotherIdNamesTheCountersHighestNumber) {
    Device device = enroll();
    Device other = enroll();
    Json held = Json::array();
    for (std::int64_t seq = 1; seq <= 5; ++seq)
        held.push_back(command("held-" + std::to_string(seq), device.stationId, seq));
    ASSERT_EQ(sync(device, held).status, 200);
    // The second counter jumps straight to 9, so the two heads differ (5 and 9) and an answer that
    // mixed up the counters would show.
    ASSERT_EQ(sync(other, Json::array({command("o-9", other.stationId, 9)})).status, 200);

    // Both ids are new and both numbers are taken, so only the number can be the reason. The
    // second record names the other counter although `device` sends it, which shows that the head
    // follows the counter in the record and not the sender.
    Answer answer = sync(device, Json::array({command("lost-2", device.stationId, 2),
                                              command("o-x", other.stationId, 9)}));
    ASSERT_EQ(answer.status, 200) << answer.text;
    const Json& mine = answer.body["results"][0];
    EXPECT_EQ(mine["status"], "invalid");
    EXPECT_EQ(mine["detail"], "Another record already has sequence number 2 of this counter.");
    EXPECT_EQ(mine["code"], "seq_taken");
    EXPECT_EQ(mine["head"], 5);
    // Each counter's own head.
    EXPECT_EQ(answer.body["results"][1]["head"], 9);
    // Five held records and the other counter's one; neither refused record is added.
    EXPECT_EQ(server->storedCommandCount(), 6);
}

// `record` as `device` signs it, with the certificate given (its own when none).
Json signedBy(const Device& device, Json record, std::optional<std::string> certificate = {}) {
    // The entry is made before the signature and certificate are put into the record, so neither
    // can be part of the text that is signed. Changing any signed member afterwards breaks the
    // signature, which is what the "changed after signing" case relies on.
    LogEntry entry = LogEntry::fromCommand(record);
    record["signature"] = EntrySigningKey::fromPem(device.privatePem)->sign(entry.signedText());
    record["certificate"] =
        certificate.value_or(device.enrolment["certificate"]["cert_pem"].get<std::string>());
    return record;
}

// Signatures are checked when they come; unsigned records from counters that do not sign yet
// are taken as before, and refused once their counter is known to sign.
TEST_F(BackOfficeTest, ASignedRecordIsAppliedOnlyWhenItsCountersSignatureHolds) {
    // The order of the cases matters, because they go out as one batch and are judged in turn. The
    // unsigned "s2" has to come before "s1", the first signed record to be applied; from then on
    // the counter is known to sign, and the unsigned "s9" at the end is refused for that reason
    // alone.
    Device device = enroll();
    Device other = enroll();
    const std::string otherCert = other.enrolment["certificate"]["cert_pem"];
    // Apart from the first and last, the cases vary who signed, whose certificate is sent and what
    // was altered. Each has its own sequence number, so no refusal can come from a number already
    // taken.
    struct Case {
        const char* what;
        Json record;
        const char* detail; // none: applied
    } cases[] = {
        {"unsigned, before its counter signed", command("s2", device.stationId, 2), nullptr},
        {"signed by its counter", signedBy(device, command("s1", device.stationId, 1)), nullptr},
        {"changed after signing",
         with(signedBy(device, command("s3", device.stationId, 3)), "staff_id", "u-bob"),
         "The record's signature is not its counter's."},
        {"planted: signed by another counter with its own certificate",
         signedBy(other, command("s4", device.stationId, 4), otherCert),
         "The record's certificate is not the one its counter was registered with."},
        {"planted: signed by another counter, the counter's certificate sent",
         signedBy(other, command("s5", device.stationId, 5),
                  device.enrolment["certificate"]["cert_pem"].get<std::string>()),
         "The record's signature is not its counter's."},
        {"signed, no certificate",
         [&] {
             // Signed in full first and then stripped, so the signature itself is good and only
             // the missing certificate can be at fault.
             Json record = signedBy(device, command("s6", device.stationId, 6));
             record.erase("certificate");
             return record;
         }(),
         "The record is signed, but its counter's certificate did not come with it."},
        {"a certificate that is not one", signedBy(device, command("s7", device.stationId, 7), "x"),
         "The record's certificate was not issued by this business."},
        {"a signature that is not text",
         with(signedBy(device, command("s8", device.stationId, 8)), "signature", 12),
         "The member \"signature\" must be a short text."},
        {"planted unsigned, once its counter signs", command("s9", device.stationId, 9),
         "The record is unsigned, but its counter signs what it records."},
    };
    Json records = Json::array();
    for (const auto& one : cases)
        records.push_back(one.record);
    Answer answer = sync(device, records);
    ASSERT_EQ(answer.status, 200) << answer.text;
    // Results come in the order of the records, so result i belongs to case i.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Json& result = answer.body["results"][i];
        if (cases[i].detail == nullptr) {
            EXPECT_EQ(result["status"], "applied") << cases[i].what << ": " << result.dump();
        } else {
            EXPECT_EQ(result["status"], "invalid") << cases[i].what;
            EXPECT_EQ(result.value("detail", ""), cases[i].detail) << cases[i].what;
        }
    }
    // Only "s2" and "s1" are stored.
    EXPECT_EQ(server->storedCommandCount(), 2);
}

// The cases share one server and one counter, so each uses a sequence number of its own; a
// repeated number would be refused as taken and hide the fault meant to be tested.
TEST_F(BackOfficeTest, RecordsOfTheWrongShapeAreInvalid) {
    Device device = enroll();
    // The lowest 64-bit value has no positive counterpart: negating it overflows, so it is a
    // harder case than an ordinary negative total.
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    // `status` is the expected outcome. Besides "applied" and "invalid" there is "held", for a
    // well-formed record whose kind the server does not know.
    struct Case {
        const char* what;
        Json record;
        const char* status;
    } cases[] = {
        {"a sale of {}", with(command("c1", device.stationId, 1), "payload", Json::object()),
         "invalid"},
        {"total INT64_MIN", command("c2", device.stationId, 2, "sale", {{"total_kobo", lowest}}),
         "invalid"},
        {"a negative expense", command("c3", device.stationId, 3, "expense", {{"amount_kobo", -1}}),
         "invalid"},
        {"a receipt code with control bytes",
         command("c4", device.stationId, 4, "sale", {{"receipt_code", "AB\x1b\x70"}}), "invalid"},
        {"a 65,536-character receipt code",
         command("c5", device.stationId, 5, "sale", {{"receipt_code", std::string(65536, 'A')}}),
         "invalid"},
        {"occurred_at not a date",
         with(command("c6", device.stationId, 6), "occurred_at", "not a date"), "invalid"},
        {"a five-digit year",
         with(command("c7", device.stationId, 7), "occurred_at", "20240-5-01T09:30:12Z"),
         "invalid"},
        {"seq 0", command("c8", device.stationId, 0), "invalid"},
        {"seq as text", with(command("c9", device.stationId, 9), "seq", "9"), "invalid"},
        {"an empty id", command("", device.stationId, 10), "invalid"},
        {"a lock-out without its reason",
         with(command("c11", device.stationId, 11, "pin_lockout"), "payload", Json::object()),
         "invalid"},
        {"counted cash below zero",
         command("c12", device.stationId, 12, "shift_close",
                 {{"shift_id", "sh-1"}, {"counted_kobo", {{"cash", -5}}}, {"note", ""}}),
         "invalid"},
        {"no one signed in (staff_id null)",
         with(command("c13", device.stationId, 13), "staff_id", nullptr), "applied"},
        {"a kind not known yet", command("c14", device.stationId, 14, "loyalty_points"), "held"},
        {"a shift opened",
         command("c15", device.stationId, 15, "shift_open",
                 {{"shift_id", "sh-1"}, {"opening_float_kobo", 500000}}),
         "applied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One record per request, so a case cannot be affected by another in the same batch, and a
        // body refused whole would show up under its own name.
        Reply reply = server->sync(device.stationId, body(Json::array({c.record})));
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
        ASSERT_EQ(reply.body["results"].size(), 1u);
        const Json& result = reply.body["results"][0];
        EXPECT_EQ(result["status"], c.status) << result.dump();
        // The id comes back as it was sent even when the record is refused, including the empty
        // id.
        EXPECT_EQ(result["id"], c.record["id"]);
        // A refusal has to say why; the wording is left open here.
        if (std::string(c.status) == "invalid") {
            EXPECT_FALSE(result.value("detail", "").empty());
        }
    }
    // The two applied records (c13 and c15) and the held c14: a held record is stored as well.
    EXPECT_EQ(server->storedCommandCount(), 3);
}

TEST_F(BackOfficeTest, AnIdAnotherBusinessStoredIsInvalidAndTellsNothing) {
    Device mama = enroll();
    Device mamaIkeja = enroll("b-ikj");
    Device other = enroll("b-oth", "other", "oga@other.ng", "other-pass");
    // The receipt code is a recognisable value, so it would stand out if it turned up in an answer
    // to someone else.
    Json sale = command("e-shared", mama.stationId, 1, "sale", {{"receipt_code", "MAMACODE2345"}});
    ASSERT_EQ(sync(mama, Json::array({sale})).body["results"][0]["status"], "applied");

    // The same id from two other counters, one of them enrolled under "b-ikj" and one under
    // "other". Both must get the same bare refusal.
    for (const Device& who : {other, mamaIkeja}) {
        Answer answer = sync(who, Json::array({command("e-shared", who.stationId, 1)}));
        ASSERT_EQ(answer.status, 200);
        const Json& result = answer.body["results"][0];
        // The whole object is compared, not single members, so any extra one (a number, a receipt
        // code, a head) fails the test.
        EXPECT_EQ(result, (Json{{"id", "e-shared"},
                                {"status", "invalid"},
                                {"detail", "Another record already has this id."}}));
    }
    // The counter that stored the sale may send it again: it gets "duplicate" with the first
    // number and receipt code, so a counter that lost the answer can still learn them.
    Json again = sync(mama, Json::array({sale})).body["results"][0];
    EXPECT_EQ(again["status"], "duplicate");
    EXPECT_EQ(again["number"], "LEK-000001");
    EXPECT_EQ(again["receipt_code"], "MAMACODE2345");
}

TEST_F(BackOfficeTest, ARecordNestedTooDeepIsInvalidNotACrash) {
    Device device = enroll();
    // Depth of a record: the record object is 1, its payload 2, a list in the payload 3, …
    auto recordText = [&](const std::string& id, std::int64_t seq, std::size_t depth) {
        // The text is made by cutting the last two characters off the dump and putting them back
        // after the extra member. This needs the dump to end with the closing braces of the
        // payload and the record, and the payload to have a member already, since the added text
        // starts with a comma.
        Json shell = command(id, device.stationId, seq, "expense");
        std::string text = shell.dump();
        // Record and payload take two levels, hence `depth - 2`: for depth 5 the extra member is
        // nested(3), whose innermost list is at level 5.
        std::string deep = ",\"extra\":" + nested(depth - 2) + "}}";
        return text.substr(0, text.size() - 2) + deep;
    };
    // The records stand at far too deep, exactly at the limit, one past it, and flat. The flat one
    // comes last, to show that reading goes on correctly after a record that was given up.
    std::string text =
        "{\"commands\":[" + recordText("e-deep", 1, 100000) + "," +
        recordText("e-limit", 2, kMaxJsonDepth) + "," + recordText("e-over", 3, kMaxJsonDepth + 1) +
        "," + command("e-plain", device.stationId, 4, "expense").dump() + "],\"pack_etag\":\"\"}";
    Reply reply = server->sync(device.stationId, text);
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_EQ(statusesOf(reply.body),
              (std::vector<std::string>{"invalid", "applied", "invalid", "applied"}));
    // The id is still found in a record too deep to read, so the counter knows which one was
    // refused.
    EXPECT_EQ(reply.body["results"][0]["id"], "e-deep");
    EXPECT_EQ(reply.body["results"][0]["detail"], "The record is nested too deeply to read.");
    EXPECT_EQ(reply.body["results"][2]["id"], "e-over");

    // Over HTTP too (sent again: the applied ones are duplicates now), and nesting outside the
    // records refuses the body.
    httplib::Client client("127.0.0.1", server->port());
    httplib::Result sent = client.Post(
        stationPath + "sync/",
        {{"Authorization", "Bearer " + device.token}, {"X-Movani-Device", device.deviceId}}, text,
        "application/json");
    // A failed connection leaves no response to look into, so this has to stop the test before
    // `sent->status`.
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 200);
    EXPECT_EQ(statusesOf(parseJson(sent->body)),
              (std::vector<std::string>{"invalid", "duplicate", "invalid", "duplicate"}));
    // Here the depth is in a member of the body itself, so there is no single record to blame and
    // the answer is 400.
    Reply outside =
        server->sync(device.stationId, "{\"commands\":[],\"app_version\":" + nested(100000) + "}");
    EXPECT_EQ(outside.status, 400);
}

TEST_F(BackOfficeTest, ABodyRefusedWholeStoresNothingAndUsesNoNumber) {
    Device device = enroll();
    Json sale = command("e-1", device.stationId, 1);
    // `member` is the key the refusal must contain: the name of the member at fault, or "detail"
    // when the text could not be taken as one plain object. In the last case a second "seq" is
    // inserted right after the record's opening brace, so the record names it twice.
    struct Case {
        const char* what;
        std::string text;
        const char* member;
    } cases[] = {
        {"pack_etag a number", body(Json::array({sale}), 5), "pack_etag"},
        {"commands not a list", R"({"commands": {"e-1": 1}})", "commands"},
        {"too many records", body(Json(std::vector<Json>(kMaxSyncRecords + 1, sale))), "commands"},
        {"not JSON", R"({"commands": [)", "detail"},
        {"not an object", "[]", "detail"},
        // Read as the last of the two, the second list would be stored.
        {"a name twice", R"({"commands": [], "commands": [)" + sale.dump() + "]}", "detail"},
        {"a record naming a member twice",
         R"({"commands": [)" + sale.dump().insert(1, R"("seq": 7, )") + "]}", "detail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reply reply = server->sync(device.stationId, c.text);
        EXPECT_EQ(reply.status, 400);
        EXPECT_TRUE(reply.body.contains(c.member)) << reply.body.dump();
    }
    // Checked after all the bodies, so one stored record from any of them fails here.
    EXPECT_EQ(server->storedCommandCount(), 0);
    // The same sale now goes through with the first number of the series, so the refused bodies
    // took up neither its id, its sequence number nor a receipt number.
    Json result = sync(device, Json::array({sale})).body["results"][0];
    EXPECT_EQ(result["status"], "applied");
    EXPECT_EQ(result["number"], "LEK-000001");
}

TEST_F(BackOfficeTest, AdminCountsAreKeptWhenABodyIsRefused) {
    Device device = enroll();
    // One refusal is set up for the next record. A body refused before its records are judged must
    // not use it up.
    server->refuseNext(1, "Closed period.");
    Json sale = command("e-1", device.stationId, 1);
    // The number 5 as pack_etag has the body refused whole.
    EXPECT_EQ(server->sync(device.stationId, body(Json::array({sale}), 5)).status, 400);
    // The refusal is still waiting and falls on the first record that is really judged.
    Json result = sync(device, Json::array({sale})).body["results"][0];
    EXPECT_EQ(result["status"], "invalid");
    EXPECT_EQ(result["detail"], "Closed period.");
}

// Whatever a record holds, the answer has one result per record, in order.
TEST_F(BackOfficeTest, EveryRecordGetsOneResult) {
    Device device = enroll();
    Json good = command("e-1", device.stationId, 1);
    // The first six are not usable records at all, down to an empty object; the good one follows
    // them so that the batch also holds something to apply.
    Json records = Json::array({nullptr, 5, -1.5, "text", Json::array(), Json::object(), good});
    for (const auto& item : good.items()) {
        const std::string key = item.key();
        // Each member is tried with seven values of different kinds, the last being an unsigned
        // number too large for a signed 64-bit integer.
        for (const Json& replacement :
             {Json(nullptr), Json(1), Json(1.5), Json("x"), Json::array(), Json::object(),
              Json(std::numeric_limits<std::uint64_t>::max())}) {
            Json changed = good;
            changed[key] = replacement;
            // The id is made from the member and its replacement ("seq" replaced by 1 gives
            // "e-seq1"), so these records do not all share one id. When the id itself is the
            // member under test, the replacement stays.
            changed["id"] = key == "id" ? replacement : Json("e-" + key + replacement.dump());
            records.push_back(changed);
        }
        // A copy is changed, because the loop is still walking through the members of `good`.
        Json without = good;
        without.erase(key);
        records.push_back(without);
    }
    Reply reply = server->sync(device.stationId, body(records));
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    // Also keeps the indexing below within range.
    ASSERT_EQ(reply.body["results"].size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The expected id comes from the record as sent: its own when that is a text, and "" when
        // it is missing, of another kind, or the record is not an object.
        const Json* id = member(records[i], "id");
        EXPECT_EQ(reply.body["results"][i]["id"], id && id->is_string() ? *id : Json(""))
            << "record " << i;
    }
}

} // namespace
} // namespace movani::backoffice
