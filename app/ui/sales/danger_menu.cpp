#include "ui/sales/danger_menu.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace movani {
namespace {

constexpr const char* kDanger = "danger";
constexpr int kSidePadding = 72;

class DangerMenuStyle : public QProxyStyle {
public:
    // Built on the application's own style, by name: a proxy owns the style it is given.
    DangerMenuStyle() : QProxyStyle(QApplication::style()->name()) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        const auto* menu = qobject_cast<const QMenu*>(widget);
        if (element == CE_MenuItem && item != nullptr && menu != nullptr &&
            !(item->state & State_Selected)) {
            const QAction* action = menu->actionAt(item->rect.center());
            if (action != nullptr && action->property(kDanger).toBool()) {
                QStyleOptionMenuItem red(*item);
                const QColor error = red.palette.color(QPalette::BrightText);
                for (QPalette::ColorRole role :
                     {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
                    red.palette.setColor(role, error);
                QProxyStyle::drawControl(element, &red, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    // Entries a finger can hit.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem) {
            const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            if (item == nullptr || item->menuItemType != QStyleOptionMenuItem::Separator)
                result.setHeight(std::max(result.height(), kTouchHeight));
        }
        return result;
    }

private:
    static constexpr int kTouchHeight = 48;
};

} // namespace

QMenu* dangerAwareMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    auto* style = new DangerMenuStyle;
    style->setParent(menu);
    menu->setStyle(style);
    // A popup does not inherit the window's palette and font under a style sheet. It takes the
    // theme's type from the window it is made in, before its entries are measured, and its
    // colours (the error colour among them) from the window it opens over.
    if (parent != nullptr) menu->setFont(parent->window()->font());
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        QWidget* over = menu->parentWidget();
        if (over == nullptr) return;
        menu->setPalette(over->window()->palette());
        // Wide enough for the longest entry in the type it is drawn in, so none is cut short.
        const QFontMetrics type(over->window()->font());
        int widest = 0;
        for (const QAction* action : menu->actions())
            widest = std::max(widest, type.horizontalAdvance(action->text()));
        menu->setMinimumWidth(widest + kSidePadding);
    });
    return menu;
}

void markDanger(QAction* action) {
    action->setProperty(kDanger, true);
}

} // namespace movani
