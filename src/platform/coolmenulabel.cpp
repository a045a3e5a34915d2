#include "coolmenulabel.h"

#include "accessibility.h"

#include <QLinearGradient>
#include <QPainter>

namespace platform {

CoolMenuLabel::CoolMenuLabel(QWidget *parent)
    : QWidget(parent)
{
    installAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CoolMenuLabel::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    const QString before = m_caption;
    m_caption = caption;
    update();
    announceTextChange(this, before, m_caption);
}

QSize CoolMenuLabel::sizeHint() const
{
    return QSize(StripWidth, qMax(100, fontMetrics().horizontalAdvance(m_caption) + 2 * BottomMargin));
}

QSize CoolMenuLabel::minimumSizeHint() const
{
    return QSize(StripWidth, 0);
}

void CoolMenuLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);

    QLinearGradient gradient(0, height(), 0, 0);
    gradient.setColorAt(0.0, QColor(0, 0, 0));
    gradient.setColorAt(1.0, QColor(0, 0, 255));
    p.fillRect(rect(), gradient);

    if (m_caption.isEmpty())
        return;

    // Rotate so that x runs from the bottom edge upwards and y runs from the
    // left edge to the right: the rotated point (x, y) lands on (y, height - x).
    p.translate(0, height());
    p.rotate(-90);
    p.setFont(font());

    const QRect textRect(BottomMargin, 0, qMax(0, height() - BottomMargin), width());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

    p.setPen(Qt::black);
    p.drawText(textRect.translated(1, 1), flags, m_caption);
    p.setPen(Qt::white);
    p.drawText(textRect, flags, m_caption);
}

} // namespace platform
