// The base of every form and dialog: creation, show and close handlers,
// modal results, show-modal and the Enter and Esc keys.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QEventLoop;

namespace platform {

enum class CloseAction { None, Hide, Free };

// Modal results as the program uses them.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

class Form : public QWidget
{
    Q_OBJECT

public:
    explicit Form(QWidget *parent = nullptr);
    ~Form() override;

    int modalResult() const { return m_modalResult; }
    void setModalResult(int result);

    // Runs the show handler, then puts the form on the screen.
    void showForm();
    // Shows the form modally; the nested loop ends as soon as the modal
    // result is not 0 and its value is returned. Once the application has
    // ended, the form ends at once with Cancel. When a handler deletes the
    // form during the loop, the loop ends with the result the form had then
    // (Cancel when it had none); the caller must not touch the form then.
    int showModal();
    bool isModal() const { return m_loop != nullptr; }

    // The window's frame, as the forms use it: a fixed size client area in
    // the forms' font, centred on the screen each time it is shown.
    enum class Border {
        Single,       // fixed frame with the window menu and the close box
        SingleNoIcons, // fixed frame with a caption and no title-bar buttons
        Dialog,       // fixed dialog frame with the close box
    };
    // On X11 the window manager is told exactly these title-bar buttons and
    // window functions, and that the window cannot be resized.
    void setFixedFrame(Border border, QSize clientSize);
    Border border() const { return m_border.value_or(Border::Single); }

    // A close request: on a modal form it only sets the result Cancel;
    // otherwise the close handler runs and the close action is applied
    // (the main form's close ends the application).
    void closeForm();

    // Clicks the button as a key would: only while it and every control
    // that holds it are visible and enabled.
    static bool pressButton(QAbstractButton *button);

    // Connects a button's click: first its "modalResult" property is copied
    // into the form, then the handler runs (guarded).
    template<class F, class H>
    void bindClick(QAbstractButton *button, F *form, H handler);

protected:
    // Handlers; each may throw. Set by the derived form.
    std::function<void()> onCreate;
    std::function<void()> onShow;
    std::function<void(CloseAction &)> onClose;
    // A destroy handler is called by the derived form's own destructor,
    // while the derived part still exists.

    // Runs the creation handler; an error is shown and the form lives on.
    void formCreated();

    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Enter on a push button goes to keyPressEvent: a default QPushButton
    // would click itself whatever modifiers are held.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectClick(QAbstractButton *button, std::function<void(QObject *)> handler);
    QAbstractButton *defaultButton() const;
    QAbstractButton *cancelButton() const;

    int m_modalResult = mrNone;
    QEventLoop *m_loop = nullptr;
    bool m_screenCenter = false;
    std::optional<Border> m_border; // none: the frame Qt gives a window
};

template<class F, class H>
void Form::bindClick(QAbstractButton *button, F *form, H handler)
{
    connectClick(button, [form, handler](QObject *sender) { (form->*handler)(sender); });
}

} // namespace platform
