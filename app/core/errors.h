// The two kinds of failure: a sentence a person can act on, and everything else.
#pragma once

#include <stdexcept>
#include <string>

namespace movani {

// A failure counter staff read as it stands: one complete English sentence saying what happened
// and what to do. Screens show `what()`; `detail()` keeps the technical text behind it (a library's
// own message), for diagnosis only, never shown.
class UserError : public std::runtime_error {
public:
    explicit UserError(const std::string& sentence, std::string detail = {})
        : std::runtime_error(sentence), _detail(std::move(detail)) {}

    const std::string& detail() const noexcept { return _detail; }

private:
    std::string _detail;
};

} // namespace movani
