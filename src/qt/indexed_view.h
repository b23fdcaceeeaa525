// A widget that shows an 8-bit colour-index picture through a 256-entry
// colour table.  The screen of the program is such a picture (a software
// framebuffer owned by the drawing layer); this widget only shows it.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <span>

namespace drav::gui {

class IndexedView : public QWidget {
    Q_OBJECT
public:
    explicit IndexedView(QWidget* parent = nullptr);

    // Copy a width x height picture of colour indices, one byte per pixel,
    // rows top to bottom, `stride` bytes apart.
    void set_pixels(int width, int height, std::span<const std::uint8_t> pixels, int stride);

    // Replace entry `index` of the colour table (0xRRGGBB) and repaint.
    void set_colour(int index, std::uint32_t rgb);

    // Replace the whole table and repaint.
    void set_colour_table(std::span<const std::uint32_t, 256> rgb);

    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QList<QRgb> table_;
};

}  // namespace drav::gui
