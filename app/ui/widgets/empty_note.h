// What a list shows when it has nothing: a muted icon above a muted, centred text.
#pragma once

#include <QWidget>

class QLabel;

#include "ui/widgets/icons.h"

namespace movani {

// A wrapped, centred line in the muted colour.
QLabel* centredMutedText(const QString& text, const QString& objectName, QWidget* parent);

class EmptyNote : public QWidget {
    Q_OBJECT
public:
    EmptyNote(const QString& text, Icon icon, QWidget* parent = nullptr);
};

} // namespace movani
