/*
 * Moves drops down a character grid and draws them through a MatrixSurface, which alone holds the
 * pixels. start() fixes the grid and fills the table of drops; each step() then draws every drop
 * where it stands before moving it. One tick count is shared by all drops and decides, together
 * with a drop's own speed, whether it moves.
 */
#include "gui/about/fallingcharacters.h"

#include <algorithm>
#include <random>
#include <utility>

namespace sievegate {

namespace {

FallingCharacters::RandomNumber systemSeededRandom() {
    // The generator lives in the closure and advances with each call, which is why the lambda is
    // mutable.
    return [generator = std::mt19937(std::random_device{}())](int low, int high) mutable {
        return std::uniform_int_distribution<int>(low, high)(generator);
    };
}

DropColour colourOf(int level) {
    return {level * 150 / 255, level, level * 100 / 255};
}

} // namespace

FallingCharacters::FallingCharacters(std::string characters, RandomNumber random)
    : m_characters(std::move(characters)),
      m_random(random ? std::move(random) : systemSeededRandom()) {
    m_drops.reserve(maxDrops);
}

int FallingCharacters::random(int low, int high) {
    // A grid without rows asks for 0 to -1 and gets 0; the standard distribution requires low <=
    // high.
    return high < low ? low : m_random(low, high);
}

void FallingCharacters::start(int outerWidth, int outerHeight) {
    m_frameCounter = 0;
    m_outerWidth = std::max(outerWidth, 0);
    m_outerHeight = std::max(outerHeight, 0);
    initialise();
}

void FallingCharacters::initialise() {
    m_matrixWidth = m_outerWidth / cellWidth;
    m_matrixHeight = m_outerHeight / cellHeight;
    resetDrops();
}

void FallingCharacters::resetDrops() {
    m_drops.clear();
    for (int i = 0; i < 2 * m_matrixWidth; ++i)
        addDrop();
}

void FallingCharacters::addDrop() {
    // A window narrower than a cell has no column to put a drop in.
    if (static_cast<int>(m_drops.size()) >= maxDrops || m_matrixWidth <= 0)
        return;
    MatrixDrop drop;
    // With 56 columns, drops 0 and 56 both land in column 0.
    drop.column = static_cast<int>(m_drops.size()) % m_matrixWidth;
    drop.row = random(0, m_matrixHeight - 1);
    drop.speed = random(1, 3);
    drop.brightness = random(0, 99);
    m_drops.push_back(drop);
}

void FallingCharacters::step(MatrixSurface& surface) {
    const int lastCharacter = static_cast<int>(m_characters.size()) - 1;
    for (MatrixDrop& drop : m_drops) {
        const char character =
            m_characters.empty() ? ' ' : m_characters[std::size_t(random(0, lastCharacter))];
        drawDropCharacter(surface, character, drop);
        // A drop between its turns only changes the character of its head.
        if (m_frameCounter % drop.speed != 0)
            continue;
        ++drop.row;
        // Two rows past the grid, so that the last rows' trails are written too.
        if (drop.row > m_matrixHeight + 1) {
            drop.row = 0;
            drop.speed = random(1, 3);
            drop.brightness = random(0, 99);
        }
    }
    ++m_frameCounter;
}

int FallingCharacters::eraseRow(int row, int matrixHeight) {
    int erased = row - eraseDistance;
    // One addition may not be enough: with 33 rows, head row 5 gives -35, then -1, then 33. A
    // matrixHeight of -1 would add nothing and loop forever; start() keeps it at 0 or more.
    while (erased < 0)
        erased += matrixHeight + 1;
    return erased;
}

DropColour FallingCharacters::headColour(int brightness) {
    // Brightness 99 gives level 252 and the colour (148, 252, 98).
    return colourOf(brightness * 255 / 100);
}

DropColour FallingCharacters::trailColour(int brightness) {
    return colourOf(brightness * 255 / 100 / 3);
}

void FallingCharacters::drawDropCharacter(MatrixSurface& surface, char character,
                                          const MatrixDrop& drop) const {
    const int x = drop.column * cellWidth;
    // Erasing comes first because the erased row can be the head's own: with 39 rows, head row 0
    // wraps from -40 to 0.
    surface.eraseCell(x, eraseRow(drop.row, m_matrixHeight) * cellHeight, cellWidth, cellHeight);
    if (drop.row > 0)
        surface.writeCharacter(x, (drop.row - 1) * cellHeight, character,
                               trailColour(drop.brightness));
    surface.writeCharacter(x, drop.row * cellHeight, character, headColour(drop.brightness));
}

} // namespace sievegate
