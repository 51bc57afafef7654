// Labels for text that may come from outside (a pack, a peer, the back office, a person). A QLabel
// guesses rich text from the text itself, so a name like `<img src=...>` would be laid out as HTML
// (and its image read from disk); these never read text as markup.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace movani {

QLabel* plainLabel(QWidget* parent = nullptr);
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);

// A tool tip that shows `text` as written: Qt reads tool tips as rich text when they look like it.
QString plainToolTip(const QString& text);

} // namespace movani
