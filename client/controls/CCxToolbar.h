// A strip of text buttons on a theme image (the camera pane's page tabs).
// A left click on a button selects it alone and has the owner's click
// handler called with the button's command id on a later turn of the event
// loop (as a posted click); a click in the strip's last 20 pixels on no
// button calls it with 0.
//
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/controls/CCxImg.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class CCxToolbar : public QWidget {
public:
    static constexpr int kEndArea = 20;

    struct Button {
        UINT id;
        QString text;
        bool selected;
        QRect rect; // worked out by each paint
    };

    explicit CCxToolbar(QWidget* parent = nullptr);

    void SetImages(const QString& first, const QString& second);
    // The first button added starts selected.
    void AddButton(UINT id, const QString& text);
    // What a click calls (empty: nothing).
    void SetOnClick(std::function<void(UINT id)> onClick) { m_onClick = std::move(onClick); }
    // true: the first image is the background, false: the second.
    void SetBackgroundFlag(bool first)
    {
        m_firstBackground = first;
        update();
    }

    const std::vector<Button>& Buttons() const { return m_buttons; }
    // The button rectangles and the end area for the current size and font
    // (what a paint works out).
    void Layout();
    QRect EndArea() const { return QRect(width() - kEndArea, 0, kEndArea, height()); }
    // The command id of the selected button; 0 when none.
    UINT GetSelected() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    CCxImg m_first, m_second;
    bool m_firstBackground = false;
    std::vector<Button> m_buttons;
    void PostClick(UINT id);

    std::function<void(UINT id)> m_onClick;
};

// A plain child window that owns a list of pane windows; they are deleted
// with it.
class CXTPFrame : public QWidget {
public:
    explicit CXTPFrame(QWidget* parent = nullptr);
    ~CXTPFrame() override;
    // Takes the pane over.
    void AddPane(QWidget* pane);
    int GetPaneCount() const { return static_cast<int>(m_panes.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QPointer<QWidget>> m_panes;
};
