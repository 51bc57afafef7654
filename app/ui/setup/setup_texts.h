// What the set-up and retired screens say and decide, apart from their widgets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "api/station_api.h"
#include "state/identity.h"

namespace movani {

// The development back office on this machine, until a manager types the real address.
inline constexpr const char* kDevelopmentServer = "http://127.0.0.1:8000";
inline constexpr const char* kDefaultCounterName = "Front counter";
inline constexpr const char* kPickBranch = "Pick the branch this counter is at.";

QString setupSubtitle(bool enrolled);
QString signInButtonText(bool busy);
QString registerButtonText(bool busy);

// The branch a single-entry list stands for; none for any other list.
std::optional<std::string> preselectedBranch(const std::vector<BranchChoice>& branches);
// The typed id (trimmed) when there is one, else the selected one; a UserError (kPickBranch)
// when neither gives an id.
std::string enrolmentBranchId(const std::string& typed, const std::optional<std::string>& selected);

// The closing card's lines.
QString counterAtBranch(const Identity& identity);
QString receiptNumbering(const Identity& identity);

// The retired screen's headline, unsent line ("" for none) and "Register again" question.
QString retiredHeadline(const std::optional<std::string>& notice);
QString unsentLine(std::int64_t unsent);
QString registerAgainText(std::int64_t unsent, bool keyLost);

} // namespace movani
