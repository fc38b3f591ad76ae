#include "platform/ui/widgets/WindowTitleFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The window manager's icon, its three buttons and the margins of a title bar.
constexpr int kTitleBarDecorationPx = 140;

void FitTitle(QWidget* window)
{
    const int needed = WindowTitleWidth(window);
    if (needed <= window->width())
        return;
    // A message box sets its own fixed size again on every layout request,
    // from its layout's minimum width: its text grows, and with it the box.
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            label->setMinimumWidth(label->width() + needed - box->width());
    }
    // A box of a fixed size (a message box) keeps it: its width grows with it.
    if (window->minimumWidth() == window->maximumWidth())
        window->setFixedWidth(needed);
    else
        window->resize(std::min(needed, window->maximumWidth()), window->height());
}

class CTitleFitFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShowToParent && type != QEvent::WindowTitleChange)
            return false;
        auto* widget = qobject_cast<QDialog*>(watched);
        if (widget && widget->isWindow() && widget->isVisible())
            FitTitle(widget);
        return false;
    }
};

} // namespace

int WindowTitleWidth(const QWidget* window)
{
    if (!window || window->windowTitle().isEmpty())
        return 0;
    QFont font = window->font();
    font.setBold(true);
    int width = QFontMetrics(font).horizontalAdvance(window->windowTitle()) + kTitleBarDecorationPx;
    if (const QScreen* screen = window->screen())
        width = std::min(width, screen->availableGeometry().width());
    return width;
}

void InstallWindowTitleFit()
{
    static CTitleFitFilter* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new CTitleFitFilter(qApp);
    qApp->installEventFilter(filter);
}
