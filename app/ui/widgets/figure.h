// A card with a small muted label, a large bold value and an optional small muted caption.
#pragma once

#include <optional>

#include <QFrame>

class QLabel;

namespace movani {

class Figure : public QFrame {
    Q_OBJECT
public:
    Figure(const QString& label, const QString& value,
           const std::optional<QString>& caption = std::nullopt, QWidget* parent = nullptr);
    QLabel* value() const { return _value; }

private:
    QLabel* _value;
};

} // namespace movani
