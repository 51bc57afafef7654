// What a screen shows of a failure: a UserError's own sentence, anything else one general
// sentence. The technical text behind either goes to the log, never to staff.
#pragma once

#include <exception>
#include <string>

namespace movani {

inline constexpr const char* kSomethingWentWrong =
    "Something went wrong. Try again, and ask for support if it happens again.";

std::string staffSentence(const std::exception& failure);

} // namespace movani
