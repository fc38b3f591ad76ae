// An image button: four state images of the current theme (normal, hover,
// pressed, disabled) stretched over the button, with an optional black
// caption on top. A hand cursor shows over it.
//
// State image: the forced-hover flag gives hover; else a pressed button
// gives pressed; else a button the mouse is not over gives disabled or
// normal; a button the mouse is over gives hover.
#pragma once

#include "client/controls/CCxImg.h"

#include <QPushButton>

class CCxButton : public QPushButton {
    Q_OBJECT
public:
    enum ImageIndex { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3, kImageCount = 4 };

    explicit CCxButton(QWidget* parent = nullptr);
    ~CCxButton() override;

    // Loads the first file into the normal and disabled images and the
    // second into the hover and pressed images; resizes the button to the
    // normal image's size, keeping its top-left corner. Returns the number
    // of files that loaded (0, 1 or 2).
    int SetImages(const QString& first, const QString& second);
    // Remembers the file and shows it in all four states.
    int SetImage(const QString& file);
    QString GetImageFile() const { return m_imageFile; }
    void SetText(const QString& caption);
    QString GetText() const { return m_caption; }

    // Caption x offset in pixels (default 10); -1 centres the caption.
    void SetTextOffset(int offset);
    void SetForcedHover(bool on);

    // The control id the button reports to its owner.
    void SetDlgCtrlID(int id) { m_ctrlId = id; }
    int GetDlgCtrlID() const { return m_ctrlId; }

    // The state image the next paint draws (ImageIndex).
    int CurrentImageIndex() const;
    bool IsHovered() const { return m_hover; }
    // Paints the button into any painter over (0, 0, width, height).
    void PaintTo(QPainter* painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetHover(bool on);

    CCxImg m_images[kImageCount];
    QString m_caption;
    QString m_imageFile;
    int m_textOffset = 10;
    bool m_forcedHover = false;
    bool m_hover = false;
    int m_ctrlId = 0;
};
