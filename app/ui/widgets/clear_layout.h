// The one way a view empties a layout it is about to fill again.
#pragma once

class QLayout;

namespace movani {

// Takes everything out of `layout`, nested layouts too (those are deleted). Its widgets are
// hidden, taken out of the window and deleted once the current event is done (one of them may be
// the sender of the signal being handled), unless `keepWidgets`: a view that puts the same
// widgets back in a new arrangement only takes them out.
void clearLayout(QLayout* layout, bool keepWidgets = false);

} // namespace movani
