#pragma once

#include <QTabWidget>

namespace platform {

// Tab widget whose tabs look like a row of push buttons; the button of the
// page in front stays pressed. The pages have no frame around them.
class PageControl : public QTabWidget
{
    Q_OBJECT

public:
    explicit PageControl(QWidget *parent = nullptr);

    QWidget *activePage() const;
    // Brings page to the front; pages not in this control are ignored.
    // Works whether or not the control is shown.
    void setActivePage(QWidget *page);
};

} // namespace platform
