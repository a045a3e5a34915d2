#pragma once

#include <QString>
#include <QWidget>

namespace platform {

// Single-line status label. A lone '&' marks the next character as the
// accelerator (drawn underlined); "&&" stands for a literal '&'.
class AccelLabel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit AccelLabel(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    // The text as the operator reads it, without the accelerator markers:
    // what assistive technology is told.
    QString shownText() const { return shownText(m_text); }
    static QString shownText(const QString &text);

    // Paints the current text to the screen before returning. Meant for
    // progress messages set while the GUI thread is busy and no events run.
    void repaintNow();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

} // namespace platform
