/*
 * Holds its own copy of a picture of colour indices and paints it at the top left over black.
 * Pixels and colours arrive separately: a colour change rewrites table entries without touching
 * the indices, and table_ keeps the colours while there is no picture.
 */
#include "qt/indexed_view.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace drav::gui {

IndexedView::IndexedView(QWidget* parent) : QWidget(parent), table_(256, qRgb(0, 0, 0)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void IndexedView::set_pixels(int width, int height, std::span<const std::uint8_t> pixels,
                             int stride) {
    // The last row needs only its width: 3 x 2 pixels with stride 4 take 4 + 3 = 7 bytes. Anything
    // less drops the picture, and black is shown.
    if (width <= 0 || height <= 0 || stride < width ||
        pixels.size() < static_cast<std::size_t>(stride) * static_cast<std::size_t>(height - 1) +
                            static_cast<std::size_t>(width)) {
        image_ = QImage();
        update();
        return;
    }
    if (image_.width() != width || image_.height() != height) {
        image_ = QImage(width, height, QImage::Format_Indexed8);
        image_.setColorTable(table_);
    }
    // Copied row by row, since QImage pads its lines to 4 bytes and the source has its own stride.
    for (int y = 0; y < height; ++y) {
        std::memcpy(image_.scanLine(y), pixels.data() + static_cast<std::size_t>(y) * stride,
                    static_cast<std::size_t>(width));
    }
    update();
}

void IndexedView::set_colour(int index, std::uint32_t rgb) {
    if (index < 0 || index > 255) return;
    table_[index] = qRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    if (!image_.isNull()) image_.setColor(index, table_[index]);
    update();
}

void IndexedView::set_colour_table(std::span<const std::uint32_t, 256> rgb) {
    for (int i = 0; i < 256; ++i) {
        table_[i] = qRgb((rgb[i] >> 16) & 0xFF, (rgb[i] >> 8) & 0xFF, rgb[i] & 0xFF);
    }
    if (!image_.isNull()) image_.setColorTable(table_);
    update();
}

void IndexedView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!image_.isNull()) painter.drawImage(0, 0, image_);
}

}  // namespace drav::gui
