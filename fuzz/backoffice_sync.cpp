// The back office's sync route, as a counter (or a peer's planted entry) can reach it: a list of
// records gets one result per record, in the records' order, each with its own status, and a body
// that is not a list of records is refused without taking the server down.
//
// Input: the JSON text of the "commands" list; "$S" stands for the enrolled counter's id, so
// records can name a counter the back office knows. The server is the real one, on 127.0.0.1.
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <set>

#include "backoffice/server.h"
#include "core/ids.h"
#include "fuzz_support.h"

using namespace movani;

namespace {

const std::string kStationPath = "/api/v1/station/business/station/";

// A P-256 public key for the one counter this run enrols (only its form is checked).
const char* const kDevicePublicKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEmMG6bxqjGj/+zbDGr0Avx3DOXQML\n"
    "pdK9GgerVkEJukljFlTWE2lAXPXFXp/2XSry6hKEzWX1spw3psAW/mX6gw==\n"
    "-----END PUBLIC KEY-----\n";

struct Answer {
    int status = 0; // 0: no answer at all
    Json body;
};

class Office {
public:
    Office() : _dir(std::filesystem::temp_directory_path() / ("movani-fuzz-bo-" + newId())) {
        std::filesystem::create_directories(_dir);
        backoffice::ServerOptions options;
        options.databasePath = (_dir / "backoffice.sqlite").string();
        options.seed = backoffice::readSeedFile(MOVANI_DEMO_SEED);
        _server = std::make_unique<backoffice::Server>(options);

        Json signIn = Json::object();
        signIn["identifier"] = "ada@mamankechi.ng";
        signIn["password"] = "ManageLekki-2026";
        signIn["tenant"] = "mama-nkechi";
        signIn["device_name"] = "Movani Station setup";
        signIn["device_kind"] = "windows";
        const Answer manager = post("/api/v1/core/auth/token/", signIn.dump(), {});
        fuzz::require(manager.status == 200, "the demo manager cannot sign in");

        Json enrolment = Json::object();
        enrolment["branch_id"] = "b-lekki";
        enrolment["name"] = "Fuzz till";
        enrolment["kind"] = "windows";
        enrolment["public_key_pem"] = kDevicePublicKey;
        const Answer enrolled =
            post(kStationPath + "enroll/", enrolment.dump(),
                 {{"Authorization", "Bearer " + manager.body["token"].get<std::string>()}});
        fuzz::require(enrolled.status == 200, "the fuzz counter cannot enrol");
        _token = enrolled.body["token"].get<std::string>();
        _device = enrolled.body["device_id"].get<std::string>();
        _stationId = enrolled.body["station"]["id"].get<std::string>();

        httplib::Client client("127.0.0.1", _server->port());
        const auto roster = client.Get(kStationPath + "roster/", device());
        fuzz::require(roster && roster->status == 200, "the fuzz counter gets no roster");
        _etag = Json::parse(roster->body)["pack_etag"].get<std::string>();
    }
    ~Office() {
        _server.reset();
        std::filesystem::remove_all(_dir);
    }

    const std::string& stationId() const { return _stationId; }

    // One sync with `commandsText` as the list of records, sent as it stands.
    Answer sync(const std::string& commandsText) {
        const std::string body =
            "{\"pack_etag\":" + Json(_etag).dump() + ",\"commands\":" + commandsText + "}";
        Answer answer = post(kStationPath + "sync/", body, device());
        // The back office may hand out a new token in any answer; keep using the current one.
        if (const Json* token = member(answer.body, "token"); token && token->is_string()) {
            _token = token->get<std::string>();
        }
        return answer;
    }

private:
    httplib::Headers device() const {
        return {{"Authorization", "Bearer " + _token}, {"X-Movani-Device", _device}};
    }

    Answer post(const std::string& path, const std::string& body, httplib::Headers headers) {
        httplib::Client client("127.0.0.1", _server->port());
        client.set_read_timeout(20, 0);
        headers.emplace("Accept", "application/json");
        const auto result = client.Post(path, headers, body, "application/json");
        Answer answer;
        if (!result) return answer;
        answer.status = result->status;
        try {
            answer.body = parseJson(result->body);
        } catch (const FormatError&) {
            answer.body = nullptr;
        }
        return answer;
    }

    std::filesystem::path _dir;
    std::unique_ptr<backoffice::Server> _server;
    std::string _token, _device, _stationId, _etag;
};

std::string withStation(std::string text, const std::string& stationId) {
    for (std::size_t at = text.find("$S"); at != std::string::npos;
         at = text.find("$S", at + stationId.size())) {
        text.replace(at, 2, stationId);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Office office;
    const std::string text = withStation(std::string(fuzz::textOf(data, size)), office.stationId());
    Json commands;
    try {
        commands = parseJson(text);
    } catch (const FormatError&) {
        // Not a readable list: the server refuses it (any status) and stays up.
        const Answer refused = office.sync(text);
        fuzz::require(refused.status != 0, "the server gave no answer to an unreadable body");
        fuzz::require(office.sync("[]").status == 200, "the server stopped answering");
        return 0;
    }
    const Answer answer = office.sync(commands.dump());
    if (!commands.is_array()) {
        fuzz::require(answer.status == 400, "a body whose commands are no list was not refused");
        return 0;
    }
    fuzz::require(answer.status == 200, "a list of records was refused whole (status " +
                                            std::to_string(answer.status) +
                                            "): " + answer.body.dump());
    const Json* results = member(answer.body, "results");
    fuzz::require(results && results->is_array() && results->size() == commands.size(),
                  "not one result per record");
    static const std::set<std::string> kStatuses = {"applied", "held", "duplicate", "invalid"};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const Json& result = (*results)[i];
        const Json* status = member(result, "status");
        fuzz::require(status && status->is_string() &&
                          kStatuses.contains(status->get<std::string>()),
                      "a result without a known status");
        const Json* id = member(commands[i], "id");
        if (id && id->is_string()) {
            fuzz::require(member(result, "id") && *member(result, "id") == *id,
                          "results are not in the records' order");
        }
    }
    return 0;
}
