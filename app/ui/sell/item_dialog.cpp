/*
 * Builds the dialog's widgets once and afterwards only rewrites their texts and states. Each tap
 * on a chip or a quantity button changes the model, then _update copies the whole model back to
 * the widgets, so they hold no rules of their own. Adding stores the choice and accepts the
 * dialog; cancelling rejects it and leaves the choice empty. The choices sit in a scroll area,
 * with the title above and the buttons below it always in view.
 */
#include "ui/sell/item_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/sell/flow_layout.h"
#include "ui/sell/sell_style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/plain_label.h"

namespace movani {

namespace {

void showChip(QPushButton* chip, const std::string& text, bool marked) {
    chip->setText(buttonText(QString::fromStdString(text)));
    // A checkable button flips itself when clicked, so the mark is set again from the model.
    // Tapping the variant already chosen would otherwise uncheck its chip while the model still
    // holds it. setChecked does not emit clicked, so this cannot loop back into the handlers.
    chip->setChecked(marked);
    setKind(chip, marked ? "tonal" : "outlined");
}

} // namespace

ItemDialog::ItemDialog(std::shared_ptr<const Product> product,
                       std::shared_ptr<const PriceBook> book, std::shared_ptr<const Variant> given,
                       QWidget* parent, std::int64_t quantity)
    : QDialog(parent), _model(std::move(product), std::move(book), std::move(given), quantity) {
    setObjectName("itemDialog");
    setWindowTitle(QString::fromStdString(_model.product().name));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    auto* title = plainLabel(QString::fromStdString(_model.product().name), this);
    title->setProperty("role", "heading");
    title->setWordWrap(true);
    column->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("itemScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _content = new QWidget(scroll);
    _contentLayout = new QVBoxLayout(_content);
    _contentLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(_content);
    column->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    auto* cancel = makeButton("Cancel", "cancelButton", {"text"}, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    _add = makeButton({}, "addButton", {.takesEnter = true}, this);
    // Enter presses the add button, as the dialog's default.
    _add->setDefault(true);
    connect(_add, &QPushButton::clicked, this, [this] {
        if (!_model.addEnabled()) return;
        // Stored before accept(), so the choice is already there when the caller learns that the
        // dialog was accepted.
        _choice = _model.choice();
        accept();
    });
    actions->addWidget(_add);
    column->addLayout(actions);
    // The order matters: _update writes to widgets that _build creates and to the add button made
    // above, and _fit measures them once they have their texts.
    _build();
    _update();
    _fit();
}

void ItemDialog::_build() {
    const Product& product = _model.product();
    if (product.hasVariants()) {
        auto* heading = new QLabel("Size or pack", _content);
        heading->setProperty("role", "title");
        _contentLayout->addWidget(heading);
        auto* row = new QWidget(_content);
        auto* flow = new FlowLayout(row);
        for (const Variant& variant : product.variants) {
            auto* chip = makeButton({}, {}, {.checkable = true}, row);
            chip->setObjectName(QString::fromStdString("variant:" + variant.id));
            // The variant is captured by reference. It lives in the product, which the model keeps
            // for as long as the dialog exists; the pointers in _variantChips rely on the same
            // ownership.
            connect(chip, &QPushButton::clicked, this, [this, &variant] {
                _model.chooseVariant(_model.book().share(variant));
                _update();
            });
            flow->addWidget(chip);
            _variantChips.emplace_back(chip, &variant);
        }
        _contentLayout->addWidget(row);
    }
    for (const auto& group : _model.groups()) {
        auto* heading =
            plainLabel(QString::fromStdString(ItemChoiceModel::groupHeading(*group)), _content);
        heading->setProperty("role", "title");
        heading->setTextFormat(Qt::PlainText);
        heading->setObjectName(QString::fromStdString("group:" + group->id));
        _contentLayout->addWidget(heading);
        auto* row = new QWidget(_content);
        auto* flow = new FlowLayout(row);
        for (const Modifier& modifier : group->modifiers) {
            auto* chip = makeButton({}, {}, {.checkable = true}, row);
            chip->setObjectName(QString::fromStdString("option:" + modifier.id));
            // The group is captured as a shared pointer by value, because the loop variable is a
            // reference; holding it also keeps the modifier alive.
            connect(chip, &QPushButton::clicked, this, [this, group, &modifier] {
                _model.toggle(*group, modifier);
                _update();
            });
            flow->addWidget(chip);
            _optionChips.emplace_back(chip, &modifier);
        }
        _contentLayout->addWidget(row);
    }

    auto* quantityRow = new QWidget(_content);
    auto* quantity = new QHBoxLayout(quantityRow);
    quantity->setContentsMargins(0, 8, 0, 0);
    auto* label = new QLabel("Quantity", quantityRow);
    label->setProperty("role", "title");
    quantity->addWidget(label);
    quantity->addStretch(1);
    _fewer = makeButton("−", "fewerButton", {.kind = "tonal", .tip = "Fewer"}, quantityRow);
    connect(_fewer, &QPushButton::clicked, this, [this] {
        _model.fewer();
        _update();
    });
    quantity->addWidget(_fewer);
    _count = new QLabel(quantityRow);
    _count->setObjectName("quantityLabel");
    _count->setMinimumWidth(48);
    _count->setAlignment(Qt::AlignCenter);
    _count->setProperty("role", "title");
    quantity->addWidget(_count);
    // Needs no member, unlike the fewer button, since _update never changes its state.
    auto* more = makeButton("+", "moreButton", {.kind = "tonal", .tip = "More"}, quantityRow);
    connect(more, &QPushButton::clicked, this, [this] {
        _model.more();
        _update();
    });
    quantity->addWidget(more);
    _contentLayout->addWidget(quantityRow);

    // Placed below the chips and the quantity row, so a message that appears or goes does not push
    // them down or up.
    _error = plainLabel(QString(), _content);
    _error->setObjectName("itemError");
    _error->setProperty("role", "error");
    _error->setWordWrap(true);
    _contentLayout->addWidget(_error);
    _contentLayout->addStretch(1);
}

void ItemDialog::_update() {
    for (const auto& [chip, variant] : _variantChips)
        showChip(chip, _model.variantLabel(*variant),
                 _model.variant() && _model.variant()->id == variant->id);
    for (const auto& [chip, modifier] : _optionChips)
        showChip(chip, _model.chipLabel(*modifier), _model.timesPicked(modifier->id) > 0);
    _fewer->setEnabled(_model.fewerEnabled());
    _count->setText(QString::number(_model.quantity()));
    const std::optional<std::string> error = _model.error();
    _error->setText(error ? QString::fromStdString(*error) : QString());
    _error->setVisible(error.has_value());
    _add->setText(QString::fromStdString(_model.addLabel()));
    _add->setEnabled(_model.addEnabled());
}

void ItemDialog::_fit() {
    // As large as the choices need, up to the window it opens over; beyond that they scroll.
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    const QSize room = over ? over->size() - QSize(32, 32) : QSize(1024, 600);
    auto* scroll = findChild<QScrollArea*>("itemScroll");
    // The height taken by everything outside the scroll area: title, buttons, margins and spacing.
    const int others = sizeHint().height() - scroll->sizeHint().height();
    // Over an 800 by 600 window the room is 768 by 568. If the other parts take 150, content 300
    // high gets its full 300, while content 900 high gets 418 and scrolls. The floor of 0 covers a
    // window too small even for the other parts.
    scroll->setMinimumHeight(
        std::max(0, std::min(_content->sizeHint().height(), room.height() - others)));
    // Capped by the room, so the minimum width never exceeds the maximum set next.
    setMinimumWidth(std::min(560, room.width()));
    setMaximumSize(room);
    adjustSize();
}

} // namespace movani
