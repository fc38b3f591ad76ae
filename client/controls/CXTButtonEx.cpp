/*
 * Loads a picture file into a push button's icon, clearing the former icon first so a failed load
 * leaves none.
 */
#include "client/controls/CXTButtonEx.h"

#include <QIcon>
#include <QPixmap>

CXTButtonEx::CXTButtonEx(QWidget* parent) : QPushButton(parent) {}

int CXTButtonEx::SetIconFile(const QSize& size, const QString& file)
{
    setIcon(QIcon());
    QPixmap pixmap(file);
    if (pixmap.isNull())
        return 1;
    setIcon(QIcon(pixmap));
    setIconSize(size);
    update();
    return 0;
}
