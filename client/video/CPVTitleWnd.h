// The title bar of a split-view cell: the cell number, the channel title,
// the bit rate and the last message, with the channel's tooltip. A click
// selects the cell, a right click opens its menu, a double click maximises.
// User-interface thread only.
#pragma once

#include <QFont>
#include <QStaticText>
#include <QWidget>

#include <string>

class ICellFrame;

class CPVTitleWnd : public QWidget {
public:
    CPVTitleWnd(ICellFrame* cell, QWidget* parent);
    void SetNumberText(const std::string& text);
    const std::string& GetNumberText() const { return m_number; }
    void SetTitleText(const std::string& text);
    const std::string& GetTitleText() const { return m_title; }
    void SetBitRateShown(int on);
    int IsBitRateShown() const { return m_bitRate; }
    void SetTipText(const std::string& text);
    std::string GetTipText() const { return m_title.empty() ? std::string() : m_tip; }
    // The text painted after the number ("" when none).
    std::string GetShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // A text of the bar laid out once into glyphs, with its width; made
    // again when the text or the font changes.
    struct CShapedText {
        QString text;
        QStaticText glyphs;
        int advance = 0;
    };
    void Shape(CShapedText* shaped, const QString& text, const QFontMetrics& metrics);

    std::string m_number, m_title;
    CShapedText m_shapedNumber, m_shapedText, m_shapedTip;
    QFont m_shapedFont;
    ICellFrame* m_cell;
    int m_bitRate = 0;
    std::string m_tip;
    int m_timer = 0;
};
