// The about window's surface draws the characters in their colours on black.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <set>

#include "gui/about/canvassurface.h"
#include "gui/about/fallingcharacters.h"

namespace sievegate {

namespace {

// The distinct colours inside rectangle of the image, as 0xRRGGBB.
std::set<QRgb> coloursIn(const QImage& image, QRect rectangle) {
    std::set<QRgb> colours;
    // QRect's bottom() and right() are the last row and column inside it, hence the <=: the cell
    // at 16,24 of 8 by 12 covers x 16 to 23 and y 24 to 35. The mask drops the alpha byte so that
    // only red, green and blue are compared.
    for (int y = rectangle.top(); y <= rectangle.bottom(); ++y)
        for (int x = rectangle.left(); x <= rectangle.right(); ++x)
            colours.insert(image.pixel(x, y) & 0xFFFFFF);
    return colours;
}

} // namespace

TEST(CanvasSurfaceTest, CharactersInTheirColourOnlyInsideTheirCell) {
    const QRect all(0, 0, 80, 60);
    const QRect cell(16, 24, 8, 12);
    struct Case {
        const char* name;
        int brightness;
        // The whole set must match, so a smoothed glyph edge in an in-between shade would fail.
        // Brightness 99 gives 148/252/98, which is 0x94FC62.
        std::set<QRgb> inCell;
    } cases[] = {
        {"head of brightness 99", 99, {0x000000, 0x94FC62}},
        {"head of brightness 50", 50, {0x000000, 0x4A7F31}},
        {"brightness 0: black on black", 0, {0x000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasSurface surface;
        surface.clear(all.size(), 1.0);
        surface.paint([&](MatrixSurface& drawn) {
            drawn.writeCharacter(cell.x(), cell.y(), 'k',
                                 FallingCharacters::headColour(c.brightness));
        });
        EXPECT_EQ(coloursIn(surface.image(), cell), c.inCell);
        // Everything outside the cell stays black.
        QImage outside = surface.image().copy();
        // Blackening the cell in a copy leaves any stray pixel as the only possible other colour.
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                outside.setPixel(x, y, qRgb(0, 0, 0));
        EXPECT_EQ(coloursIn(outside, all), (std::set<QRgb>{0x000000}));
    }
}

TEST(CanvasSurfaceTest, EraseLeavesTheCellBlackAndClearStartsBlack) {
    CanvasSurface surface;
    surface.clear(QSize(40, 40), 1.0);
    surface.paint([](MatrixSurface& drawn) {
        drawn.writeCharacter(8, 12, 'e', {255, 255, 255});
        drawn.writeCharacter(16, 12, 'e', {255, 255, 255});
        // The erased cell ends at x 15 and its neighbour starts at x 16, so an erase that is one
        // pixel too wide would cut into the second character's cell.
        drawn.eraseCell(8, 12, 8, 12);
    });
    EXPECT_EQ(coloursIn(surface.image(), QRect(8, 12, 8, 12)), (std::set<QRgb>{0x000000}));
    EXPECT_TRUE(coloursIn(surface.image(), QRect(16, 12, 8, 12)).count(0xFFFFFF));

    // The second character is still on the surface here, so black everywhere shows that clear
    // wipes old content even when the size stays the same.
    surface.clear(QSize(40, 40), 1.0);
    EXPECT_EQ(coloursIn(surface.image(), QRect(0, 0, 40, 40)), (std::set<QRgb>{0x000000}));
}

} // namespace sievegate
