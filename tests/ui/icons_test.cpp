// The built-in pictures: every meaning has its own, drawn wholly in the colour asked for, and
// muted icons follow the theme.
#include "ui/widgets/icons.h"

#include <QImage>
#include <QPushButton>
#include <gtest/gtest.h>

namespace movani {
namespace {

QImage pictureOf(const QIcon& icon, int size = 24) {
    return icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

struct Coverage {
    int painted = 0;
    // Painted pixels whose colour is not the one asked for.
    int stray = 0;
};

// Edges are blended, so only pixels at least half covered are checked for their colour.
Coverage coverageOf(const QImage& image, QColor colour) {
    Coverage seen;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 128) continue;
            ++seen.painted;
            if (std::abs(pixel.red() - colour.red()) > 2 ||
                std::abs(pixel.green() - colour.green()) > 2 ||
                std::abs(pixel.blue() - colour.blue()) > 2)
                ++seen.stray;
        }
    }
    return seen;
}

TEST(IconsTest, EveryIconIsAPictureInTheColourAskedFor) {
    for (QColor colour : {QColor("#B4441C"), QColor("#7FD19B"), QColor(Qt::black)}) {
        for (Icon icon : allIcons()) {
            SCOPED_TRACE(static_cast<int>(icon));
            QImage picture = pictureOf(iconFor(icon, colour));
            ASSERT_EQ(picture.size(), QSize(24, 24));
            Coverage seen = coverageOf(picture, colour);
            // A real shape, not a blank square nor a filled one.
            EXPECT_GT(seen.painted, 24);
            EXPECT_LT(seen.painted, 24 * 24 * 9 / 10);
            EXPECT_EQ(seen.stray, 0);
        }
    }
}

TEST(IconsTest, NoTwoMeaningsShareAPicture) {
    std::span<const Icon> icons = allIcons();
    EXPECT_EQ(icons.size(), static_cast<std::size_t>(Icon::sweep) + 1);
    std::vector<QImage> pictures;
    for (Icon icon : icons)
        pictures.push_back(pictureOf(iconFor(icon, Qt::black), 32));
    for (std::size_t a = 0; a < pictures.size(); ++a)
        for (std::size_t b = a + 1; b < pictures.size(); ++b)
            EXPECT_NE(pictures[a], pictures[b]) << "icons " << a << " and " << b;
}

TEST(IconsTest, MutedIconsFollowTheTheme) {
    QPalette light;
    light.setColor(QPalette::PlaceholderText, QColor("#6B5E57"));
    QPalette dark;
    dark.setColor(QPalette::PlaceholderText, QColor("#D8C2BA"));

    QWidget parent;
    parent.setPalette(light);
    auto* button = new QPushButton(&parent);
    setMutedIcon(button, Icon::forward);
    auto* label = new IconLabel(Icon::cloudOff, 24, &parent);
    EXPECT_EQ(coverageOf(pictureOf(button->icon()), QColor("#6B5E57")).stray, 0);

    parent.setPalette(dark);
    Coverage onButton = coverageOf(pictureOf(button->icon()), QColor("#D8C2BA"));
    EXPECT_GT(onButton.painted, 24);
    EXPECT_EQ(onButton.stray, 0);
    QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(coverageOf(shown, QColor("#D8C2BA")).stray, 0);

    // A second call changes the picture; the theme still recolours it.
    setMutedIcon(button, Icon::hourglass);
    EXPECT_EQ(pictureOf(button->icon()), pictureOf(iconFor(Icon::hourglass, QColor("#D8C2BA"))));
    parent.setPalette(light);
    EXPECT_EQ(pictureOf(button->icon()), pictureOf(iconFor(Icon::hourglass, QColor("#6B5E57"))));
    EXPECT_EQ(button->findChildren<QObject*>("mutedIcon").size(), 1);
}

} // namespace
} // namespace movani
