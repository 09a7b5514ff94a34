#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/about/matrixsurface.h"

namespace sievegate {

// One falling column of the about window: its grid column, the grid row of its
// head, how many ticks the head waits per row (1 to 3) and its brightness (0 to 99).
struct MatrixDrop {
    int column = 0;
    int row = 0;
    int speed = 1;
    int brightness = 0;
    bool operator==(const MatrixDrop&) const = default;
};

// The arithmetic of the about window's falling characters, without a window:
// the grid taken from the window's outer size, two drops per column, and one
// step per timer tick that writes each drop's head, the trail cell above it and
// erases the cell 40 rows above.
//
//   FallingCharacters characters;            // "kestran", random from the system
//   characters.start(452, 403);              // 56 columns, 33 rows, 112 drops
//   characters.step(surface);                // every 50 ms
class FallingCharacters {
public:
    static constexpr int cellWidth = 8;
    static constexpr int cellHeight = 12;
    static constexpr int maxDrops = 5000;
    static constexpr int eraseDistance = 40; // rows between a head and the cell it erases

    // A whole number from low to high, both included; low when high < low.
    using RandomNumber = std::function<int(int low, int high)>;

    // Without a random source the drops take their numbers from a generator
    // seeded by the system.
    explicit FallingCharacters(std::string characters = "kestran", RandomNumber random = {});

    // Records the window's outer size, starts the tick count at 0 and seeds the
    // drops (initialise()).
    void start(int outerWidth, int outerHeight);
    // The grid from the size recorded by start(), not the window's size now, and
    // a new set of drops. The caller clears its surface first.
    void initialise();
    // Empties the table and adds two drops per column.
    void resetDrops();
    // Adds one drop in column (count mod width) at a random row, unless the table
    // is full.
    void addDrop();
    // One tick: every drop writes a random character; a drop whose turn it is
    // moves down a row and wraps past the bottom to row 0 with a new speed and
    // brightness.
    void step(MatrixSurface& surface);

    // The row of the cell erased for a head at row: 40 rows up, wrapped by
    // matrixHeight + 1.
    static int eraseRow(int row, int matrixHeight);
    static DropColour headColour(int brightness);
    static DropColour trailColour(int brightness);

    int matrixWidth() const { return m_matrixWidth; }
    int matrixHeight() const { return m_matrixHeight; }
    int frameCounter() const { return m_frameCounter; }
    const std::vector<MatrixDrop>& drops() const { return m_drops; }

private:
    void drawDropCharacter(MatrixSurface& surface, char character, const MatrixDrop& drop) const;
    int random(int low, int high);

    std::string m_characters;
    RandomNumber m_random;
    std::vector<MatrixDrop> m_drops;
    int m_outerWidth = 0;
    int m_outerHeight = 0;
    int m_matrixWidth = 0;
    int m_matrixHeight = 0;
    int m_frameCounter = 0;
};

} // namespace sievegate
