#include "gui/about/canvassurface.h"

#include <QFontMetrics>

#include <algorithm>

#include "gui/about/fallingcharacters.h"

namespace sievegate {

namespace {

QColor toColor(DropColour colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

} // namespace

CanvasSurface::CanvasSurface() {
    // The face stays the desktop's default; its size is the largest whose line
    // fits a 12-pixel cell, as a font of height 12 does on the system the
    // window comes from.
    m_font.setStyleStrategy(QFont::NoAntialias);
    for (int pixels = FallingCharacters::cellHeight; pixels > 1; --pixels) {
        m_font.setPixelSize(pixels);
        if (QFontMetrics(m_font).height() <= FallingCharacters::cellHeight)
            break;
    }
    m_ascent = QFontMetrics(m_font).ascent();
}

void CanvasSurface::clear(QSize size, qreal devicePixelRatio) {
    if (m_image.size() != size * devicePixelRatio ||
        m_image.devicePixelRatio() != devicePixelRatio) {
        m_image = QImage(size * devicePixelRatio, QImage::Format_RGB32);
        m_image.setDevicePixelRatio(devicePixelRatio);
        m_glyphs.clear();
    }
    m_image.fill(Qt::black);
}

void CanvasSurface::paint(const std::function<void(MatrixSurface&)>& draw) {
    if (m_image.isNull())
        return;
    QPainter painter(&m_image);
    m_painter = &painter;
    draw(*this);
    m_painter = nullptr;
}

void CanvasSurface::eraseCell(int x, int y, int width, int height) {
    if (m_painter)
        m_painter->fillRect(x, y, width, height, Qt::black);
}

void CanvasSurface::writeCharacter(int x, int y, char character, DropColour colour) {
    if (m_painter)
        m_painter->drawImage(QPoint(x, y), glyph(character, colour));
}

const QImage& CanvasSurface::glyph(char character, DropColour colour) {
    const quint64 key = quint64(quint8(character)) << 24 | quint64(colour.red & 0xff) << 16 |
                        quint64(colour.green & 0xff) << 8 | quint64(colour.blue & 0xff);
    auto found = m_glyphs.find(key);
    if (found != m_glyphs.end())
        return found->second;

    // The character on its own black background: as wide as the character
    // advances and one cell high.
    const QChar letter = QChar::fromLatin1(character);
    const int width = std::max(1, QFontMetrics(m_font).horizontalAdvance(letter));
    const qreal ratio = m_image.devicePixelRatio();
    QImage image(QSize(width, FallingCharacters::cellHeight) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setFont(m_font);
    painter.setPen(toColor(colour));
    painter.drawText(QPoint(0, m_ascent), QString(letter));
    painter.end();
    return m_glyphs.emplace(key, std::move(image)).first->second;
}

} // namespace sievegate
