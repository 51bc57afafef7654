// The set-up, retired, lock and settings screens' texts and rules, without widgets.
#include <gtest/gtest.h>

#include "api/api_errors.h"
#include "core/errors.h"
#include "state/pack_manager.h"
#include "support/pack_fixture.h"
#include "ui/lock/lock_texts.h"
#include "ui/settings/settings_texts.h"
#include "ui/setup/setup_texts.h"

namespace movani {
namespace {

// Goes through fromEnrollment() with a server-style answer, so the text tests read an identity
// built by the real parsing: station C1, branch LEK, business mama-nkechi.
Identity counter() {
    const Json answer = Json::parse(R"({
      "token": "t", "device_id": "dev-9",
      "station": {"id": "st-1", "code": "C1", "name": "Front counter", "branch_code": "LEK"},
      "authority": {"public_key": "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=", "key_id": "k-1",
                    "ca_cert_pem": "CA"}})");
    return Identity::fromEnrollment(answer, "http://127.0.0.1:8000", "mama-nkechi",
                                    "2026-01-10T09:00:00Z");
}

// Sets only the id and the name, so person("t") is called "Person t".
StaffMember person(const std::string& id) {
    StaffMember staff;
    staff.userId = id;
    staff.name = "Person " + id;
    return staff;
}

// Cuts the staff down to their ids, so that an order can be compared as a plain list.
std::vector<std::string> ids(const std::vector<StaffMember>& staff) {
    std::vector<std::string> out;
    for (const StaffMember& s : staff)
        out.push_back(s.userId);
    return out;
}

// Typed text is trimmed before it is judged: "  b-typed \t" becomes b-typed and beats the selected
// b-list, while "   " counts as nothing typed and leaves b-list. A selection that is an empty
// string counts as no selection, so the last case is refused.
TEST(SetupTextsTest, TypedBranchWinsThenSelectionThenRefusal) {
    struct Case {
        std::string typed;
        std::optional<std::string> selected;
        std::optional<std::string> expected; // none: refused
    };
    const Case cases[] = {
        {"  b-typed \t", "b-list", "b-typed"}, {"", "b-list", "b-list"},
        {"   ", "b-list", "b-list"},           {"", std::nullopt, std::nullopt},
        {" ", std::string(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        if (!c.expected) {
            try {
                (void)enrolmentBranchId(c.typed, c.selected);
                // Reached only when the call returns instead of throwing. An exception of another
                // type is not caught here and fails the test by itself.
                ADD_FAILURE() << "no refusal";
            } catch (const UserError& error) {
                EXPECT_STREQ(error.what(), "Pick the branch this counter is at.");
            }
            continue;
        }
        EXPECT_EQ(enrolmentBranchId(c.typed, c.selected), *c.expected);
    }
}

// With two branches nothing is picked for the manager, and enrolmentBranchId() then refuses until
// one is typed or selected.
TEST(SetupTextsTest, OnlyALoneBranchIsPreselected) {
    EXPECT_EQ(preselectedBranch({}), std::nullopt);
    EXPECT_EQ(preselectedBranch({{"b-1", "Lekki"}}), "b-1");
    EXPECT_EQ(preselectedBranch({{"b-1", "Lekki"}, {"b-2", "Ikeja"}}), std::nullopt);
}

TEST(SetupTextsTest, ClosingCardAndButtons) {
    Identity identity = counter();
    EXPECT_EQ(counterAtBranch(identity), "Front counter at branch LEK");
    // The number is made of the branch code and the station code, LEK and C1; the counter's name
    // plays no part in it.
    EXPECT_EQ(receiptNumbering(identity), "Every receipt from this counter is numbered "
                                          "LEK-C1-date-number, so counters never clash, even "
                                          "offline.");
    EXPECT_EQ(signInButtonText(true), "Signing in...");
    EXPECT_EQ(signInButtonText(false), "Sign in as manager");
    EXPECT_EQ(registerButtonText(true), "Registering...");
    EXPECT_EQ(setupSubtitle(true), "This counter is ready.");
}

// A count of zero gives an empty line, and one has its own singular wording in both the noun and
// the verb.
TEST(RetiredTextsTest, UnsentLineAndQuestion) {
    EXPECT_EQ(unsentLine(0), "");
    EXPECT_EQ(unsentLine(1), "1 sale or record has not reached the server yet. They stay on this "
                             "device and are sent once it is registered again.");
    EXPECT_EQ(unsentLine(3), "3 sales and records have not reached the server yet. They stay on "
                             "this device and are sent once it is registered again.");
    EXPECT_EQ(registerAgainText(0, false),
              "A manager signs in on the next screen to register this device as a counter.");
    // A count above zero adds the sentence about kept records, and the advice to unpair the old
    // code comes after it.
    EXPECT_EQ(registerAgainText(3, true),
              "A manager signs in on the next screen to register this device as a counter. The 3 "
              "records not yet sent are kept. Afterwards, unpair the old counter code in the back "
              "office.");
    // The fixed headline is only the fallback; a given reason is shown word for word.
    EXPECT_EQ(retiredHeadline(std::nullopt), "This counter is no longer registered.");
    EXPECT_EQ(retiredHeadline("Retired."), "Retired.");
}

// Recent ids come first in their own order, then everybody else in pack order. For {"gone", "d",
// "gone"} the unknown id is skipped both times, d leads, and a, b, c follow. A repeated recent id
// such as {"b", "b"} counts once.
TEST(LockTextsTest, RecentStaffFirstEveryoneOnceGoneSkipped) {
    std::vector<StaffMember> staff = {person("a"), person("b"), person("c"), person("d")};
    struct Case {
        std::vector<std::string> recent;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{}, {"a", "b", "c", "d"}},
        {{"c", "a"}, {"c", "a", "b", "d"}},
        {{"gone", "d", "gone"}, {"d", "a", "b", "c"}},
        {{"b", "b"}, {"b", "a", "c", "d"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(tileOrder(staff, c.recent)), c.expected);
    // A pack that lists a person twice still shows one tile.
    staff.push_back(person("a"));
    // The list is now a, b, c, d, a; the first a keeps its place and the second is dropped.
    EXPECT_EQ(ids(tileOrder(staff, {})), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// Lagos is one hour ahead of UTC, so 17:30Z reads 18:30. Without a lease there is no line at all.
TEST(LockTextsTest, LeaseLineInThePacksZone) {
    Instant until = *parseIso("2026-01-12T17:30:00Z");
    EXPECT_EQ(leaseLine(until, "Africa/Lagos"), "PIN sign-in works offline until 12 Jan 18:30.");
    EXPECT_EQ(leaseLine(std::nullopt, "Africa/Lagos"), "");
}

TEST(LockTextsTest, PinEntryLimitsAndBusy) {
    PinEntry pad;
    for (char c : std::string("1234567"))
        pad.type(c);
    // The seventh digit is dropped, not shifted in, so the first six stay as typed.
    EXPECT_EQ(pad.digits(), "123456");
    EXPECT_EQ(pad.announcement(), "PIN, 6 digits entered");
    EXPECT_FALSE(pad.type('x'));
    EXPECT_TRUE(pad.erase());
    EXPECT_EQ(pad.digits(), "12345");

    PinEntry three;
    for (char c : std::string("123"))
        three.type(c);
    // Three digits are too few: submit() hands out nothing and keeps them, so the person can go on
    // typing. With the fourth digit it returns 1234 and empties the pad, which leaves erase()
    // nothing to do.
    EXPECT_EQ(three.submit(), std::nullopt);
    EXPECT_EQ(three.digits(), "123");
    three.type('4');
    EXPECT_EQ(three.submit(), "1234");
    EXPECT_EQ(three.digits(), "");
    EXPECT_FALSE(three.erase());

    PinEntry busy;
    for (char c : std::string("2580"))
        busy.type(c);
    // While a PIN is being checked the pad refuses typing, erasing and a second submit, and its
    // digits stay as they were.
    busy.setBusy(true);
    EXPECT_FALSE(busy.type('1'));
    EXPECT_FALSE(busy.erase());
    EXPECT_EQ(busy.submit(), std::nullopt);
    EXPECT_EQ(busy.digits(), "2580");
}

// The first two pairs match, so only the rule for a single PIN can refuse them; 12a4 has a valid
// length and fails on its letter. 2580 is acceptable alone, so there only the differing repeat is
// at fault.
TEST(LockTextsTest, NewPinRulesThenMismatch) {
    EXPECT_EQ(newPinProblem("1234", "1234"), "Pick a PIN that is not a run of digits like 1234.");
    EXPECT_EQ(newPinProblem("12a4", "12a4"), "A PIN is 4 to 6 digits.");
    EXPECT_EQ(newPinProblem("2580", "2581"), "The two PINs are not the same.");
    EXPECT_EQ(newPinProblem("2580", "2580"), std::nullopt);
}

TEST(LockTextsTest, FirstSignInFailures) {
    // The auto parameter keeps each error's own type; a common base taken by value would slice it,
    // and firstSignInFailure() could no longer tell the errors apart.
    auto failureOf = [](auto error) { return firstSignInFailure(std::make_exception_ptr(error)); };
    FirstSignInFailure offline = failureOf(OfflineError("refused"));
    EXPECT_EQ(offline.message,
              "Your first sign-in on a counter needs the internet. Connect, then try again.");
    EXPECT_FALSE(offline.otpRequired);

    FirstSignInFailure otp = failureOf(
        ApiError(400, "Enter the code from your authenticator app.", {{"otp_required", true}}));
    EXPECT_EQ(otp.message, "Enter the code from your authenticator app.");
    EXPECT_TRUE(otp.otpRequired);
    // Only a true flag counts.
    EXPECT_FALSE(failureOf(ApiError(400, "No.", {{"otp_required", "true"}})).otpRequired);
    // An error body need not be an object: looking for the flag in an array must give false, not
    // throw.
    EXPECT_FALSE(failureOf(ApiError(400, "No.", Json::array({1}))).otpRequired);
    EXPECT_EQ(failureOf(PackRejected(kPackSignatureRejected)).message, kPackSignatureRejected);
}

TEST(SettingsTextsTest, Rows) {
    Identity identity = counter();
    RosterPack pack(test::packBody());
    EXPECT_EQ(counterRow(identity), "C1, Front counter, branch LEK");
    // The pack's business name is preferred; without a pack the row falls back to the business
    // word stored at enrolment.
    EXPECT_EQ(businessRow(&pack, identity), "Mama Nkechi Kitchens");
    EXPECT_EQ(businessRow(nullptr, identity), "mama-nkechi");
    EXPECT_EQ(packRow(pack), "Version 42, 3 people, 5 items");
    EXPECT_EQ(updatesSubtitle(true), "Updates wait until the shift is closed.");
    EXPECT_EQ(updatesSubtitle(false), "");
    // With nothing unsent the second sentence is left out instead of reporting zero records.
    EXPECT_EQ(removeCounterText(0), "Retire it in the back office as well.");
    EXPECT_EQ(removeCounterText(2),
              "Retire it in the back office as well. 2 records have not reached the server yet.");
    EXPECT_EQ(removeCounterText(1),
              "Retire it in the back office as well. 1 record has not reached the server yet.");
    // Both version and platform are spelled out, so a new version number has to be changed here
    // too, and the check holds only on Linux.
    EXPECT_EQ(appVersionText(), "1.0.0 (linux)");
    EXPECT_EQ(unlockedNotice(person("t")), "Person t can sign in again.");
}

} // namespace
} // namespace movani
