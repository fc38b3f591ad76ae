// The small skin controls of the frameless settings dialog: a label whose
// colours and font are set in code, a push button that tells its parent
// when it is pushed and released, and a button drawn from a strip of 4
// images (normal, hover, pressed, disabled) or 5 (the fifth a mask whose
// white parts show the background).
#pragma once

#include <QImage>
#include <QLabel>
#include <QPushButton>

class CLabel : public QLabel {
public:
    explicit CLabel(QWidget* parent = nullptr);
    void SetText(const QString& text);
    void SetBkColor(QColor color);
    void SetTextColor(QColor color);
    void SetFontBold(bool bold);
    void SetFontSize(int pixels);
    void SetFontName(const QString& name);

private:
    void Apply();
    QColor m_text;
    QColor m_back;
};

class CPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit CPushButton(QWidget* parent = nullptr) : QPushButton(parent) {}
signals:
    // The parent's notifications: pushed (2) and unpushed (3).
    void Notify(int code);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

class CVxSkinButton : public CPushButton {
public:
    // Behaviour kinds.
    enum Kind { Push = 0, CheckBox = 2, Radio = 4 };

    explicit CVxSkinButton(QWidget* parent = nullptr, Kind kind = Push);
    // Loads the strip; stretch above 1 counts as 2, below 0 as 0; a
    // negative inset as 0. With stretch 0 the button takes one image's
    // size. False when the file does not load (the button then draws a
    // plain face).
    bool SetSkin(const QString& file, int stretch, bool edge, int focusInset, bool mask);
    int ImageWidth() const { return m_imageWidth; }
    // The image the button shows now: 0 normal, 1 hover, 2 pressed or
    // checked, 3 disabled.
    int CurrentImage() const;
    void SetChecked(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Toggle();
    Kind m_kind;
    bool m_checkedState = false;
    bool m_mask = false;
    bool m_hover = false;
    bool m_pressed = false;
    QImage m_strip;
    int m_imageWidth = 0, m_imageHeight = 0;
    int m_focusInset = 0;
    bool m_edge = false;
    int m_stretch = 0;
};
