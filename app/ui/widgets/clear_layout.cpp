/*
 * Empties a layout by taking its first item until none is left, emptying nested layouts before
 * they are deleted.
 */
#include "ui/widgets/clear_layout.h"

#include <QLayout>
#include <QWidget>

namespace movani {

void clearLayout(QLayout* layout, bool keepWidgets) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            clearLayout(inner, keepWidgets);
        } else if (QWidget* old = item->widget(); old != nullptr && !keepWidgets) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        // Taking an item hands it to the caller.
        delete item;
    }
}

} // namespace movani
