#include "accellabel.h"

#include <QPainter>
#include <QStyle>

namespace platform {

namespace {
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
}

AccelLabel::AccelLabel(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void AccelLabel::setText(const QString &text)
{
    m_text = text;
    update();
}

void AccelLabel::repaintNow()
{
    repaint();
}

QSize AccelLabel::sizeHint() const
{
    const QSize s = fontMetrics().size(TextFlags, m_text);
    return QSize(s.width(), qMax(s.height(), fontMetrics().height()));
}

QSize AccelLabel::minimumSizeHint() const
{
    return QSize(0, fontMetrics().height());
}

void AccelLabel::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;

    QPainter p(this);
    p.setFont(font());
    style()->drawItemText(&p, rect(), TextFlags, palette(), isEnabled(), m_text, QPalette::WindowText);
}

} // namespace platform
