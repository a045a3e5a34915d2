#include "platform/accessibility.h"

#include "platform/accellabel.h"
#include "platform/coolmenulabel.h"
#include "platform/forms.h"
#include "platform/shadowlabel.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <functional>

namespace platform {

namespace {

// A read-only, single-line text that a control paints itself: a label to
// assistive technology, with the text as its name and as its static text.
class PaintedLabel : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    PaintedLabel(QWidget *label, std::function<QString()> shown)
        : QAccessibleWidget(label, QAccessible::StaticText)
        , m_shown(std::move(shown))
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString own = widget()->accessibleName();
            return own.isEmpty() ? m_shown() : own;
        }
        return QAccessibleWidget::text(t);
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The text interface of a text that can be neither selected nor edited.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString shown = m_shown();
        startOffset = qBound(0, startOffset, int(shown.size()));
        endOffset = qBound(startOffset, endOffset, int(shown.size()));
        return shown.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(m_shown().size()); }
    // Where each character stands is not reported: the controls paint their
    // text in their own ways (shifted, rotated).
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

private:
    std::function<QString()> m_shown;
};

// A form: a window named by its caption; a dialog frame makes it a dialog.
class FormWindow : public QAccessibleWidget
{
public:
    explicit FormWindow(Form *form)
        : QAccessibleWidget(form, QAccessible::Window)
    {
    }

    QAccessible::Role role() const override
    {
        const auto *form = static_cast<const Form *>(widget());
        return form->border() == Form::Border::Dialog ? QAccessible::Dialog : QAccessible::Window;
    }
};

QAccessibleInterface *makeInterface(const QString &className, QObject *object)
{
    // Asked once per class of the object's class chain, most derived first.
    if (className == QLatin1String("platform::ShadowLabel")) {
        auto *label = static_cast<ShadowLabel *>(object);
        return new PaintedLabel(label, [label] { return label->text(); });
    }
    if (className == QLatin1String("platform::AccelLabel")) {
        auto *label = static_cast<AccelLabel *>(object);
        return new PaintedLabel(label, [label] { return label->shownText(); });
    }
    if (className == QLatin1String("platform::CoolMenuLabel")) {
        auto *strip = static_cast<CoolMenuLabel *>(object);
        return new PaintedLabel(strip, [strip] { return strip->caption(); });
    }
    if (className == QLatin1String("platform::Form")) {
        auto *form = static_cast<Form *>(object);
        if (form->isWindow())
            return new FormWindow(form);
    }
    return nullptr;
}

} // namespace

void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void announceTextChange(QWidget *label, const QString &before, const QString &after)
{
    if (before == after || !QAccessible::isActive())
        return;
    if (label->accessibleName().isEmpty()) {
        QAccessibleEvent named(label, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
    QAccessibleTextUpdateEvent text(label, 0, before, after);
    QAccessible::updateAccessibility(&text);
}

} // namespace platform
