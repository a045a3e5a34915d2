/*
 * Shows pages behind tabs painted as push buttons. The constructor gives the tab widget its own
 * bar; the bar's size hints reserve room for a button plus its gaps, and its paintEvent takes the
 * same gaps off each tab rectangle, so the two must agree. Switching pages stays with QTabWidget.
 */
#include "pagecontrol.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QTabBar>

namespace platform {

namespace {

// Tab bar drawing each tab as a push button: raised for the pages behind,
// pressed for the page in front.
class ButtonTabBar : public QTabBar
{
public:
    static constexpr int Gap = 3;         // between two buttons
    static constexpr int BottomGap = 2;   // between the buttons and the page

    explicit ButtonTabBar(QWidget *parent = nullptr)
        : QTabBar(parent)
    {
        setDrawBase(false);
        setExpanding(false);
        setElideMode(Qt::ElideNone);
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        const QFontMetrics fm = fontMetrics();
        const QSize text = fm.size(Qt::TextShowMnemonic | Qt::TextSingleLine, tabText(index));
        // Eight pixels of padding on each side: a label 40 wide gives a button of 56 and, with the
        // gap, a tab of 59.
        const int w = text.width() + 2 * 8;
        const int h = qMax(text.height() + 8, 21);
        return QSize(w + Gap, h + BottomGap);
    }

    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (int i = 0; i < count(); ++i) {
            QStyleOptionButton opt;
            opt.initFrom(this);
            opt.rect = tabRect(i).adjusted(0, 0, -Gap, -BottomGap);
            opt.text = tabText(i);
            opt.icon = tabIcon(i);
            opt.iconSize = iconSize();
            // The option starts from the state of the whole bar, so focus and hover would show on
            // every button. Focus is given back to the current one below.
            opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
            if (!isTabEnabled(i))
                opt.state &= ~QStyle::State_Enabled;
            if (i == currentIndex()) {
                opt.state |= QStyle::State_Sunken | QStyle::State_On;
                if (hasFocus())
                    opt.state |= QStyle::State_HasFocus;
            } else {
                opt.state |= QStyle::State_Raised;
            }
            style()->drawControl(QStyle::CE_PushButton, &opt, &p, this);
        }
    }
};

} // namespace

PageControl::PageControl(QWidget *parent)
    : QTabWidget(parent)
{
    // QTabWidget requires its bar to be replaced before any page is added.
    setTabBar(new ButtonTabBar(this));
    setDocumentMode(true);
}

QWidget *PageControl::activePage() const
{
    return currentWidget();
}

void PageControl::setActivePage(QWidget *page)
{
    if (!page || page == currentWidget())
        return;
    const int index = indexOf(page);
    if (index >= 0)
        setCurrentIndex(index);
}

} // namespace platform
