// A printer trouble counter staff can fix, as one sentence to show unchanged (the print service
// puts the printer's name in front of it).
#pragma once

#include "core/errors.h"

namespace movani {

class PrintFailed : public UserError {
public:
    using UserError::UserError;
};

} // namespace movani
