#pragma once

#include <QString>
#include <QWidget>

namespace platform {

// Vertical caption strip for a window's left edge: a blue-to-black gradient
// with the caption written upwards, starting near the bottom end.
class CoolMenuLabel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)

public:
    static constexpr int StripWidth = 25;
    static constexpr int BottomMargin = 6;

    explicit CoolMenuLabel(QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
};

} // namespace platform
