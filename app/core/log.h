// One logging category per layer that logs, all under "movani.". Only warnings and worse are on
// unless QT_LOGGING_RULES asks for more, and they go to standard error: the program keeps no log
// file of its own. Each caught technical failure is logged once, where it is caught, with its detail.
#pragma once

#include <QLoggingCategory>

namespace movani {

Q_DECLARE_LOGGING_CATEGORY(logState)
Q_DECLARE_LOGGING_CATEGORY(logSync)
Q_DECLARE_LOGGING_CATEGORY(logPeer)
Q_DECLARE_LOGGING_CATEGORY(logUpdate)
Q_DECLARE_LOGGING_CATEGORY(logUi)

} // namespace movani
