#pragma once

#include <QWidget>

namespace bf {

// The speech bubble: a filled, opaque rounded rectangle with a thin outline.
class Bubble : public QWidget
{
public:
    explicit Bubble(QWidget *parent);

    static constexpr QRgb Fill = 0xFFFFC0C0; // red 255, green 192, blue 192

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace bf
