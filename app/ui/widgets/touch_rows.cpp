#include "ui/widgets/touch_rows.h"

#include <QComboBox>
#include <QStyledItemDelegate>

namespace movani {
namespace {

constexpr int kRowHeight = 44;

// The style's own list rows follow the font (about 24 px); a tap needs more.
class TallRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, kRowHeight));
    }
};

} // namespace

void touchRows(QComboBox* box) {
    box->setItemDelegate(new TallRows(box));
}

} // namespace movani
