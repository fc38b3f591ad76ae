// The header of CXListCtrl: draws itself (button face, items in display
// order with their image on the left and text centred, separators and a 3-D
// frame) and shows a check box per column through the item's image index:
// 0 none, 1 unchecked, 2 checked.
#pragma once

#include <QHeaderView>
#include <QPixmap>

#include <vector>

namespace sollenta {

class CXHeaderCtrl : public QHeaderView {
public:
    // The model role that holds a section's image index.
    static constexpr int kImageRole = Qt::UserRole + 40;

    explicit CXHeaderCtrl(QWidget* parent = nullptr);

    // The header's image list; index 0 is never drawn. The default list
    // holds the unchecked (1) and checked (2) check boxes.
    void SetImageList(std::vector<QPixmap> images);

    int GetImage(int logicalIndex) const;
    void SetImage(int logicalIndex, int image);

    // Pixels between an item's edges and what it draws.
    static constexpr int kSpacing = 6;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ReadColours();
    void DrawItem(QPainter& painter, int logicalIndex, const QRect& rect) const;

    int m_imageWidth = 0;
    int m_imageHeight = 0;
    QColor m_highlight;
    QColor m_shadow;
    QColor m_face;
    QColor m_text;
    std::vector<QPixmap> m_images;
};

// A check box image of the given side, as the list draws it in cells.
QPixmap MakeCheckBoxImage(int side, bool checked);

} // namespace sollenta
