// One Web Mercator map on a widget: raster tiles from CMapTileSource (a
// grid labelled in degrees where there are none), vector layers, vehicle
// markers with labels, heading, alarm flashing, selection, travel lines and
// context menus, the operator's shapes (points, lines, areas, circles),
// tracks with point markers, and the drawing tools whose results go to
// callbacks as texts of coordinates.
//
// Positions are longitude and latitude in degrees of the map's own frame;
// converting receiver positions is the caller's work. Zoom levels are the
// integers 1 ... 18. User-interface thread only.
#pragma once

#include "mapcanvas/CMapTools.h"
#include "mapcanvas/CMapTracks.h"
#include "mapcanvas/CMarkerFrameTimers.h"
#include "mapcanvas/MapCanvasTypes.h"
#include "mapcanvas/MapCellMask.h"
#include "mapcanvas/MapLayers.h"
#include "mapcanvas/MarkerParts.h"
#include "mapcanvas/ShownMarkers.h"

#include <QFont>
#include <QImage>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CMapBackground;
class CMapTileSource;

class CMapCanvas : public QWidget {
public:
    // What the mouse does (mapcanvas/CMapTools.h).
    using Tool = CMapTools::Tool;
    // Kinds of the drawing callback (the map mark's drawing kinds).
    using DrawKind = mapcanvas::DrawKind;
    using enum mapcanvas::DrawKind;

    struct MarkerMenu {
        bool exists = false;
        QString title;
        bool hasItems = false;
        std::map<int, QString> items;
    };
    struct Marker {
        intptr_t id = 0;
        QString name;
        bool placed = false; // false until the first position
        MapLonLat pos;
        int sector = 0; // heading picture 0-7, 0 north, clockwise
        int state = 0;  // icon state
        QString texts[4];
        bool alarm = false;
        bool travelLine = false;
        std::vector<MapLonLat> travel;
        MarkerMenu menus[3];
        QImage picture;    // drawn instead of the symbol when set
        QString fullLabel; // a label of several lines, shown at every zoom
        // The label's box as last measured and its text shaped (measuring
        // and drawing a text shape it), for the label and the style named.
        QString measuredLabel;
        QRectF measuredBox;
        mapcanvas::ShapedLabel shapedLabel;
        uint64_t measuredStyle = 0;
        // The place in world pixels at worldZoom (-1: not worked out since
        // the last move): a frame of a thousand markers places each with
        // its projection's logarithm only when it moved or the zoom changed.
        double worldX = 0, worldY = 0;
        int worldZoom = -1;
    };
    // A shape the client placed (a map mark).
    using Shape = mapcanvas::Shape;
    // A track and its point markers (mapcanvas/CMapTracks.h).
    using TrackMarker = CMapTracks::TrackMarker;
    using Track = CMapTracks::Track;

    // Sizes, colours and fonts of what the canvas draws.
    using Style = mapcanvas::Style;

    explicit CMapCanvas(QWidget* parent = nullptr);
    void SetStyle(const Style& style);
    const Style& GetStyle() const { return m_style; }
    ~CMapCanvas() override;

    CMapTileSource* Tiles() { return m_tiles; }

    // ---- View ----
    void SetCenter(double lng, double lat);
    MapLonLat Center() const { return m_center; }
    void SetZoom(int zoom);
    int Zoom() const { return m_zoom; }
    mapcanvas::Viewport View() const { return {m_center, m_zoom, width(), height()}; }
    QPointF ToScreen(double lng, double lat) const;
    MapLonLat FromScreen(QPointF point) const;

    // ---- Vector layers ----
    void SetVectorLayers(std::vector<MapVectorLayer> layers);
    const std::vector<MapVectorLayer>& VectorLayers() const { return m_layers; }

    // ---- Markers ----
    bool CreateMarker(intptr_t id); // false when the id exists
    bool DeleteMarker(intptr_t id);
    Marker* FindMarker(intptr_t id);
    size_t MarkerCount() const { return m_markers.size(); }
    bool UpdateMarker(intptr_t id, double lng, double lat, int sector, int state, const QString texts[4]);
    void SetMarkerAlarm(intptr_t id, bool on);
    // 0: none selected; -1: clear the selection.
    void SelectMarker(intptr_t id, bool centre);
    intptr_t SelectedMarker() const { return m_selected; }
    void CenterMarker(intptr_t id);
    void SetFollowed(intptr_t id) { m_followed = id; }
    void SetFlashIntervalMs(int ms);

    // ---- Shapes ----
    int AddShape(); // a handle, 1 upwards
    Shape* FindShape(int handle);
    bool DeleteShape(int handle);
    void LocateShape(int handle);

    // ---- Tracks ----
    int CreateTrack();
    Track* FindTrack(int handle);
    bool FreeTrack(int handle);
    // Adds or replaces the marker in slot; unkept markers beyond the track's
    // maximum drop the oldest.
    void AddTrackMarker(int handle, int slot, const TrackMarker& marker);

    // ---- Tools ----
    void SetTool(Tool tool);
    void ZoomIn() { SetZoom(m_zoom + 1); }
    void ZoomOut() { SetZoom(m_zoom - 1); }

    // Callbacks (run on the user-interface thread, inside the input event).
    std::function<void(int kind, const std::string& text1, const std::string& text2)> onDrawn;
    std::function<void(intptr_t id, int menu, int item)> onMarkerMenu;
    std::function<void(intptr_t id)> onMarkerClick;
    std::function<void()> onEmptyClick;
    std::function<void(const std::vector<intptr_t>& inside)> onRegion;
    // The tooltip of a marker without a summary, built when the operator
    // hovers it (so a marker that moves every second builds none until
    // then); empty: the marker's name.
    std::function<QString(intptr_t id)> markerTip;

    // Coordinates of a drawing as the callbacks give them: every value
    // "%.6f," in one text per axis.
    static std::string FormatList(const std::vector<double>& values) { return CMapTools::FormatList(values); }
    // The marker whose symbol lies under the point, 0 when none.
    intptr_t MarkerAt(QPointF point) const;
    // What a marker shows beside its symbol: the client's short summary
    // when the client draws the labels and the summary is plain text, else
    // the name. A summary in HTML is a tooltip, never a label.
    QString MarkerLabel(const Marker& marker) const;
    // The tooltip over a marker: its summary, else what markerTip builds
    // for it now, else its name.
    QString MarkerTip(intptr_t id) const;
    // The tooltip over a track marker: its label, alarm text and
    // information; empty when no track marker lies under the point.
    QString TrackMarkerTip(QPointF point) const;
    // Where the last paint wrote the track markers' labels (never two on
    // top of each other).
    const std::vector<QRectF>& TrackLabelRects() const { return m_tracks.LabelRects(); }
    // How often the picture under the markers was painted, and whether a
    // marker frame waits to repaint (for tests of what repaints when).
    int BackgroundPaintCount() const;
    bool MarkerFramePending() const;
    // Whether the alarm flash runs (only while a marker is in alarm).
    bool FlashRunning() const;
    // Marker frames run, paints of the window, and the area the last frame
    // asked to repaint (empty when nothing it shows changed; the whole
    // canvas when it repainted all).
    int MarkerFrameCount() const { return m_markerFrames; }
    int WindowPaintCount() const { return m_windowPaints; }
    const QRegion& LastMarkerFrameRegion() const { return m_lastFrameRegion; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The canvas as its tools see it: the view, the markers under the
    // mouse and the callbacks.
    class ToolsHost final : public CMapTools::Host {
    public:
        explicit ToolsHost(CMapCanvas& canvas) : m_canvas(canvas) {}
        mapcanvas::Viewport View() const override { return m_canvas.View(); }
        void SetCenter(double lng, double lat) override { m_canvas.SetCenter(lng, lat); }
        void SetZoom(int zoom) override { m_canvas.SetZoom(zoom); }
        void Repaint() override { m_canvas.update(); }
        void Clicked(QPointF at) override;
        void RegionDragged(const QRectF& area) override;
        bool TakesDrawings() const override { return static_cast<bool>(m_canvas.onDrawn); }
        void Drawn(int kind, const std::string& text1, const std::string& text2) override
        {
            m_canvas.onDrawn(kind, text1, text2);
        }

    private:
        CMapCanvas& m_canvas;
    };

    // What a picture shows of the markers in view (mapcanvas/ShownMarkers.h).
    // A frame of moves compares it with what the window shows and repaints
    // only the markers whose look changed.
    using ShownMarker = mapcanvas::ShownMarker;
    using MarkerLayout = mapcanvas::MarkerLayout;
    const std::vector<Marker*>& OrderedMarkers();
    void PaintTravelLines(QPainter& p);
    MarkerLayout LayOutMarkers();
    void RunMarkerFrame();
    int SymbolExtent() const { return mapcanvas::CMarkerSymbols::Extent(m_style.markerRadius); }
    void KeepFollowedInView(const Marker& marker);

    Style m_style;
    CMapTileSource* m_tiles = nullptr;
    // Marker updates repaint once per frame, however many arrive in it (a
    // fleet's positions come in bursts of hundreds), and only where a
    // marker's look changed; the alarm flash runs while a marker is in
    // alarm.
    CMarkerFrameTimers m_frames;
    // The markers as the window shows them (drawn by its last paint or to
    // be drawn by the repaint a frame asked for), valid after the first
    // paint of the window; their order's generation (a marker deleted or
    // selected changes the drawing order).
    MarkerLayout m_shown;
    bool m_shownValid = false;
    uint64_t m_orderGeneration = 1;
    uint64_t m_shownGeneration = 0;
    int m_markerFrames = 0;
    int m_windowPaints = 0;
    QRegion m_lastFrameRegion;
    // What lies under the markers (tiles, layers and shapes), kept as a
    // picture: a frame of moving markers copies it.
    std::unique_ptr<CMapBackground> m_background;
    // Changed by every new style (measured label boxes of another font are
    // measured again) and by every new set of layers.
    uint64_t m_styleGeneration = 1;
    uint64_t m_layersGeneration = 1;
    // The vehicle symbols drawn so far, by colour, heading and look.
    mapcanvas::CMarkerSymbols m_symbols;
    MapLonLat m_center{116.397, 39.909};
    int m_zoom = 10;
    std::vector<MapVectorLayer> m_layers;
    std::unordered_map<intptr_t, Marker> m_markers;
    std::vector<intptr_t> m_markerOrder;
    std::vector<Marker*> m_orderedMarkers; // m_markerOrder's markers; empty after a change
    intptr_t m_selected = 0;
    intptr_t m_followed = 0;
    std::map<int, Shape> m_shapes;
    int m_nextShape = 1;
    CMapTracks m_tracks;
    // The tool in use and the input in progress.
    ToolsHost m_toolsHost{*this};
    CMapTools m_tools{m_toolsHost};
};
