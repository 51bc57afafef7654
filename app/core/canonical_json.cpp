#include "core/canonical_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "core/text.h"

namespace movani {
namespace {

using Member = Json::object_t::value_type;

// UTF-8 byte order is code-point order; UTF-16 order differs only in putting U+10000 and above
// (surrogates D800..DFFF) before U+E000..U+FFFF. In valid UTF-8 two keys first differ at bytes in
// the same position of a code point, and only lead bytes EE/EF (U+E000..U+FFFF) and F0..F4 (U+10000
// and above) need swapping. Ranking every byte through one bijection keeps this a total order even
// for invalid text, which is rejected when the key is written.
constexpr unsigned utf16Rank(unsigned char byte) {
    if (byte == 0xEE || byte == 0xEF) return byte + 0x10u; // after every four-byte lead
    if (byte >= 0xF0) return byte - 0x02u;
    return byte;
}

bool utf16Less(std::string_view a, std::string_view b) {
    auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (ib == b.end()) return false; // equal, or b is a prefix of a
    if (ia == a.end()) return true;  // a is a prefix of b
    return utf16Rank(static_cast<unsigned char>(*ia)) < utf16Rank(static_cast<unsigned char>(*ib));
}

// One pass over the value into one growable buffer (std::string or std::vector<std::uint8_t>).
template <class Buffer> class Writer {
public:
    explicit Writer(Buffer& out) : out_(out) {}

    void write(const Json& value) {
        switch (value.type()) {
        case Json::value_t::null:
            append("null");
            return;
        case Json::value_t::boolean:
            append(value.get_ref<const Json::boolean_t&>() ? "true" : "false");
            return;
        case Json::value_t::number_integer:
            writeInteger(value.get_ref<const Json::number_integer_t&>());
            return;
        case Json::value_t::number_unsigned: {
            const auto n = value.get_ref<const Json::number_unsigned_t&>();
            // Above the signed 64-bit range the wire number decodes as floating-point.
            if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                writeInteger(static_cast<std::int64_t>(n));
            } else {
                writeFloat(static_cast<double>(n));
            }
            return;
        }
        case Json::value_t::number_float:
            writeFloat(value.get_ref<const Json::number_float_t&>());
            return;
        case Json::value_t::string:
            writeString(value.get_ref<const Json::string_t&>());
            return;
        case Json::value_t::array:
            writeArray(value.get_ref<const Json::array_t&>());
            return;
        case Json::value_t::object:
            writeObject(value.get_ref<const Json::object_t&>());
            return;
        case Json::value_t::binary:
        case Json::value_t::discarded:
            throw std::invalid_argument(std::string("Cannot sign a ") + value.type_name());
        }
        throw std::invalid_argument("Cannot sign a value of unknown type.");
    }

private:
    void put(char c) { out_.push_back(static_cast<typename Buffer::value_type>(c)); }

    void append(const char* first, std::size_t count) {
        const auto* p = reinterpret_cast<const typename Buffer::value_type*>(first);
        out_.insert(out_.end(), p, p + count);
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    void zeros(std::size_t count) {
        out_.insert(out_.end(), count, static_cast<typename Buffer::value_type>('0'));
    }

    void writeInteger(std::int64_t n) {
        std::array<char, 24> digits{};
        auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), n);
        (void)ec; // 24 characters hold every 64-bit integer
        append(digits.data(), static_cast<std::size_t>(end - digits.data()));
    }

    void writeFloat(double x) {
        if (!std::isfinite(x))
            throw std::invalid_argument("Cannot sign a number that is not finite.");

        // Whole numbers below 10^16 (negative zero included) are exact in an int64.
        if (std::fabs(x) < 1e16) {
            const auto whole = static_cast<std::int64_t>(x);
            if (static_cast<double>(whole) == x) {
                writeInteger(whole);
                append(".0", 2);
                return;
            }
        }

        // Shortest round-trip digits as d[.ddd]e±n, then laid out as ECMAScript's Number::toString.
        std::array<char, 32> text{};
        auto [end, ec] =
            std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::scientific);
        (void)ec; // the longest shortest form is 24 characters
        const char* p = text.data();
        if (*p == '-') {
            put('-');
            ++p;
        }
        std::array<char, 17> digits{}; // a double never needs more than 17 significant digits
        int k = 0;
        for (; *p != 'e'; ++p) {
            if (*p != '.') digits[static_cast<std::size_t>(k++)] = *p;
        }
        ++p; // 'e'
        const bool negativeExponent = *p == '-';
        ++p; // to_chars always writes the exponent's sign
        int exponent = 0;
        std::from_chars(p, end, exponent);
        if (negativeExponent) exponent = -exponent;

        const int n = exponent + 1; // digits d1..dk stand for 0.d1..dk × 10^n
        const char* d = digits.data();
        const auto count = [](int c) { return static_cast<std::size_t>(c); };
        if (k <= n && n <= 21) {
            append(d, count(k));
            zeros(count(n - k));
            append(".0", 2);
        } else if (0 < n && n <= 21) {
            append(d, count(n));
            put('.');
            append(d + n, count(k - n));
        } else if (-6 < n && n <= 0) {
            append("0.", 2);
            zeros(count(-n));
            append(d, count(k));
        } else {
            put(d[0]);
            if (k > 1) {
                put('.');
                append(d + 1, count(k - 1));
            }
            put('e');
            put(n - 1 >= 0 ? '+' : '-');
            writeInteger(n - 1 >= 0 ? n - 1 : 1 - n);
        }
    }

    void writeString(std::string_view text) {
        put('"');
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t size = text.size();
        std::size_t run = 0; // start of the bytes not yet copied
        for (std::size_t i = 0; i < size;) {
            const unsigned char c = p[i];
            if (c >= 0x80) {
                const std::size_t length = utf8SequenceLength(p + i, size - i);
                if (length == 0) {
                    throw std::invalid_argument("Cannot sign a text that is not valid UTF-8.");
                }
                i += length;
                continue;
            }
            if (c >= 0x20 && c != '"' && c != '\\') {
                ++i;
                continue;
            }
            append(text.data() + run, i - run);
            writeEscape(c);
            run = ++i;
        }
        append(text.data() + run, size - run);
        put('"');
    }

    void writeEscape(unsigned char c) {
        switch (c) {
        case '\b':
            append("\\b", 2);
            return;
        case '\t':
            append("\\t", 2);
            return;
        case '\n':
            append("\\n", 2);
            return;
        case '\f':
            append("\\f", 2);
            return;
        case '\r':
            append("\\r", 2);
            return;
        case '"':
            append("\\\"", 2);
            return;
        case '\\':
            append("\\\\", 2);
            return;
        default: {
            constexpr std::string_view hex = "0123456789abcdef";
            const std::array<char, 6> escape = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            append(escape.data(), escape.size());
        }
        }
    }

    // Nesting is bounded like every JSON read from outside, so a deep value built in memory
    // cannot exhaust the stack of this recursive writer.
    void enter() {
        if (++depth_ > kMaxJsonDepth) {
            throw std::invalid_argument("Cannot sign a value nested deeper than " +
                                        std::to_string(kMaxJsonDepth) + " levels.");
        }
    }

    void writeArray(const Json::array_t& array) {
        enter();
        put('[');
        bool first = true;
        for (const Json& element : array) {
            if (!first) put(',');
            first = false;
            write(element);
        }
        put(']');
        --depth_;
    }

    void writeObject(const Json::object_t& object) {
        enter();
        // The members' order is sorted in a shared stack of pointers: each object uses the slots
        // above `base` and gives them back when done, so nesting costs no allocation per object.
        const std::size_t base = order_.size();
        for (const Member& member : object)
            order_.push_back(&member);
        std::sort(order_.begin() + static_cast<std::ptrdiff_t>(base), order_.end(),
                  [](const Member* a, const Member* b) { return utf16Less(a->first, b->first); });

        put('{');
        for (std::size_t i = base; i < base + object.size(); ++i) {
            if (i != base) put(',');
            const Member* member = order_[i]; // by index: nested objects may reallocate order_
            writeString(member->first);
            put(':');
            write(member->second);
        }
        put('}');
        order_.resize(base);
        --depth_;
    }

    Buffer& out_;
    std::size_t depth_ = 0;
    std::vector<const Member*> order_;
};

} // namespace

std::string canonicalString(const Json& value) {
    std::string out;
    Writer<std::string>(out).write(value);
    return out;
}

std::vector<std::uint8_t> canonicalBytes(const Json& value) {
    std::vector<std::uint8_t> out;
    Writer<std::vector<std::uint8_t>>(out).write(value);
    return out;
}

} // namespace movani
