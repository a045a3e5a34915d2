#pragma once

#include <QListWidget>
#include <QStringList>

namespace platform {

// List of check boxes laid out in columns: items run down the first column
// and continue at the top of the next one.
class CheckListBox : public QListWidget
{
    Q_OBJECT
    Q_PROPERTY(int columns READ columns WRITE setColumns)
    Q_PROPERTY(int itemHeightPx READ itemHeightPx WRITE setItemHeightPx)

public:
    explicit CheckListBox(QWidget *parent = nullptr);

    int columns() const { return m_columns; }
    void setColumns(int columns);

    int itemHeightPx() const { return m_itemHeight; }
    void setItemHeightPx(int height);

    // Width of one column, derived from the width of the whole list.
    int columnWidth() const;

    // Replaces all items; every new item starts unticked.
    void setItemsFromCaptions(const QStringList &captions);

    using QListWidget::count;

    // Out-of-range indexes read as unticked and are ignored when set.
    bool checked(int index) const;
    // On a change the item is repainted before this returns.
    void setChecked(int index, bool on);

    // Where the item's check box is drawn, in viewport coordinates.
    QRect checkBoxRect(int index) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateGrid();

    int m_columns = 3;
    int m_itemHeight = 13;
};

} // namespace platform
