// Public Sans, built into the program as Qt resources: the screens and the PDF documents both take
// their fonts from here, so they are there wherever the program is installed.
#pragma once

#include <QString>

namespace movani {

struct FontFaces {
    QString regular;
    QString bold;
};

// The two faces' family names, loaded into the font database on the first call and kept. A
// UserError when the program was built without the font files.
const FontFaces& builtInFonts();

} // namespace movani
