// What a list shows when it has nothing: a muted icon above a muted, centred text.
#pragma once

#include <QWidget>

#include "ui/widgets/icons.h"

namespace movani {

class EmptyNote : public QWidget {
    Q_OBJECT
public:
    EmptyNote(const QString& text, Icon icon, QWidget* parent = nullptr);
};

} // namespace movani
