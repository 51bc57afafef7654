/*
 * Turns an exception into words for staff and logs a warning on the way, except for a UserError
 * whose detail is empty.
 */
#include "ui/staff_sentence.h"

#include "core/errors.h"
#include "core/log.h"

namespace movani {

std::string staffSentence(const std::exception& failure) {
    if (const auto* sentence = dynamic_cast<const UserError*>(&failure)) {
        if (!sentence->detail().empty())
            qCWarning(logUi, "%s (%s)", sentence->what(), sentence->detail().c_str());
        return sentence->what();
    }
    qCWarning(logUi, "A screen met a technical failure: %s", failure.what());
    return kSomethingWentWrong;
}

} // namespace movani
