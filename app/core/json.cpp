/*
 * Reads typed values out of parsed JSON and parses JSON text within limits on depth and object
 * size. The readers share templates that work by key or by position and differ in strictness: the
 * require group throws on a missing value, the group with a fallback throws only on a wrong type,
 * and the lenient group falls back in both cases. parseJson feeds the library's parser events to
 * BoundedBuilder, which keeps a stack of open containers and adds object members through
 * JsonObjectFiller, where repeated names and oversized objects are refused.
 */
#include "core/json.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace movani {
namespace {

// The readers below serve members (by key) and positional records (by position) alike; the
// error sentence is only built when something is wrong.
std::string subject(std::string_view key) {
    return "The member \"" + std::string(key) + "\"";
}

std::string subject(std::size_t position) {
    return "Position " + std::to_string(position);
}

const Json* lookup(const Json& container, std::string_view key) {
    return member(container, key);
}

const Json* lookup(const Json& container, std::size_t position) {
    return element(container, position);
}

// Being [[noreturn]], it lets the readers go straight on to use the value after their type check.
template <class At> [[noreturn]] void wrongType(At at, std::string_view expected) {
    throw FormatError(subject(at) + " must be " + std::string(expected) + ".");
}

// Null counts as missing, so both give the same error. The reference points into `container` and
// lasts no longer than it does.
template <class At> const Json& present(const Json& container, At at) {
    const Json* value = lookup(container, at);
    if (value == nullptr || value->is_null()) throw FormatError(subject(at) + " is missing.");
    return *value;
}

// Folds a missing value and an explicit null into nullptr, which is what makes a null take the
// fallback in the optional readers.
template <class At> const Json* given(const Json& container, At at) {
    const Json* value = lookup(container, at);
    return value == nullptr || value->is_null() ? nullptr : value;
}

template <class At> std::string readString(const Json& container, At at) {
    const Json& value = present(container, at);
    if (!value.is_string()) wrongType(at, "a text");
    return value.template get<std::string>();
}

template <class At> std::int64_t readInt(const Json& container, At at) {
    const Json& value = present(container, at);
    if (!isInt64(value)) wrongType(at, "a whole number");
    return value.template get<std::int64_t>();
}

template <class At> std::optional<std::string> readOptionalString(const Json& container, At at) {
    const Json* value = given(container, at);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) wrongType(at, "a text");
    return value->template get<std::string>();
}

template <class At> std::optional<std::int64_t> readOptionalInt(const Json& container, At at) {
    const Json* value = given(container, at);
    if (value == nullptr) return std::nullopt;
    if (!isInt64(*value)) wrongType(at, "a whole number");
    return value->template get<std::int64_t>();
}

template <class At> const Json& readArrayOr(const Json& container, At at) {
    // Static because a reference is returned: the empty list has to live on after the call.
    static const Json empty = Json::array();
    const Json* value = given(container, at);
    if (value == nullptr) return empty;
    if (!value->is_array()) wrongType(at, "a list");
    return *value;
}

template <class At> std::vector<std::string> readStrings(const Json& container, At at) {
    const Json* value = given(container, at);
    std::vector<std::string> texts;
    if (value == nullptr) return texts;
    if (!value->is_array()) wrongType(at, "a list of texts");
    texts.reserve(value->size());
    for (const Json& text : *value) {
        if (!text.is_string()) wrongType(at, "a list of texts");
        texts.push_back(text.template get<std::string>());
    }
    return texts;
}

// Missing, null and non-boolean values give false whichever value is wanted, so isTrue and isFalse
// are not opposites: both are false for an absent member.
template <class At> bool readIs(const Json& container, At at, bool wanted) {
    const Json* value = lookup(container, at);
    return value != nullptr && value->is_boolean() && value->template get<bool>() == wanted;
}

} // namespace

bool isInt64(const Json& value) {
    // The unsigned case must be tested first, since is_number_integer() is also true for unsigned
    // numbers. 9223372036854775807 passes; one more does not fit and is refused. A number written
    // as 5.0 is a float and is refused as well.
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    }
    return value.is_number_integer();
}

const Json* member(const Json& object, std::string_view key) {
    // Lookup in something that is not an object counts as not found, so the strict readers report
    // it as a missing member.
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string requireString(const Json& object, std::string_view key) {
    return readString(object, key);
}

std::int64_t requireInt(const Json& object, std::string_view key) {
    return readInt(object, key);
}

bool requireBool(const Json& object, std::string_view key) {
    const Json& value = present(object, key);
    if (!value.is_boolean()) wrongType(key, "true or false");
    return value.get<bool>();
}

const Json& requireObject(const Json& object, std::string_view key) {
    const Json& value = present(object, key);
    if (!value.is_object()) wrongType(key, "an object");
    return value;
}

const Json& requireArray(const Json& object, std::string_view key) {
    const Json& value = present(object, key);
    if (!value.is_array()) wrongType(key, "a list");
    return value;
}

std::string stringOr(const Json& object, std::string_view key, std::string fallback) {
    return readOptionalString(object, key).value_or(std::move(fallback));
}

std::optional<std::string> optionalString(const Json& object, std::string_view key) {
    return readOptionalString(object, key);
}

std::int64_t intOr(const Json& object, std::string_view key, std::int64_t fallback) {
    return readOptionalInt(object, key).value_or(fallback);
}

bool boolOr(const Json& object, std::string_view key, bool fallback) {
    const Json* value = given(object, key);
    // Only an absent or null member takes the fallback; a text such as "true" is an error.
    if (value == nullptr) return fallback;
    if (!value->is_boolean()) wrongType(key, "true or false");
    return value->get<bool>();
}

const Json& objectOr(const Json& object, std::string_view key) {
    static const Json empty = Json::object();
    const Json* value = given(object, key);
    if (value == nullptr) return empty;
    if (!value->is_object()) wrongType(key, "an object");
    return *value;
}

const Json& arrayOr(const Json& object, std::string_view key) {
    return readArrayOr(object, key);
}

std::vector<std::string> stringsOr(const Json& object, std::string_view key) {
    return readStrings(object, key);
}

bool isTrue(const Json& object, std::string_view key) {
    return readIs(object, key, true);
}

bool isFalse(const Json& object, std::string_view key) {
    return readIs(object, key, false);
}

const Json* element(const Json& record, std::size_t position) {
    // Positions past the end read as absent, so a shorter record still works with the optional
    // readers.
    if (!record.is_array() || position >= record.size()) return nullptr;
    return &record[position];
}

// Checks a minimum length only: extra elements are accepted, and the elements themselves may still
// be null or of the wrong type.
const Json& requireRecord(const Json& value, std::size_t positions) {
    if (!value.is_array()) {
        throw FormatError("The record must be a list of at least " + std::to_string(positions) +
                          " elements.");
    }
    if (value.size() < positions) {
        throw FormatError("The record must be a list of at least " + std::to_string(positions) +
                          " elements; it has " + std::to_string(value.size()) + ".");
    }
    return value;
}

std::string requireString(const Json& record, std::size_t position) {
    return readString(record, position);
}

std::int64_t requireInt(const Json& record, std::size_t position) {
    return readInt(record, position);
}

std::string stringOr(const Json& record, std::size_t position, std::string fallback) {
    return readOptionalString(record, position).value_or(std::move(fallback));
}

std::optional<std::string> optionalString(const Json& record, std::size_t position) {
    return readOptionalString(record, position);
}

std::int64_t intOr(const Json& record, std::size_t position, std::int64_t fallback) {
    return readOptionalInt(record, position).value_or(fallback);
}

std::optional<std::int64_t> optionalInt(const Json& record, std::size_t position) {
    return readOptionalInt(record, position);
}

const Json& arrayOr(const Json& record, std::size_t position) {
    return readArrayOr(record, position);
}

std::vector<std::string> stringsOr(const Json& record, std::size_t position) {
    return readStrings(record, position);
}

bool isTrue(const Json& record, std::size_t position) {
    return readIs(record, position, true);
}

bool isFalse(const Json& record, std::size_t position) {
    return readIs(record, position, false);
}

// Puts the place in front of the cause, and can be applied again at each outer level. "Position 3
// is missing." within "Sale" becomes "Sale: position 3 is missing."
FormatError inContext(std::string_view where, const FormatError& cause) {
    std::string inner = cause.what();
    // The inner sentence now continues ours; all of ours start with a plain capitalised word.
    if (!inner.empty() && inner[0] >= 'A' && inner[0] <= 'Z') inner[0] = char(inner[0] - 'A' + 'a');
    return FormatError(std::string(where) + ": " + inner);
}

namespace {

// Objects up to this many members find a repeated name by walking them; larger ones keep an index.
constexpr std::size_t kWalkedMembers = 16;

// Builds the value from the parser's events without recursion, as nlohmann's own builder does,
// but with every object filled through a JsonObjectFiller and the depth held to the limit.
class BoundedBuilder final : public nlohmann::json_sax<Json> {
public:
    BoundedBuilder(std::size_t maxDepth, std::size_t maxMembers)
        : _maxDepth(maxDepth), _maxMembers(maxMembers) {}

    Json root;

    bool null() override { return put(Json(nullptr)) != nullptr; }
    bool boolean(bool value) override { return put(Json(value)) != nullptr; }
    bool number_integer(number_integer_t value) override { return put(Json(value)) != nullptr; }
    bool number_unsigned(number_unsigned_t value) override { return put(Json(value)) != nullptr; }
    // The second argument is the number as written, which is not kept: 1.50 and 1.5 build the same
    // value.
    bool number_float(number_float_t value, const string_t&) override {
        return put(Json(value)) != nullptr;
    }
    bool string(string_t& value) override { return put(Json(std::move(value))) != nullptr; }
    bool binary(binary_t& value) override { return put(Json::binary(std::move(value))) != nullptr; }
    bool start_object(std::size_t) override {
        // open() must come first: it checks the depth and puts the empty object in its final
        // place, and the filler is then bound to that address. The address holds because the
        // parent receives nothing more until this object is closed.
        Json* object = open(Json::object());
        _open.push_back({object, std::nullopt});
        _open.back().filler.emplace(*object, _maxMembers);
        return true;
    }
    bool start_array(std::size_t) override {
        // Arrays need no filler, as put() appends to them directly.
        _open.push_back({open(Json::array()), std::nullopt});
        return true;
    }
    bool key(string_t& name) override {
        // Remembers where the value belongs; the parser's next event, a scalar or the start of a
        // container, fills it through put().
        _slot = &_open.back().filler->add(std::move(name));
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        // Throwing ends the parse at once and replaces the library's message with this one.
        throw FormatError("The text is not valid JSON.");
    }

private:
    // A container whose end has not been read yet. The pointer refers to the value inside the tree
    // under `root`, not to a copy.
    struct Open {
        Json* container;
        std::optional<JsonObjectFiller> filler; // objects only
    };

    // Stores a finished or still empty value where the innermost open container expects it: as the
    // root when nothing is open, at the end of an array, or in the slot that key() prepared.
    // Returns its address so that open() can go on filling it.
    Json* put(Json value) {
        if (_open.empty()) {
            root = std::move(value);
            return &root;
        }
        Json& parent = *_open.back().container;
        if (parent.is_array()) {
            auto& elements = parent.get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *_slot = std::move(value);
        return _slot;
    }

    Json* open(Json container) {
        // Checked before the container is added, so exactly `_maxDepth` levels are accepted: with
        // a limit of 2, [[]] passes and [[[]]] throws.
        if (_open.size() >= _maxDepth) throw FormatError("The JSON text is nested too deeply.");
        return put(std::move(container));
    }

    bool close() {
        _open.pop_back();
        return true;
    }

    std::size_t _maxDepth;
    std::size_t _maxMembers;
    std::vector<Open> _open;
    // Valid from key() until that member's value is stored. Adding another member may move the
    // values, so it must not be used beyond that.
    Json* _slot = nullptr;
};

} // namespace

// The index holds positions, not names: hashing and comparing look the name up in the member list,
// so no name is stored twice and the index survives the list's reallocation.
std::size_t JsonObjectFiller::NameOf::operator()(std::size_t at) const {
    return std::hash<std::string_view>{}((*members)[at].first);
}

bool JsonObjectFiller::SameName::operator()(std::size_t a, std::size_t b) const {
    return (*members)[a].first == (*members)[b].first;
}

// Works directly on the object's member list. The hash and the comparison get the same pointer, so
// the object must stay at its address while the filler is in use.
JsonObjectFiller::JsonObjectFiller(Json& object, std::size_t maxMembers)
    : _members(&object.get_ref<Json::object_t&>()), _maxMembers(maxMembers),
      _index(0, NameOf{_members}, SameName{_members}) {}

Json& JsonObjectFiller::add(std::string name) {
    Members& members = *_members;
    // Tested before the name is looked at, so a full object refuses any further member, repeated
    // or not.
    if (members.size() >= _maxMembers) {
        throw FormatError("A JSON object has more than " + std::to_string(_maxMembers) +
                          " members.");
    }
    if (members.size() < kWalkedMembers) {
        for (const auto& held : members) {
            if (held.first == name) throw FormatError("A JSON object names a member twice.");
        }
        members.emplace_back(std::move(name), Json());
        // On reaching the 16th member, all names so far enter the index at once; from the 17th on,
        // the index alone detects repeats.
        if (members.size() == kWalkedMembers) {
            for (std::size_t at = 0; at < members.size(); ++at)
                _index.insert(at);
        }
    } else {
        // The member has to be in the list before it is indexed, because the hash reads its name
        // by position. If the name is already known, insert() adds nothing and removing the last
        // member restores the earlier state.
        members.emplace_back(std::move(name), Json());
        if (!_index.insert(members.size() - 1).second) {
            members.pop_back();
            throw FormatError("A JSON object names a member twice.");
        }
    }
    // The reference is good only until the next add(), which may reallocate the list.
    return members.back().second;
}

Json parseJson(std::string_view text, std::size_t maxDepth, std::size_t maxMembers) {
    BoundedBuilder builder(maxDepth, maxMembers);
    try {
        // The parser also insists that the text ends after one value, so "1 2" is refused, as is
        // an empty text.
        if (!Json::sax_parse(text, &builder)) throw FormatError("The text is not valid JSON.");
    } catch (const Json::exception&) {
        throw FormatError("The text is not valid JSON.");
    }
    return std::move(builder.root);
}

std::size_t jsonDepth(const Json& value) {
    std::size_t deepest = 0;
    // An explicit stack replaces recursion, so a very deep value cannot exhaust the call stack. A
    // scalar has depth 0, [] has 1 and [[1]] has 2.
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        // Copied, not referenced, because pop_back() removes the entry and the pushes below may
        // reallocate the stack.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *node)
            pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

// The pointer refers to the text inside `object`, which must outlive its use. Null covers an
// absent member, a null and any other type alike.
const std::string* textIf(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

std::string lenientString(const Json& object, std::string_view key, std::string fallback) {
    const std::string* text = textIf(object, key);
    return text ? *text : std::move(fallback);
}

std::int64_t lenientInt(const Json& object, std::string_view key, std::int64_t fallback) {
    const Json* value = member(object, key);
    // A number with a fraction, or one outside the signed 64-bit range, takes the fallback without
    // an error.
    return value && isInt64(*value) ? value->get<std::int64_t>() : fallback;
}

const Json& lenientArray(const Json& object, std::string_view key) {
    static const Json empty = Json::array();
    const Json* value = member(object, key);
    return value && value->is_array() ? *value : empty;
}

// Accepts identifiers written either way and returns one form: 42 and "42" both give "42". A text
// is passed on unchanged, even when empty.
std::string requireIdText(const Json& record, std::size_t position) {
    const Json& value = present(record, position);
    if (value.is_string()) return value.get<std::string>();
    if (!isInt64(value)) wrongType(position, "a text or a whole number");
    return std::to_string(value.get<std::int64_t>());
}

} // namespace movani
