// A menu whose entries marked with markDanger() are drawn in the error colour. Style sheets have
// no selector for one entry of a menu, so the menu's own style recolours that entry's text.
#pragma once

class QAction;
class QMenu;
class QWidget;

namespace movani {

// A menu in the colours and type of the window it opens over, with touch-high entries, drawing its
// danger entries in that palette's BrightText (the theme's error colour).
QMenu* dangerAwareMenu(QWidget* parent);
void markDanger(QAction* action);

} // namespace movani
