// The item dialog: a size or pack, options within each group's limits, and how many, with the
// amount on the add button worked out as the cashier taps.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QDialog>

#include "ui/sell/item_choice.h"

class QLabel;
class QVBoxLayout;
class QPushButton;

namespace movani {

class ItemDialog : public QDialog {
    Q_OBJECT
public:
    ItemDialog(std::shared_ptr<const Product> product, std::shared_ptr<const PriceBook> book,
               std::shared_ptr<const Variant> given, QWidget* parent = nullptr,
               std::int64_t quantity = 1);

    const ItemChoiceModel& model() const { return _model; }
    // Set when the add button closed the dialog.
    const std::optional<ItemChoice>& choice() const { return _choice; }

private:
    void _build();
    // Shows the model's state on the widgets built once: a tap never moves what is under the
    // finger.
    void _update();
    void _fit();

    ItemChoiceModel _model;
    std::optional<ItemChoice> _choice;
    QWidget* _content = nullptr;
    QVBoxLayout* _contentLayout = nullptr;
    std::vector<std::pair<QPushButton*, const Variant*>> _variantChips;
    std::vector<std::pair<QPushButton*, const Modifier*>> _optionChips;
    QPushButton* _fewer = nullptr;
    QLabel* _count = nullptr;
    QLabel* _error = nullptr;
    QPushButton* _add;
};

} // namespace movani
