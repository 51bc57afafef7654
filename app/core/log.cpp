/*
 * Defines the category objects that the header declares, so all code that logs shares one switch
 * per category.
 */
#include "core/log.h"

namespace movani {

Q_LOGGING_CATEGORY(logState, "movani.state", QtWarningMsg)
Q_LOGGING_CATEGORY(logSync, "movani.sync", QtWarningMsg)
Q_LOGGING_CATEGORY(logPeer, "movani.peer", QtWarningMsg)
Q_LOGGING_CATEGORY(logUpdate, "movani.update", QtWarningMsg)
Q_LOGGING_CATEGORY(logUi, "movani.ui", QtWarningMsg)

} // namespace movani
