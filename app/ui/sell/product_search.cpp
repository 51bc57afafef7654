/*
 * Prepares one searchable string per product when the search is built, then answers a query by
 * testing that each of its words occurs somewhere in that string. The constructor fills `_texts`
 * in the order of the book's products, and `find` uses the same index for both lists. `lowered`
 * and `queryWords` fold case the same way, so names and SKUs compare without regard to it.
 */
#include "ui/sell/product_search.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace movani {

std::string lowered(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .toLower()
        .toStdString();
}

std::vector<std::string> queryWords(std::string_view query) {
    // Static, so the pattern is built once and not on every keystroke.
    static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
    const QStringList pieces = QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size()))
                                   .toLower()
                                   .split(kSpaces, Qt::SkipEmptyParts);
    std::vector<std::string> words;
    words.reserve(static_cast<std::size_t>(pieces.size()));
    for (const QString& piece : pieces)
        words.push_back(piece.toStdString());
    return words;
}

ProductSearch::ProductSearch(std::shared_ptr<const PriceBook> book) : _book(std::move(book)) {
    _texts.reserve(_book->products().size());
    for (const Product& product : _book->products()) {
        // Barcodes are matched as stored; names and SKUs in lower case. Variant names are not
        // searched.
        std::string text = lowered(product.name);
        text += '\n';
        text += lowered(product.sku);
        text += '\n';
        text += product.barcode;
        for (const Variant& variant : product.variants) {
            text += '\n';
            text += variant.barcode;
            text += '\n';
            text += lowered(variant.sku);
        }
        // Exactly one text is pushed per product, none skipped; otherwise `_texts[i]` in `find`
        // would describe another product.
        _texts.push_back(std::move(text));
    }
}

std::vector<const Product*> ProductSearch::find(std::string_view query,
                                                std::optional<std::string_view> categoryId) const {
    const std::vector<std::string> words = queryWords(query);
    const std::vector<Product>& products = _book->products();
    std::vector<const Product*> found;
    for (std::size_t i = 0; i < products.size(); ++i) {
        const Product& product = products[i];
        if (categoryId && product.categoryId != *categoryId) continue;
        const std::string_view text = _texts[i];
        // A blank query has no words, so this stays true and every product of the chosen category
        // is kept.
        bool all = true;
        for (const std::string& word : words) {
            if (text.find(word) == std::string_view::npos) {
                all = false;
                break;
            }
        }
        // The result points at products rather than copying them, so it must not outlive the book.
        if (all) found.push_back(&product);
    }
    return found;
}

} // namespace movani
