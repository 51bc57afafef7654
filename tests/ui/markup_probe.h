// Outside text with markup in it, and a probe for screens that show it: every label whose text
// holds markup must read it as plain text, and nothing may read the image the markup names (a
// canary file watched with inotify stands in for /dev/zero, which would eat the memory).
#pragma once

#include <string>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "core/json.h"
#include "support/pack_fixture.h"

namespace movani::test {

class MarkupProbe {
public:
    MarkupProbe() {
        _canary = _dir.filePath("canary.png");
        QFile file(_canary);
        (void)file.open(QIODevice::WriteOnly);
        file.write("not a picture");
        file.close();
        _watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(_watch, _canary.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS);
    }
    ~MarkupProbe() { ::close(_watch); }
    MarkupProbe(const MarkupProbe&) = delete;
    MarkupProbe& operator=(const MarkupProbe&) = delete;

    // What a hostile pack, peer, server or person puts after a name.
    std::string tag() const {
        return "<img src=\"" + _canary.toStdString() + "\" width=3000 height=3000><b>x</b>";
    }
    std::string marked(const std::string& text) const { return text + tag(); }

    // Someone opened or read the canary since the probe was made.
    bool canaryRead() const {
        char buffer[4096];
        return ::read(_watch, buffer, sizeof buffer) > 0;
    }

    // Labels and tool tips of every window that would take markup as markup.
    static QStringList richTexts() {
        QStringList found;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            QList<QWidget*> widgets = top->findChildren<QWidget*>();
            widgets.prepend(top);
            for (QWidget* widget : widgets) {
                if (auto* label = qobject_cast<QLabel*>(widget);
                    label && label->text().contains('<') && label->textFormat() != Qt::PlainText)
                    found << widget->objectName() + ": " + label->text();
                if (widget->toolTip().contains("<img"))
                    found << widget->objectName() + " (tip): " + widget->toolTip();
            }
        }
        return found;
    }
    // Labels showing the marked text as written, and rows of lists holding it (their delegates
    // draw plain text; a grab would read the canary otherwise) — so the walk saw something.
    static int plainMarked() {
        int count = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (QLabel* label : top->findChildren<QLabel*>())
                if (label->text().contains("<b>x</b>") && label->textFormat() == Qt::PlainText)
                    ++count;
            for (QAbstractItemView* view : top->findChildren<QAbstractItemView*>()) {
                const QAbstractItemModel* model = view->model();
                for (int row = 0; model && view->isVisible() && row < model->rowCount(); ++row)
                    if (model->index(row, 0).data().toString().contains("<b>x</b>")) ++count;
            }
        }
        return count;
    }

    // The Lekki pack with markup after every name a person typed into the back office.
    Json pack() const {
        Json body = packBody();
        auto mark = [this](Json& value) {
            if (value.is_string()) value = marked(value.get<std::string>());
        };
        mark(body["tenant"]["name"]);
        mark(body["branch"]["name"]);
        mark(body["branch"]["address"]);
        for (Json& person : body["staff"])
            if (person.contains("name")) mark(person["name"]);
        for (Json& peer : body["peers"])
            mark(peer["name"]);
        for (Json& customer : body["customers"])
            mark(customer[1]);
        body["printers"] = Json::parse(R"([
          {"id": "pr-1", "name": "Front till", "role": "receipt", "connection": "network",
           "address": "192.0.2.40:9100", "paper": "80mm"},
          {"id": "pr-3", "name": "Office", "role": "invoice", "connection": "windows",
           "paper": "a4"}])");
        for (Json& printer : body["printers"])
            mark(printer["name"]);
        Json& book = body["price_book"];
        mark(book["lists"]["trade"]["name"]);
        for (Json& group : book["groups"]) {
            mark(group[1]);
            for (Json& modifier : group[6])
                mark(modifier[1]);
        }
        for (Json& category : book["categories"])
            mark(category[1]);
        for (Json& product : book["products"]) {
            mark(product[1]);
            if (product[12].is_array())
                for (Json& variant : product[12])
                    mark(variant[1]);
        }
        for (Json& unit : book["units"])
            mark(unit[1]);
        return body;
    }

private:
    QTemporaryDir _dir;
    QString _canary;
    int _watch = -1;
};

} // namespace movani::test
