#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace platform {

// Single-line label whose text carries a one-pixel shadow to the lower right.
// The text is drawn as given: blanks anywhere in it are kept.
class ShadowLabel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor RESET resetShadowColor)

public:
    explicit ShadowLabel(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    // Until set explicitly, the shadow follows the palette's button colour.
    QColor shadowColor() const;
    void setShadowColor(const QColor &color);
    void resetShadowColor();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_shadowColor; // invalid: use the palette
};

} // namespace platform
