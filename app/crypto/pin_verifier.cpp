/*
 * Decides whether a typed PIN matches an Argon2id verifier, and whether a new PIN is too easy to
 * guess. checkPin hands copies of its arguments to checkPinNow on a pool thread; that one vets the
 * verifier field by field, recomputes the hash with the verifier's own settings and salt, and
 * compares. The check and pinProblem share one shape rule, and no state is kept between calls.
 */
#include "crypto/pin_verifier.h"

#include <set>

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <argon2.h>

#include "crypto/base64.h"

namespace movani {
namespace {

// Gives nothing, instead of letting the cast cut the value down, for a missing member, a negative
// number or one above 4294967295.
std::optional<std::uint32_t> parameter(const Json& verifier, std::string_view key) {
    const Json* value = member(verifier, key);
    if (value == nullptr || !isInt64(*value)) return std::nullopt;
    auto number = value->get<std::int64_t>();
    if (number < 0 || number > 0xFFFFFFFFLL) return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

} // namespace

bool pinShaped(std::string_view pin) {
    if (pin.size() < 4 || pin.size() > 6) return false;
    for (char c : pin) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size()) return false;
    // Differing bits pile up here and are never cleared: 0x0f against 0x0e leaves 0x01, whatever
    // follows.
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

bool checkPinNow(const std::string& pin, const Json& verifier) {
    try {
        if (!verifier.is_object()) return false;
        const Json* alg = member(verifier, "alg");
        const Json* version = member(verifier, "v");
        if (alg == nullptr || *alg != "argon2id") return false;
        // 19 is 0x13, the value of ARGON2_VERSION_13 passed to argon2_hash below.
        if (version == nullptr || !isInt64(*version) || version->get<std::int64_t>() != 19) {
            return false;
        }
        if (!pinShaped(pin)) return false;
        auto p = parameter(verifier, "p");
        auto m = parameter(verifier, "m");
        auto t = parameter(verifier, "t");
        auto len = parameter(verifier, "len");
        if (!p || !m || !t || !len) return false;
        const Json* salt = member(verifier, "salt");
        const Json* hash = member(verifier, "hash");
        if (salt == nullptr || !salt->is_string() || hash == nullptr || !hash->is_string()) {
            return false;
        }
        auto saltBytes = base64Decode(salt->get<std::string>());
        auto expected = base64Decode(hash->get<std::string>());
        if (!saltBytes || !expected) return false;
        Bytes computed(*len);
        int rc =
            argon2_hash(*t, *m, *p, pin.data(), pin.size(), saltBytes->data(), saltBytes->size(),
                        computed.data(), computed.size(), nullptr, 0, Argon2_id, ARGON2_VERSION_13);
        // Argon2 refuses an output shorter than 4 bytes, so a `len` of 0 with an empty hash ends
        // here and cannot match.
        if (rc != ARGON2_OK) return false;
        return sameBytes(computed, *expected);
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> checkPin(std::string pin, Json verifier) {
    auto check = [pin = std::move(pin), verifier = std::move(verifier)] {
        return checkPinNow(pin, verifier);
    };
    QFuture<bool> future = QtConcurrent::run(std::move(check));
    co_return co_await std::move(future);
}

std::optional<std::string> pinProblem(std::string_view pin) {
    if (!pinShaped(pin)) return "A PIN is 4 to 6 digits.";
    if (std::set<char>(pin.begin(), pin.end()).size() == 1) {
        return "Pick a PIN that is not one digit repeated.";
    }
    // The shape check guarantees pin[1], and a step of 0 was caught as a repeated digit. 4321
    // keeps step -1 and is refused; 1235 breaks at 3 to 5, and 8901 at 9 to 0, so both pass.
    const int step = pin[1] - pin[0];
    bool run = step == 1 || step == -1;
    for (std::size_t i = 2; run && i < pin.size(); ++i)
        run = pin[i] - pin[i - 1] == step;
    if (run) return "Pick a PIN that is not a run of digits like 1234.";
    return std::nullopt;
}

} // namespace movani
