// A bold title taking the free width, with an optional button at its right.
#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace movani {

class SectionTitle : public QWidget {
    Q_OBJECT
public:
    // The button, when given, is taken into this row.
    explicit SectionTitle(const QString& text, QAbstractButton* button = nullptr,
                          QWidget* parent = nullptr);
    QLabel* title() const { return _title; }

private:
    QLabel* _title;
};

} // namespace movani
