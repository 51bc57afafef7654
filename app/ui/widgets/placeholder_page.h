// A plain, clearly labelled panel standing in for a screen not built yet.
#pragma once

#include <QWidget>

namespace movani {

class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& objectName, const QString& title, const QString& text,
                    QWidget* parent = nullptr);
};

} // namespace movani
