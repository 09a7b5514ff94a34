#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>

#include <functional>
#include <unordered_map>

#include "gui/about/matrixsurface.h"

namespace sievegate {

// The about window's surface for the falling characters: a black image the size
// of the window that the window shows when it paints. Characters are drawn
// without smoothing, in the desktop's default font sized so that a line is at
// most one cell high; each is drawn once per colour and then copied.
class CanvasSurface : public MatrixSurface {
public:
    CanvasSurface();

    // A black surface of size (logical pixels) at the screen's pixel ratio.
    void clear(QSize size, qreal devicePixelRatio);
    const QImage& image() const { return m_image; }

    // Runs draw with the surface open for drawing.
    void paint(const std::function<void(MatrixSurface&)>& draw);

    void eraseCell(int x, int y, int width, int height) override;
    void writeCharacter(int x, int y, char character, DropColour colour) override;

private:
    const QImage& glyph(char character, DropColour colour);

    QImage m_image;
    QPainter* m_painter = nullptr; // set while paint() runs
    QFont m_font;
    int m_ascent = 0;
    std::unordered_map<quint64, QImage> m_glyphs; // by character and colour
};

} // namespace sievegate
