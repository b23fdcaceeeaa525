/*
 * Turns a character code into a 1-bit mask of a fixed cell by painting it with Qt into a greyscale
 * image and cutting that at half brightness. The font is fitted to a cell on first use and kept
 * together with the masks made from it, so fitting and painting are not repeated for a face and
 * character already seen. A request goes through face() for the font and its placement, then to
 * the cached mask, which is copied out.
 */
#include "qt/glyph_provider_qt.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>

namespace drav::gui {

char16_t ansi_to_unicode(unsigned char c) { return static_cast<char16_t>(glyph_code_point(c)); }

QtGlyphProvider::QtGlyphProvider() = default;

QtGlyphProvider::Face& QtGlyphProvider::face(int size, bool big) {
    size = std::clamp(size, 1, kTextSizes);
    // The ordinary faces come first and the big ones after them: size 1 is entry 0, and big size 1
    // is entry kTextSizes. The clamp above keeps the index inside the array.
    Face& f = faces_[static_cast<std::size_t>((big ? kTextSizes : 0) + size - 1)];
    if (f.made) return f;
    const GlyphCell cell = glyph_cell(size, big);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setWeight(QFont::DemiBold);  // 600
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    // The largest pixel size whose line and advance fit the cell.
    int advance = 0, ascent = 0, height = 0;
    for (int px = cell.height; px >= 4; --px) {
        font.setPixelSize(px);
        QFontMetrics m(font);
        advance = m.horizontalAdvance(QLatin1Char('M'));
        ascent = m.ascent();
        height = m.ascent() + m.descent();
        if (height <= cell.height && advance <= cell.width) break;
    }
    f.font = font;
    // An advance of 7 in a cell 10 wide leaves 3 pixels, so x0 is 1. If even 4 pixels did not fit,
    // the differences are negative and the offsets stay at 0.
    f.x0 = std::max(0, (cell.width - advance) / 2);
    f.baseline = std::max(0, (cell.height - height) / 2) + ascent;
    f.made = true;
    return f;
}

const QFont& QtGlyphProvider::font(int size, bool big) { return face(size, big).font; }

void QtGlyphProvider::glyph(unsigned char c, int size, bool big, std::span<std::uint8_t> mask) {
    const GlyphCell cell = glyph_cell(size, big);
    const std::size_t n = static_cast<std::size_t>(cell.width) * static_cast<std::size_t>(cell.height);
    Face& f = face(size, big);
    std::vector<std::uint8_t>& bits = f.cache[c];
    // An empty vector means not made yet. A blank character also gets its n zeros here, so it is
    // not tried again.
    if (bits.size() != n) {
        bits.assign(n, 0);
        const char16_t u = c == kGlyphNoGlyph ? static_cast<char16_t>(kGlyphNoGlyphMark) : ansi_to_unicode(c);
        if (u != 0 && u != u' ') {
            QImage img(cell.width, cell.height, QImage::Format_Grayscale8);
            img.fill(0);
            {
                QPainter p(&img);
                p.setRenderHint(QPainter::TextAntialiasing, false);
                p.setRenderHint(QPainter::Antialiasing, false);
                p.setPen(Qt::white);
                if (c == kGlyphNoGlyph) {
                    // The mark stands taller than the letters: made smaller
                    // until it fits the cell, and centred in it.
                    QFont mark = f.font;
                    QRect box;
                    for (int px = f.font.pixelSize(); px >= 4; --px) {
                        mark.setPixelSize(px);
                        box = QFontMetrics(mark).tightBoundingRect(QString(QChar(u)));
                        if (box.height() <= cell.height && box.width() <= cell.width) break;
                    }
                    p.setFont(mark);
                    // drawText() wants the baseline origin, so the box's own offset is taken off:
                    // a box 6 wide with left 1 in a cell 8 wide is drawn at 1 - 1 = 0.
                    p.drawText((cell.width - box.width()) / 2 - box.left(),
                               (cell.height - box.height()) / 2 - box.top(), QString(QChar(u)));
                } else {
                    p.setFont(f.font);
                    p.drawText(f.x0, f.baseline, QString(QChar(u)));
                }
            }
            for (int y = 0; y < cell.height; ++y) {
                const uchar* line = img.constScanLine(y);
                for (int x = 0; x < cell.width; ++x)
                    bits[static_cast<std::size_t>(y * cell.width + x)] = line[x] >= 128 ? 1 : 0;
            }
        }
    }
    // A mask shorter than the cell gets just its first entries; in a longer one the rest is left
    // as it was.
    std::copy_n(bits.begin(), std::min(n, mask.size()), mask.begin());
}

}  // namespace drav::gui
