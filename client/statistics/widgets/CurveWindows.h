// The curve windows: one day of one vehicle's values as a curve over the
// time of day. A window keeps the samples its page hands it and the pixel
// points the painter draws; the pixel points are recomputed from the
// samples only on a resize, a range change or a value change, so a paint
// during a long query costs one polyline. The operator reads a value under
// the mouse, zooms by dragging from left to right (after the first query
// ended) and zooms or shifts with the page's buttons.
//
// CWndDrawSpeedCurve (0 .. 160 on 8 divisions), CWndDrawTemperatureCurve
// (temperature + 40 on 0 .. 100, labelled -40 .. 60) and CWndDrawOBDCurve
// (one OBD value; its day, divisions, value range and texts are
// process-wide settings the OBD page writes).
//
// User-interface thread; the sample lock is taken before the pixel lock.
#pragma once

#include "client/statistics/core/CurveMath.h"
#include "client/statistics/widgets/ChartPainter.h"

#include <QWidget>

#include <memory>
#include <mutex>
#include <vector>

struct CurveSample {
    double value;
    uint32_t time;
};

// The process-wide settings of the OBD curve windows.
struct CurveObdSettings {
    float dayStart = 0.0f;
    float dayEnd = 86400.0f;
    int timeDivisions = 12;
    int shiftStep = 1800;
    double minimum = 0.0;
    double maximum = 160.0;
    int valueDivisions = 8;
    int nameId = 84800;
    int unitId = 84801;
};

class CWndDrawCurve : public QWidget {
public:
    ~CWndDrawCurve() override;

    void Reset(bool redraw = true);
    void SetTitleText(const QString& text) { m_title = text; }
    QString GetTitleText() const { return m_title; }
    void AddSample(uint32_t timeOfDay, double value);
    // Adds the samples in order in one pass: the locks are taken once and
    // the window is repainted once.
    void AddSamples(const std::vector<CurveSample>& samples);
    void ZoomIn();
    void ZoomOut();
    void ShiftEarlier();
    void ShiftLater();
    void ShiftRange(int64_t changeStart, int64_t changeEnd, bool redraw = true);
    void EnableDragZoom() { m_dragZoom = true; }
    bool DragZoomEnabled() const { return m_dragZoom; }
    // The print orientation last chosen (PrintCurveWindow): 0 landscape, 1 portrait.
    int GetOrientation() const { return m_orientation; }
    void SetOrientation(int orientation) { m_orientation = orientation; }

    CDrawXY& Painter() { return *m_painter; }
    CurveRange Range() const { return m_range; }
    std::vector<CurvePoint> PixelPoints() const;
    std::vector<CurveSample> Samples() const;
    size_t SampleCount() const;

    // The variant's settings.
    virtual double ValueMin() const { return 0.0; }
    virtual double ValueMax() const = 0;
    virtual int TimeDivisions() const { return 12; }
    virtual int ValueDivisions() const = 0;
    virtual int64_t DayStart() const { return 0; }
    virtual int64_t DayEnd() const { return kCurveDaySeconds; }
    virtual QString ValueLabel(int index) const;
    // The read-out text at a mouse point inside the plot.
    QString ReadoutAt(int x, int y) const;
    // A new painter of the variant for a print page.
    virtual std::unique_ptr<CDrawXY> MakePaperPainter() const = 0;
    // The caption the paper chart writes beside its value axis.
    virtual QString PaperCaption() const = 0;

protected:
    explicit CWndDrawCurve(std::unique_ptr<CDrawXY> painter, QWidget* parent);
    void LayOutChart();
    void SetDayLabels();
    void SetValueLabels();
    void LayoutRange(int64_t start, int64_t end);
    // Appends the sample and its point; the caller holds both locks.
    void AppendSample(const CurveSample& sample);
    virtual QString ReadoutName() const = 0;
    virtual QString ReadoutUnit() const = 0;
    virtual int ReadoutValue(int atY) const { return atY; }
    // OBD keeps a point on the x axis out (y must be above it).
    virtual bool KeepNewPoint(CurvePoint p) const { return p.x >= 0 && p.y >= 0; }
    virtual bool KeepRelaidPoint(CurvePoint p) const { return p.x >= 0 && p.y >= 0; }

    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    std::unique_ptr<CDrawXY> m_painter;
    mutable std::mutex m_sampleLock;
    mutable std::mutex m_pixelLock;
    std::vector<CurveSample> m_samples;
    std::vector<CurvePoint> m_pixels;
    CurveRange m_range;
    QString m_title;
    QPoint m_dragStart;
    QPoint m_dragEnd;
    bool m_dragZoom = false;
    int m_orientation = 0;
};

class CWndDrawSpeedCurve : public CWndDrawCurve {
public:
    explicit CWndDrawSpeedCurve(QWidget* parent = nullptr);
    double ValueMax() const override { return 160; }
    int ValueDivisions() const override { return 8; }
    std::unique_ptr<CDrawXY> MakePaperPainter() const override;
    QString PaperCaption() const override;

protected:
    QString ReadoutName() const override;
    QString ReadoutUnit() const override;
};

class CWndDrawTemperatureCurve : public CWndDrawCurve {
public:
    explicit CWndDrawTemperatureCurve(QWidget* parent = nullptr);
    double ValueMax() const override { return 100; }
    int ValueDivisions() const override { return 10; }
    QString ValueLabel(int index) const override;
    std::unique_ptr<CDrawXY> MakePaperPainter() const override;
    QString PaperCaption() const override;

protected:
    QString ReadoutName() const override;
    QString ReadoutUnit() const override;
    int ReadoutValue(int atY) const override { return atY - 40; }
};

class CWndDrawOBDCurve : public CWndDrawCurve {
public:
    explicit CWndDrawOBDCurve(QWidget* parent = nullptr);
    static CurveObdSettings& Settings();
    // The class-wide settings changed: relabels, empties the samples.
    void ApplyValueSettings();
    double ValueMin() const override { return Settings().minimum; }
    double ValueMax() const override { return Settings().maximum; }
    int TimeDivisions() const override { return Settings().timeDivisions; }
    int ValueDivisions() const override { return Settings().valueDivisions; }
    int64_t DayStart() const override { return static_cast<int64_t>(Settings().dayStart); }
    int64_t DayEnd() const override { return static_cast<int64_t>(Settings().dayEnd); }
    QString ValueLabel(int index) const override;
    std::unique_ptr<CDrawXY> MakePaperPainter() const override;
    QString PaperCaption() const override { return QString(); }

protected:
    QString ReadoutName() const override;
    QString ReadoutUnit() const override;
    bool KeepNewPoint(CurvePoint p) const override { return p.x >= 0 && p.y > 0; }
    bool KeepRelaidPoint(CurvePoint p) const override { return p.x > 0 && p.y > 0; }
};
