/*
 * Shows captions with check boxes in a fixed number of columns and lets the mouse, the space bar
 * or code toggle them. The list works out one grid cell from its width and item height, and its
 * delegate draws each item inside that cell. Mouse clicks are handled by the delegate, which
 * writes the check state to the model; the space bar goes through setChecked(). Painting, hit
 * testing and checkBoxRect() all get the box from one helper, so the place that reacts is the
 * place that is drawn.
 */
#include "checklistbox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace platform {

namespace {

constexpr int CheckLeft = 2;   // gap left of the check box
constexpr int TextGap = 4;     // gap between the check box and the caption

// Square check box at the left end of an item's cell, as high as fits.
QRect checkBoxIn(const QRect &cell, const QWidget *widget)
{
    const int styleSize = widget->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
    // Leaves a pixel free above and below, but never goes under 5. A style size of 13 in a cell 16
    // high stays 13, set 1 pixel down; in a cell 12 high it shrinks to 10.
    const int side = qMax(5, qMin(styleSize, cell.height() - 2));
    return QRect(cell.left() + CheckLeft, cell.top() + (cell.height() - side) / 2, side, side);
}

// Draws an item as a small check box and its caption in one grid cell, so
// rows are exactly as high as the list asks for. The caption is drawn as is,
// never elided and with no accelerator processing.
class CheckItemDelegate : public QStyledItemDelegate
{
public:
    // The list is also the parent, so it deletes the delegate and m_list stays valid for the
    // delegate's life.
    explicit CheckItemDelegate(CheckListBox *list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(m_list->columnWidth(), m_list->itemHeightPx());
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        // Fills in the caption, font and check state of this index; the option passed in lacks
        // them.
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget ? opt.widget : m_list;
        QStyle *style = widget->style();

        const QRect box = checkBoxIn(opt.rect, widget);
        // right() is the last pixel inside a rectangle, hence the + 1. In a cell 100 wide starting
        // at 0, a box of 13 covers 2 to 14 and the text area 19 to 99. qMax stops a narrow cell
        // from giving a negative width.
        const QRect textArea(box.right() + 1 + TextGap, opt.rect.top(),
                             qMax(0, opt.rect.right() - box.right() - TextGap), opt.rect.height());

        painter->save();
        // Captions are not elided, so without the clip a long one would run into the next column.
        painter->setClipRect(opt.rect);

        // The selection background covers only the caption's side, and the indicator feature is
        // cleared because the box is drawn separately.
        QStyleOptionViewItem panel = opt;
        panel.rect = textArea.adjusted(-1, 0, 0, 0);
        panel.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);

        QStyleOptionViewItem check = opt;
        check.rect = box;
        // Keeps the box looking the same whether or not its row is selected or focused.
        check.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
        check.state |= opt.checkState == Qt::Checked ? QStyle::State_On
                     : opt.checkState == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                              : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);

        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                         : (opt.state & QStyle::State_Active)   ? QPalette::Active
                                                                                : QPalette::Inactive;
        const bool selected = opt.state & QStyle::State_Selected;
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect textRect = textArea.adjusted(1, 0, 0, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, opt.text);

        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Copies the common part of the option, such as state and palette, into the focus
            // option; the rectangle is then replaced.
            focus.QStyleOption::operator=(opt);
            focus.rect = textArea.adjusted(-1, 0, 0, 0);
            // Some styles draw the focus frame only when this keyboard flag is set.
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor = opt.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
        painter->restore();
    }

    // A left click on the check box toggles it; clicks elsewhere only move
    // the current item. The space bar is handled by the list itself.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        const Qt::ItemFlags flags = model->flags(index);
        if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled)
            || !(option.state & QStyle::State_Enabled))
            return false;
        const QVariant state = index.data(Qt::CheckStateRole);
        if (!state.isValid())
            return false;

        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
            && type != QEvent::MouseButtonDblClick)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QWidget *widget = option.widget ? option.widget : m_list;
        if (mouse->button() != Qt::LeftButton || !checkBoxIn(option.rect, widget).contains(mouse->position().toPoint()))
            return false;
        if (type == QEvent::MouseButtonPress)
            return false; // let the view make the item current as usual
        // Reported as handled but without a toggle, since only a release changes the state.
        if (type == QEvent::MouseButtonDblClick)
            return true;

        // A partially checked item counts as not checked, so a click makes it fully checked.
        const bool on = static_cast<Qt::CheckState>(state.toInt()) == Qt::Checked;
        return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    CheckListBox *m_list;
};

constexpr Qt::ItemFlags ItemFlags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;

} // namespace

CheckListBox::CheckListBox(QWidget *parent)
    : QListWidget(parent)
{
    setItemDelegate(new CheckItemDelegate(this));
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    // With the top-to-bottom flow, items fill a column downwards and then go on in the next one.
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    // With both bars off, the viewport keeps its size however many items there are.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    updateGrid();
}

void CheckListBox::setColumns(int columns)
{
    // Keeps zero and negative counts out of the division in columnWidth().
    columns = qMax(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    updateGrid();
}

void CheckListBox::setItemHeightPx(int height)
{
    height = qMax(1, height);
    if (height == m_itemHeight)
        return;
    m_itemHeight = height;
    updateGrid();
}

int CheckListBox::columnWidth() const
{
    // Rounds (width - 2) / columns up: a width of 300 with 3 columns gives 300 / 3 = 100, where
    // 298 / 3 is 99.3. The result is at least 1, even before the widget has a useful size.
    return qMax(1, (width() + m_columns - 3) / m_columns);
}

void CheckListBox::setItemsFromCaptions(const QStringList &captions)
{
    // Deletes the old items and their check marks with them, so every caption starts unchecked.
    clear();
    for (const QString &caption : captions) {
        auto *item = new QListWidgetItem(caption);
        // Flags and state are set before the item joins the list, so filling it raises no change
        // signals. The list then owns the item.
        item->setFlags(ItemFlags);
        item->setCheckState(Qt::Unchecked);
        addItem(item);
    }
}

QRect CheckListBox::checkBoxRect(int index) const
{
    // item() gives null for an index out of range, which yields an empty rectangle here, false in
    // checked() and no action in setChecked().
    const QListWidgetItem *it = item(index);
    return it ? checkBoxIn(visualItemRect(it), this) : QRect();
}

bool CheckListBox::checked(int index) const
{
    const QListWidgetItem *it = item(index);
    return it && it->checkState() == Qt::Checked;
}

void CheckListBox::setChecked(int index, bool on)
{
    QListWidgetItem *it = item(index);
    if (!it)
        return;
    const Qt::CheckState wanted = on ? Qt::Checked : Qt::Unchecked;
    if (it->checkState() == wanted)
        return;
    it->setCheckState(wanted);
    // Paints before returning, so the new mark shows even while the caller keeps the GUI thread
    // busy.
    viewport()->repaint(visualItemRect(it));
}

void CheckListBox::resizeEvent(QResizeEvent *event)
{
    QListWidget::resizeEvent(event);
    // The column width depends on the list's width, so the grid must follow each resize.
    updateGrid();
}

void CheckListBox::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is ignored, but Space with Shift, Ctrl or Alt goes to the base class. A
    // plain Space is accepted even when no item is current, so the base class never acts on it.
    if (event->key() == Qt::Key_Space && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const int row = currentRow();
        const QListWidgetItem *it = item(row);
        if (it && (it->flags() & Qt::ItemIsUserCheckable) && (it->flags() & Qt::ItemIsEnabled))
            setChecked(row, !checked(row));
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CheckListBox::updateGrid()
{
    const QSize cell(columnWidth(), m_itemHeight);
    // Skips a needless new layout, for instance when a resize changes only the height.
    if (gridSize() != cell)
        setGridSize(cell);
}

} // namespace platform
