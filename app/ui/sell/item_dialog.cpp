#include "ui/sell/item_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/sell/flow_layout.h"
#include "ui/sell/sell_style.h"
#include "ui/widgets/plain_label.h"

namespace movani {

namespace {

QPushButton* choiceChip(const QString& text, bool marked, QWidget* parent) {
    auto* chip = new QPushButton(buttonText(text), parent);
    chip->setCheckable(true);
    chip->setChecked(marked);
    chip->setProperty("kind", marked ? "tonal" : "outlined");
    return chip;
}

} // namespace

ItemDialog::ItemDialog(std::shared_ptr<const Product> product,
                       std::shared_ptr<const PriceBook> book, std::shared_ptr<const Variant> given,
                       QWidget* parent)
    : QDialog(parent), _model(std::move(product), std::move(book), std::move(given)) {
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
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancelButton");
    cancel->setProperty("kind", "text");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    _add = new QPushButton(this);
    _add->setObjectName("addButton");
    _add->setDefault(true);
    connect(_add, &QPushButton::clicked, this, [this] {
        if (!_model.addEnabled()) return;
        _choice = _model.choice();
        accept();
    });
    actions->addWidget(_add);
    column->addLayout(actions);
    resize(560, 560);
    _redraw();
}

void ItemDialog::_redraw() {
    // The content is small (a few groups of options); it is drawn again whole after each tap.
    QWidget* focused = focusWidget();
    const QString focusName = focused ? focused->objectName() : QString();
    clearLayout(_contentLayout);
    const Product& product = _model.product();
    if (product.hasVariants()) {
        auto* heading = new QLabel("Size or pack", _content);
        heading->setProperty("role", "title");
        _contentLayout->addWidget(heading);
        auto* row = new QWidget(_content);
        auto* flow = new FlowLayout(row);
        for (const Variant& variant : product.variants) {
            const bool chosen = _model.variant() && _model.variant()->id == variant.id;
            auto* chip =
                choiceChip(QString::fromStdString(_model.variantLabel(variant)), chosen, row);
            chip->setObjectName(QString::fromStdString("variant:" + variant.id));
            connect(chip, &QPushButton::clicked, this, [this, &variant] {
                _model.chooseVariant(_model.book().share(variant));
                _redraw();
            });
            flow->addWidget(chip);
        }
        _contentLayout->addWidget(row);
    }
    for (const auto& group : _model.groups()) {
        auto* heading =
            plainLabel(QString::fromStdString(ItemChoiceModel::groupHeading(*group)), _content);
        heading->setProperty("role", "title");
        heading->setObjectName(QString::fromStdString("group:" + group->id));
        _contentLayout->addWidget(heading);
        auto* row = new QWidget(_content);
        auto* flow = new FlowLayout(row);
        for (const Modifier& modifier : group->modifiers) {
            auto* chip = choiceChip(QString::fromStdString(_model.chipLabel(modifier)),
                                    _model.timesPicked(modifier.id) > 0, row);
            chip->setObjectName(QString::fromStdString("option:" + modifier.id));
            connect(chip, &QPushButton::clicked, this, [this, group, &modifier] {
                _model.toggle(*group, modifier);
                _redraw();
            });
            flow->addWidget(chip);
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
    auto* fewer = new QPushButton("−", quantityRow);
    fewer->setObjectName("fewerButton");
    fewer->setToolTip("Fewer");
    fewer->setAccessibleName("Fewer");
    fewer->setProperty("kind", "tonal");
    fewer->setEnabled(_model.fewerEnabled());
    connect(fewer, &QPushButton::clicked, this, [this] {
        _model.fewer();
        _redraw();
    });
    quantity->addWidget(fewer);
    auto* count = new QLabel(QString::number(_model.quantity()), quantityRow);
    count->setObjectName("quantityLabel");
    count->setMinimumWidth(48);
    count->setAlignment(Qt::AlignCenter);
    count->setProperty("role", "title");
    quantity->addWidget(count);
    auto* more = new QPushButton("+", quantityRow);
    more->setObjectName("moreButton");
    more->setToolTip("More");
    more->setAccessibleName("More");
    more->setProperty("kind", "tonal");
    connect(more, &QPushButton::clicked, this, [this] {
        _model.more();
        _redraw();
    });
    quantity->addWidget(more);
    _contentLayout->addWidget(quantityRow);

    if (std::optional<std::string> error = _model.error()) {
        auto* problem = plainLabel(QString::fromStdString(*error), _content);
        problem->setObjectName("itemError");
        problem->setProperty("role", "error");
        problem->setWordWrap(true);
        _contentLayout->addWidget(problem);
    }
    _contentLayout->addStretch(1);

    _add->setText(QString::fromStdString(_model.addLabel()));
    _add->setEnabled(_model.addEnabled());
    if (!focusName.isEmpty()) {
        if (auto* again = findChild<QWidget*>(focusName); again && again->isEnabled())
            again->setFocus();
    }
}

} // namespace movani
