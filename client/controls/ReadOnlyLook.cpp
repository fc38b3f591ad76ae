/*
 * Copies the edit's palette, sets Base to its Window colour and applies the copy.
 */
#include "client/controls/ReadOnlyLook.h"

#include <QLineEdit>
#include <QPalette>

void ShowReadOnly(QLineEdit* edit)
{
    edit->setReadOnly(true);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
}
