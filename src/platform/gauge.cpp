/*
 * Paints a progress bar without the widget style. paintEvent derives one filled width from the
 * value and uses it both for the bar and to split the two clipped passes of the label.
 */
#include "platform/gauge.h"

#include <QPainter>

namespace platform {

Gauge::Gauge(QWidget *parent)
    : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setFormat(QStringLiteral("%p%"));
    setAlignment(Qt::AlignCenter);
}

void Gauge::setForeColor(const QColor &color)
{
    m_foreColor = color;
    update();
}

void Gauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(frame);

    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const int span = maximum() - minimum();
    // The range check avoids a division by zero. With 200 pixels inside and a value of 25, 200 *
    // 25 / 100 fills 50.
    const int filled = span > 0 ? inner.width() * (value() - minimum()) / span : 0;
    const QRect bar(inner.left(), inner.top(), filled, inner.height());
    p.fillRect(bar, m_foreColor);

    const QString label = text();
    p.setPen(m_foreColor);
    p.setClipRect(inner.adjusted(filled, 0, 0, 0));
    p.drawText(inner, Qt::AlignCenter, label);
    p.setPen(Qt::white);
    p.setClipRect(bar);
    p.drawText(inner, Qt::AlignCenter, label);
}

} // namespace platform
