/*
 * Registers the two embedded font files with Qt and hands out their family names. The
 * function-local static runs load once per face, and later calls return the same object.
 */
#include "printing/built_in_fonts.h"

#include <QFontDatabase>
#include <QStringList>

#include "core/errors.h"

namespace movani {
namespace {

QString load(const char* resource) {
    const QString path = QString::fromUtf8(resource);
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families =
        id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    // Covers both a file Qt rejects, which gives a negative id, and one that yields no family
    // name.
    if (families.isEmpty()) {
        throw UserError("The fonts for printed documents are missing; reinstall Movani Station.",
                        "cannot load " + path.toStdString());
    }
    return families.front();
}

} // namespace

const FontFaces& builtInFonts() {
    // A failed first load is tried again on the next call.
    static const FontFaces faces{load(":/fonts/PublicSans-Regular.ttf"),
                                 load(":/fonts/PublicSans-Bold.ttf")};
    return faces;
}

} // namespace movani
