// A push button that shows an icon loaded from a file.
#pragma once

#include <QPushButton>

class CXTButtonEx : public QPushButton {
    Q_OBJECT
public:
    explicit CXTButtonEx(QWidget* parent = nullptr);

    // Drops the icon it holds, loads the file as an icon and shows it at
    // the given size. 0 when the icon loaded, 1 when the file gave none
    // (the button then shows no icon).
    int SetIconFile(const QSize& size, const QString& file);
    bool HasIcon() const { return !icon().isNull(); }
};
