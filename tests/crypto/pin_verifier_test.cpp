#include "crypto/pin_verifier.h"

#include <fstream>
#include <sstream>

#include <QTimer>
#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "support/run_task.h"

namespace movani {
namespace {

struct Fixture {
    std::string pin;
    Json verifier;
};

// Verifiers made with Debian's argon2 tool; see the first line of the file for the command.
std::vector<Fixture> fixtures() {
    std::ifstream file(std::string(MOVANI_FIXTURES) + "/pin/argon2id_fixtures.txt");
    std::vector<Fixture> out;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string pin, salt, hashHex;
        int t = 0, m = 0, p = 0, len = 0;
        fields >> pin >> salt >> t >> m >> p >> len >> hashHex;
        Bytes hash;
        for (std::size_t i = 0; i < hashHex.size(); i += 2) {
            hash.push_back(static_cast<std::uint8_t>(std::stoi(hashHex.substr(i, 2), nullptr, 16)));
        }
        out.push_back({pin, Json{{"alg", "argon2id"},
                                 {"v", 19},
                                 {"m", m},
                                 {"t", t},
                                 {"p", p},
                                 {"len", len},
                                 {"salt", base64Encode(bytesOf(salt))},
                                 {"hash", base64Encode(hash)}}});
    }
    return out;
}

TEST(CheckPin, FixturesFromTheArgon2ToolMatchOnlyTheirPin) {
    auto all = fixtures();
    ASSERT_EQ(all.size(), 4u);
    for (const auto& f : all) {
        EXPECT_TRUE(checkPinNow(f.pin, f.verifier)) << f.verifier.dump();
        std::string wrong = f.pin;
        wrong[0] = wrong[0] == '9' ? '8' : static_cast<char>(wrong[0] + 1);
        EXPECT_FALSE(checkPinNow(wrong, f.verifier)) << f.verifier.dump();
    }
}

TEST(CheckPin, EveryProblemIsAMismatch) {
    const Fixture good = fixtures().front();
    struct Case {
        const char* what;
        std::string pin;
        std::function<void(Json&)> spoil;
    };
    const Case cases[] = {
        {"version 16", good.pin, [](Json& v) { v["v"] = 16; }},
        {"argon2i", good.pin, [](Json& v) { v["alg"] = "argon2i"; }},
        {"hash longer than len", good.pin, [](Json& v) { v["len"] = 16; }},
        {"m missing", good.pin, [](Json& v) { v.erase("m"); }},
        {"t a text", good.pin, [](Json& v) { v["t"] = "1"; }},
        {"p a float", good.pin, [](Json& v) { v["p"] = 1.0; }},
        {"p zero", good.pin, [](Json& v) { v["p"] = 0; }},
        {"salt not Base64", good.pin, [](Json& v) { v["salt"] = "not base64!"; }},
        {"hash missing", good.pin, [](Json& v) { v.erase("hash"); }},
        {"not an object", good.pin, [](Json& v) { v = Json::array(); }},
        {"PIN too short", "123", [](Json&) {}},
        {"PIN with a letter", "12a4", [](Json&) {}},
        {"PIN with Arabic-Indic digits", "\u0661\u0662\u0663\u0664", [](Json&) {}},
    };
    for (const auto& c : cases) {
        Json verifier = good.verifier;
        c.spoil(verifier);
        EXPECT_FALSE(checkPinNow(c.pin, verifier)) << c.what;
    }
}

TEST(CheckPin, TheEventLoopKeepsTurningWhileAPinIsChecked) {
    const Fixture slow = fixtures().back(); // m = 19456 KiB, t = 2, p = 1
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    EXPECT_TRUE(test::runTask(checkPin(slow.pin, slow.verifier)));
    EXPECT_GT(ticks, 2);
}

TEST(PinProblem, RulesInOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {"123", "A PIN is 4 to 6 digits."},
        {"1234567", "A PIN is 4 to 6 digits."},
        {"12 34", "A PIN is 4 to 6 digits."},
        {"0000", "Pick a PIN that is not one digit repeated."},
        {"999999", "Pick a PIN that is not one digit repeated."},
        {"1234", "Pick a PIN that is not a run of digits like 1234."},
        {"4321", "Pick a PIN that is not a run of digits like 1234."},
        {"345678", "Pick a PIN that is not a run of digits like 1234."},
        {"87654", "Pick a PIN that is not a run of digits like 1234."},
        {"1235", nullptr},
        {"2468", nullptr},
        {"1122", nullptr},
        {"8901", nullptr},
        {"1357", nullptr},
    };
    for (const auto& [pin, message] : cases) {
        auto problem = pinProblem(pin);
        EXPECT_EQ(problem, message ? std::optional<std::string>(message) : std::nullopt) << pin;
    }
}

TEST(SameBytes, LengthAndContent) {
    EXPECT_TRUE(sameBytes(Bytes{}, Bytes{}));
    EXPECT_TRUE(sameBytes(Bytes{1, 2, 3}, Bytes{1, 2, 3}));
    EXPECT_FALSE(sameBytes(Bytes{1, 2, 3}, Bytes{1, 2}));
    EXPECT_FALSE(sameBytes(Bytes{1, 2, 3}, Bytes{1, 2, 4}));
    EXPECT_FALSE(sameBytes(Bytes{0, 2, 3}, Bytes{1, 2, 3}));
}

} // namespace
} // namespace movani
