/*
 * Draws a single line of text twice, the shadow one pixel right and down and the text over it; the
 * setters skip an unchanged value, store a new one and ask for a repaint, and paintEvent reads the
 * stored state.
 */
#include "shadowlabel.h"

#include "accessibility.h"

#include <QPainter>

namespace platform {

namespace {
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
}

ShadowLabel::ShadowLabel(QWidget *parent)
    : QWidget(parent)
{
    installAccessibility();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ShadowLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    // Kept because the announcement needs the old text after m_text has changed.
    const QString before = m_text;
    m_text = text;
    update();
    announceTextChange(this, before, m_text);
}

QColor ShadowLabel::shadowColor() const
{
    return m_shadowColor.isValid() ? m_shadowColor : palette().color(QPalette::Button);
}

void ShadowLabel::setShadowColor(const QColor &color)
{
    if (color == m_shadowColor)
        return;
    m_shadowColor = color;
    update();
}

void ShadowLabel::resetShadowColor()
{
    setShadowColor(QColor());
}

QSize ShadowLabel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // The extra pixel each way leaves room for the shadow's offset.
    return QSize(fm.horizontalAdvance(m_text) + 1, fm.height() + 1);
}

QSize ShadowLabel::minimumSizeHint() const
{
    return QSize(0, fontMetrics().height() + 1);
}

void ShadowLabel::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;

    QPainter p(this);
    p.setFont(font());
    const QRect r = rect();

    p.setPen(shadowColor());
    // The shadow goes first, so that the text covers it where they overlap.
    p.drawText(r.translated(1, 1), TextFlags, m_text);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, TextFlags, m_text);
}

} // namespace platform
