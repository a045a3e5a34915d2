// The progress gauge: a horizontal bar from 0 to 100 on a white ground with a
// single border, its value as a percentage centred on it. The text is drawn
// in the bar's colour over the ground and in white over the bar, so that it
// stays readable as the bar passes under it.
#pragma once

#include <QProgressBar>

namespace platform {

class Gauge : public QProgressBar
{
    Q_OBJECT
    Q_PROPERTY(QColor foreColor READ foreColor WRITE setForeColor)

public:
    explicit Gauge(QWidget *parent = nullptr);

    QColor foreColor() const { return m_foreColor; }
    void setForeColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_foreColor = Qt::darkBlue;
};

} // namespace platform
