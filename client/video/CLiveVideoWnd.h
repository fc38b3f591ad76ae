// The video window of a one-cell live window (CLiveCellWindow).
// User-interface thread only.
#pragma once

#include <QString>
#include <QWidget>

// The video window: black, with the cell's text centred until a picture
// covers it.
class CLiveVideoWnd : public QWidget {
public:
    explicit CLiveVideoWnd(QWidget* parent);
    void SetText(const QString& text);
    QString Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
