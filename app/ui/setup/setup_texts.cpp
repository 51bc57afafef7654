/*
 * Holds the wording of the set-up and retired screens and the two rules for choosing a branch. It
 * touches no widgets: the screens pass in their state and show what comes back.
 */
#include "ui/setup/setup_texts.h"

#include "core/errors.h"
#include "core/text.h"

namespace movani {

QString setupSubtitle(bool enrolled) {
    return enrolled ? "This counter is ready."
                    : "Register this device as a counter. A manager does this once, with an "
                      "internet connection.";
}

QString signInButtonText(bool busy) {
    return busy ? "Signing in..." : "Sign in as manager";
}

QString registerButtonText(bool busy) {
    return busy ? "Registering..." : "Register this counter";
}

// Only a single branch is chosen in advance; with none or several the result is empty and the
// manager has to decide.
std::optional<std::string> preselectedBranch(const std::vector<BranchChoice>& branches) {
    if (branches.size() == 1) return branches.front().id;
    return std::nullopt;
}

// A pasted id beats the list: typed " b7 " with "b2" selected gives "b7", while typed blanks give
// "b2". With neither it throws, so an empty id is never returned.
std::string enrolmentBranchId(const std::string& typed,
                              const std::optional<std::string>& selected) {
    std::string id(trimmed(typed));
    if (!id.empty()) return id;
    if (selected && !selected->empty()) return *selected;
    throw UserError(kPickBranch);
}

QString counterAtBranch(const Identity& identity) {
    return QString::fromStdString(identity.stationName() + " at branch " + identity.branchCode());
}

// Branch LEK and counter C1 give "LEK-C1-date-number"; the last two words are literal text
// standing for the parts that vary.
QString receiptNumbering(const Identity& identity) {
    return QString::fromStdString("Every receipt from this counter is numbered " +
                                  identity.branchCode() + "-" + identity.stationCode() +
                                  "-date-number, so counters never clash, even offline.");
}

QString retiredHeadline(const std::optional<std::string>& notice) {
    return notice ? QString::fromStdString(*notice) : "This counter is no longer registered.";
}

// Zero or less gives an empty text, and the retired screen hides the line in that case.
QString unsentLine(std::int64_t unsent) {
    if (unsent <= 0) return {};
    QString start = unsent == 1 ? QString("1 sale or record has")
                                : QString("%1 sales and records have").arg(unsent);
    return start + " not reached the server yet. They stay on this device and are sent once it "
                   "is registered again.";
}

// The sentences are added independently: 4 unsent with a lost key gives all three, 0 unsent with a
// readable key just the first.
QString registerAgainText(std::int64_t unsent, bool keyLost) {
    QString text = "A manager signs in on the next screen to register this device as a counter.";
    if (unsent > 0) text += QString(" The %1 records not yet sent are kept.").arg(unsent);
    if (keyLost) text += " Afterwards, unpair the old counter code in the back office.";
    return text;
}

} // namespace movani
