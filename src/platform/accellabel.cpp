/*
 * Paints a one-line text with its accelerator underlined and reports changes of it to assistive
 * technology. setText() stores the raw text, queues a repaint and announces the text without
 * markers. Measuring and painting share the same flags, so the size hint fits what is drawn.
 */
#include "accellabel.h"

#include "accessibility.h"

#include <QPainter>
#include <QStyle>

namespace platform {

namespace {
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
}

AccelLabel::AccelLabel(QWidget *parent)
    : QWidget(parent)
{
    installAccessibility();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void AccelLabel::setText(const QString &text)
{
    // Taken before m_text is overwritten, since the announcement needs both old and new text.
    const QString before = shownText();
    m_text = text;
    update();
    announceTextChange(this, before, shownText());
}

QString AccelLabel::shownText(const QString &text)
{
    // As the painter reads the text: '&' is dropped and the character after
    // it kept (so "&&" is one '&'); a '&' at the end is dropped.
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // With "A&&B" the first '&' is skipped and the second appended, giving "A&B".
        if (text[i] == QLatin1Char('&') && ++i == text.size())
            break;
        shown.append(text[i]);
    }
    return shown;
}

void AccelLabel::repaintNow()
{
    // Unlike update(), which waits for the event loop, this runs paintEvent() at once.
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
