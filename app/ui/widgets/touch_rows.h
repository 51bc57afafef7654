// Drop-down lists a finger can use: every row of the open list at least 44 px high.
#pragma once

class QComboBox;

namespace movani {

void touchRows(QComboBox* box);

} // namespace movani
