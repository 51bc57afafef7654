#include "backoffice/sync_request.h"

#include <memory>

#include "backoffice/requests.h"

namespace movani::backoffice {
namespace {

// Builds the body as parseJson would (without recursion, objects filled through
// JsonObjectFiller), except that inside each element of the top-level "commands" list whatever
// lies deeper than the limit is skipped and the element marked. The parser keeps one bit per open
// level, so hostile nesting costs little.
class Builder : public nlohmann::json_sax<Json> {
public:
    Json root;
    std::vector<bool> tooDeep; // by element of "commands"

    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool value) override { return add(Json(value)); }
    bool number_integer(number_integer_t value) override { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return add(Json(value)); }
    bool string(string_t& value) override { return add(Json(std::move(value))); }
    bool binary(binary_t& value) override { return add(Json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        if (_skipping == 0) _key = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        throw detail(400, "The request body is not JSON.");
    }

private:
    struct Open {
        Json* container;
        std::unique_ptr<JsonObjectFiller> filler; // objects only
    };

    // The open containers from the root down; the list of records is _stack[1] when
    // _inRecords.
    std::vector<Open> _stack;
    std::string _key;
    std::size_t _skipping = 0; // levels open inside a skipped part
    bool _inRecords = false;

    bool insideRecord() const { return _inRecords && _stack.size() >= 2; }

    Json* place(Json value) {
        if (_stack.empty()) {
            root = std::move(value);
            return &root;
        }
        Json& parent = *_stack.back().container;
        if (parent.is_array()) {
            if (_inRecords && _stack.size() == 2) {
                if (parent.size() >= kMaxSyncRecords) {
                    throw fieldError("commands", "Send at most " + std::to_string(kMaxSyncRecords) +
                                                     " records at a time.");
                }
                tooDeep.push_back(false);
            }
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& slot = _stack.back().filler->add(std::move(_key));
        slot = std::move(value);
        return &slot;
    }

    bool add(Json value) {
        if (_skipping == 0) place(std::move(value));
        return true;
    }

    bool open(Json container) {
        if (_skipping > 0) {
            ++_skipping;
            return true;
        }
        // Depth of the new container: within its record when inside one, else in the body.
        std::size_t depth = insideRecord() ? _stack.size() - 1 : _stack.size() + 1;
        if (depth > kMaxJsonDepth) {
            if (!insideRecord()) throw detail(400, "The request body is nested too deeply.");
            tooDeep.back() = true;
            _skipping = 1;
            return true;
        }
        bool records = _stack.size() == 1 && _key == "commands" && container.is_array() &&
                       _stack.front().container->is_object();
        if (records) {
            _inRecords = true;
            tooDeep.clear();
        }
        Json* placed = place(std::move(container));
        _stack.push_back(
            {placed, placed->is_object() ? std::make_unique<JsonObjectFiller>(*placed) : nullptr});
        return true;
    }

    bool close() {
        if (_skipping > 0) {
            --_skipping;
            return true;
        }
        _stack.pop_back();
        if (_stack.size() == 1) _inRecords = false;
        return true;
    }
};

} // namespace

SyncRequest readSyncRequest(std::string_view body) {
    Builder builder;
    try {
        Json::sax_parse(body.empty() ? std::string_view("{}") : body, &builder);
    } catch (const FormatError& error) {
        // An object with a name twice or too many members.
        throw detail(400, error.what());
    }
    const Json& root = builder.root;
    if (!root.is_object()) throw detail(400, "The request body must be a JSON object.");
    const Json* commands = member(root, "commands");
    if (commands == nullptr || !commands->is_array()) {
        throw fieldError("commands", "This must be a list of records.");
    }
    const Json* etag = member(root, "pack_etag");
    if (etag != nullptr && !etag->is_null() && !etag->is_string()) {
        throw fieldError("pack_etag", "This must be text.");
    }
    SyncRequest request;
    request.packEtag = etag != nullptr && etag->is_string() ? etag->get<std::string>() : "";
    for (std::size_t i = 0; i < commands->size(); ++i) {
        request.records.push_back(
            {(*commands)[i], i < builder.tooDeep.size() && builder.tooDeep[i]});
    }
    return request;
}

} // namespace movani::backoffice
