#pragma once

namespace sievegate {

// A colour of the falling characters, each part 0 to 255.
struct DropColour {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const DropColour&) const = default;
};

// Where the falling characters are drawn: cells in pixels of the window's
// surface. Anything outside the surface is clipped by the implementation.
class MatrixSurface {
public:
    virtual ~MatrixSurface() = default;
    // Fills the rectangle with black.
    virtual void eraseCell(int x, int y, int width, int height) = 0;
    // Writes one character with its top-left corner at (x, y) in colour, on a
    // black background as wide as the character and one cell high.
    virtual void writeCharacter(int x, int y, char character, DropColour colour) = 0;
};

} // namespace sievegate
