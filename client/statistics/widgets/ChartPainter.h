// The chart painter of the curve windows: one time curve (a polyline
// through pixel points) over a value axis, a time axis, grid lines, labels,
// a title, a value-axis caption and the hover read-out box. On screen it
// paints into an off-screen image copied in one transfer (no flicker while
// points stream in); on paper it scales, turns and shifts every point
// (TransformPoint) so a landscape sheet holds the chart turned.
//
// CDrawXY draws the speed chart, CDrawTemperatureXY the temperature chart
// and CDrawOBDXY one OBD value, which also keeps that value's name and unit.
// They differ only in the title suffix and the value-axis caption.
//
// User-interface thread (or the print thread of a print job); the label
// tables are locked while a label is stored.
#pragma once

#include "client/statistics/core/CurveMath.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QPolygon>
#include <QRect>
#include <QString>

#include <map>
#include <mutex>
#include <string>
#include <vector>

class QFontMetrics;
class QPainter;
class QWidget;

class CDrawXY {
public:
    CDrawXY();
    virtual ~CDrawXY();

    void SetOwner(QWidget* owner) { m_owner = owner; }
    void SetScale(double x, double y);
    // Stores the chart rectangle and derives the plot area from the margins
    // (scaled by the X and Y scale).
    void SetChartRect(const QRect& rect, int left, int right, int top, int bottom);
    CurveRect GetPlotRect() const { return m_plot; }
    QRect GetChartRect() const { return m_chart; }
    void SetTimeDivisions(int n);
    void SetValueDivisions(int n);
    int GetTimeDivisions() const { return m_timeDivisions; }
    int GetValueDivisions() const { return m_valueDivisions; }
    // An empty text leaves the label as it was.
    void SetTimeLabel(int index, const QString& text);
    void SetValueLabel(int index, const QString& text);
    QString GetTimeLabel(int index) const;
    QString GetValueLabel(int index) const;
    void SetTitle(const QString& title) { m_title = title; }
    QString GetTitle() const { return m_title; }
    void SetBackground(bool on);
    // The hover text at (x, y); repaints the box of the previous read-out.
    void SetReadout(const QString& text, int x, int y);
    QString GetReadout() const { return m_readout; }
    QRect GetReadoutBox() const { return m_readoutBox; }
    // Where the read-out's text and time label `index` are drawn with the
    // font: both stay inside the chart rectangle.
    QRect ReadoutTextRect(const QFontMetrics& metrics) const;
    QRect TimeLabelRect(int index, const QFontMetrics& metrics) const;

    // Draws the whole chart with the points onto the painter's device.
    void PaintChart(QPainter& target, const std::vector<CurvePoint>& points);
    // Paper drawing: every point goes through TransformPoint about
    // (plot left, plot bottom).
    void PaintPaperAxes(QPainter& painter, double angle, int offsetX, int offsetY, double factorX, double factorY,
                        bool portrait, const QString& title, const QString& caption);
    void PaintPaperCurve(QPainter& painter, const std::vector<CurvePoint>& points, double angle, int offsetX,
                         int offsetY, double factorX, double factorY);

    // The variant's texts.
    virtual QString TitleSuffix() const;
    virtual QString Caption() const;

    static QColor AxisColour();
    static QColor LabelColour();
    static QColor ReadoutColour();

protected:
    // The OBD chart writes its caption on the title line on paper.
    virtual bool CaptionOnTitleLine() const { return false; }

private:
    // The background, axes, labels and caption change only with the layout;
    // they are kept in an image of the chart's size and drawn again only
    // when the layout, the font, the language or the caption changed.
    void PaintLayer(const QFont& font);
    void PaintAxes(QPainter& p);
    void PaintCaption(QPainter& p, int englishExtra, const QString& caption);
    CurvePoint Paper(CurvePoint point, double angle, int ox, int oy, double fx, double fy) const;

    QPointer<QWidget> m_owner;
    QRect m_chart;
    CurveRect m_plot;
    int m_timeDivisions = 0;
    int m_valueDivisions = 0;
    std::map<int, QString> m_timeLabels;
    std::map<int, QString> m_valueLabels;
    std::mutex m_timeLock;
    std::mutex m_valueLock;
    QString m_title;
    QString m_readout;
    QPoint m_readoutAt;
    QRect m_readoutBox{0, 0, 10, 10};
    bool m_background = true;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    std::vector<uint32_t> m_layerPixels; // grows only: a resize reuses it
    QImage m_layer;                      // over m_layerPixels
    bool m_layerValid = false;
    QFont m_layerFont;
    QString m_layerCaption;
    std::string m_layerLanguage;
};

class CDrawTemperatureXY : public CDrawXY {
public:
    QString TitleSuffix() const override;
    QString Caption() const override;
};

class CDrawOBDXY : public CDrawXY {
public:
    // Takes the value name and unit from the language by text id.
    void SetValueNames(int nameId, int unitId);
    QString TitleSuffix() const override { return m_name; }
    QString Caption() const override;

protected:
    bool CaptionOnTitleLine() const override { return true; }

private:
    QString m_name;
    QString m_unit;
};

// The polyline through the points as drawn on screen: a run of points on
// one pixel column keeps its first, lowest, highest and last points, which
// cover the same pixels with a 1-pixel pen.
QPolygon CurveScreenPolygon(const std::vector<CurvePoint>& points);

// The speed unit setting (1: miles) and the value-axis caption of the speed.
int CurveSpeedUnit();
QString SpeedCaption();
