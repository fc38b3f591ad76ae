/*
 * Shows vehicles and their tracks on a map canvas under a toolbar, and remembers the map file and
 * view in map.ini. Init creates the dialog, but the geoset is opened by the first MoveWnd; until
 * one is loaded, m_trackLayer is false and placing or clearing a car fails. PlaceCar writes the
 * new data into the car's pooled marker, ShowCar copies it to the canvas under the same id, and
 * AddTrackPoint extends the line. The dialog's destructor returns the markers to the pool and
 * saves the view. CMapXView forwards the library's calls and turns the dialog's true and false
 * into 0 and 1.
 */
#include "maplib/src/CMapXView.h"

#include "base/CPrivateProfile.h"
#include "base/DebugOutput.h"
#include "mapcanvas/CMapCanvas.h"
#include "mapcanvas/CMapTileSource.h"
#include "mapcanvas/MapLayers.h"
#include "maplib/src/CGpsSet.h"
#include "maplib/src/CMapLanguage.h"

#include <QAction>
#include <QFileDialog>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace {

constexpr char kSection[] = "MAPINFO_FILEPATH";

std::string SettingsPath()
{
    return GetHostFolder() + "Map/map.ini";
}

// Backslashes become slashes first, then a path without a leading slash is taken as relative to
// the host folder: "szmap\shenzhen.gst" becomes that folder plus "szmap/shenzhen.gst".
QString ToPath(QString path)
{
    path.replace('\\', '/');
    if (!path.startsWith('/'))
        path = QString::fromStdString(GetHostFolder()) + path;
    return path;
}

double WideToDouble(const char* text)
{
    // Null, or text that does not begin with a number, gives 0.0; characters after the number are
    // ignored.
    return text ? strtod(text, nullptr) : 0.0;
}

// A picture for a state and heading when the installation has none: an
// arrow of the state's colour.
QImage ArrowPicture(int stateIndex, int picture)
{
    static const QColor kColours[5] = {QColor(30, 160, 60), QColor(130, 130, 130), QColor(220, 30, 30),
                                       QColor(140, 20, 20), QColor(220, 30, 30)};
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(12, 12);
    // Picture 1 points up and each further one turns 45 degrees clockwise about the centre set
    // above: picture 3 turns 90 and points right.
    p.rotate((picture - 1) * 45.0);
    const QPointF arrow[4] = {{0, -11}, {8, 9}, {0, 4}, {-8, 9}};
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(kColours[CGpsSet::StateIndex(stateIndex)]);
    p.drawPolygon(arrow, 4);
    return image;
}

} // namespace

// ---- Dialog ------------------------------------------------------------------------------

CMapXDlg::CMapXDlg(QWidget* host) : QWidget(host)
{
    setObjectName(QStringLiteral("CMapXDlg"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new QToolBar(QStringLiteral("MAP TOOLS"), this);
    m_bar->setObjectName(QStringLiteral("MAP TOOLS"));
    layout->addWidget(m_bar);
    m_canvas = new CMapCanvas(this);
    m_canvas->Tiles()->SetTemplate("");
    layout->addWidget(m_canvas, 1);
    struct Entry {
        int command;
        int text;
    } const entries[] = {{kOpen, 10001},       {kArrow, 10002},        {kZoomIn, 10003},
                         {kZoomOut, 10004},    {kPan, 10005},          {kSelect, 10006},
                         {kRectSelect, 10007}, {kRadiusSelect, 10008}, {kCentre, 10009}};
    CMapLanguage* language = CMapLanguage::Instance();
    for (const Entry& entry : entries) {
        if (entry.command == kArrow || entry.command == kZoomIn || entry.command == kPan || entry.command == kSelect)
            m_bar->addSeparator();
        // Captions are read once, here, so the language file has to be loaded before the dialog is
        // created.
        const QString caption = QString::fromStdString(language->GetText(entry.text));
        QAction* action = m_bar->addAction(caption);
        action->setToolTip(caption);
        action->setObjectName(QStringLiteral("Command%1").arg(entry.command));
        action->setCheckable(entry.command != kOpen);
        action->setChecked(entry.command == m_command);
        // The handler runs long after the entries array is gone, so it captures this number by
        // value.
        const int command = entry.command;
        connect(action, &QAction::triggered, this, [this, command] {
            if (command == kOpen) {
                const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open MapInfo Map"), {},
                                                                  QStringLiteral("MapInfo Map Files (*.gst)"));
                if (!path.isEmpty())
                    OpenGeoset(path);
                return;
            }
            OnCommand(command);
        });
        m_actions[entry.command] = action;
    }
}

CMapXDlg::~CMapXDlg()
{
    // The canvas is a child widget and still exists in this body; QWidget's destructor deletes it
    // afterwards. SaveMapSettings below writes these three fields.
    m_centreX = m_canvas->Center().lng;
    m_centreY = m_canvas->Center().lat;
    m_zoom = m_canvas->Zoom();
    // The markers go back to the pool, ready for the next map.
    for (auto& [id, marker] : m_cars)
        CGpsSetPool::Instance().GiveBack(marker);
    m_cars.clear();
    SaveMapSettings();
}

// Picks the canvas tool for a toolbar command, then makes that command the checked one. Called by
// the toolbar and also by the view's ZoomIn and ZoomOut.
void CMapXDlg::OnCommand(int command)
{
    switch (command) {
    case kZoomIn:
        m_canvas->SetTool(CMapCanvas::Tool::ZoomIn);
        break;
    case kZoomOut:
        m_canvas->SetTool(CMapCanvas::Tool::ZoomOut);
        break;
    case kPan:
        m_canvas->SetTool(CMapCanvas::Tool::Pan);
        break;
    case kRectSelect:
    case kRadiusSelect:
        m_canvas->SetTool(CMapCanvas::Tool::Region);
        break;
    // These three commands share the pan tool and differ only in which button is checked.
    case kArrow:
    case kSelect:
    case kCentre:
        m_canvas->SetTool(CMapCanvas::Tool::Pan);
        break;
    default:
        // An unknown command leaves both the tool and the checked button as they were.
        return;
    }
    m_command = command;
    // Qt toggles a checkable action when it is clicked, so clicking the active tool would uncheck
    // it. Setting every action again keeps the current command checked and the others clear.
    for (auto& [id, action] : m_actions)
        if (action->isCheckable())
            action->setChecked(id == m_command);
}

void CMapXDlg::LoadMapSettings()
{
    const std::string ini = SettingsPath();
    char text[260];
    GetPrivateProfileStringA(kSection, "FILEPATH", "szmap\\shenzhen.gst", text, sizeof text, ini.c_str());
    m_geoset = QString::fromUtf8(text);
    // Room for 11 characters and the terminating null: a longitude saved as "114.057900" takes 10.
    char x[12], y[12], zoom[12];
    GetPrivateProfileStringA(kSection, "CENTERX", "", x, sizeof x, ini.c_str());
    GetPrivateProfileStringA(kSection, "CENTERY", "", y, sizeof y, ini.c_str());
    GetPrivateProfileStringA(kSection, "MAPZOOM", "", zoom, sizeof zoom, ini.c_str());
    // The saved view counts only when both coordinates are present; otherwise m_viewLoaded is not
    // set and OpenMap centres on the geoset's first feature.
    if (x[0] && y[0]) {
        m_centreX = atof(x);
        m_centreY = atof(y);
        m_zoom = atof(zoom);
        m_viewLoaded = true;
    }
}

void CMapXDlg::SaveMapSettings()
{
    const std::string ini = SettingsPath();
    std::string x, y, zoom;
    // A zero in any of the three means there is no view to keep. The texts then stay empty, and
    // the next LoadMapSettings finds no saved centre.
    if (m_centreX != 0 && m_centreY != 0 && m_zoom != 0) {
        char text[64];
        snprintf(text, sizeof text, "%f", m_centreX);
        x = text;
        snprintf(text, sizeof text, "%f", m_centreY);
        y = text;
        snprintf(text, sizeof text, "%f", m_zoom);
        zoom = text;
    }
    WritePrivateProfileStringA(kSection, "FILEPATH", m_geoset.toUtf8().constData(), ini.c_str());
    WritePrivateProfileStringA(kSection, "CENTERX", x.c_str(), ini.c_str());
    WritePrivateProfileStringA(kSection, "CENTERY", y.c_str(), ini.c_str());
    WritePrivateProfileStringA(kSection, "MAPZOOM", zoom.c_str(), ini.c_str());
}

bool CMapXDlg::LoadGeoset(const QString& path)
{
    std::vector<MapVectorLayer> layers;
    std::string error;
    // The canvas is touched only after a successful load, so on failure it goes on showing its
    // previous layers.
    if (!LoadMapLayers(ToPath(path).toStdString(), &layers, &error)) {
        OutputDebugStringA(("Lumora: the geoset cannot be opened: " + error + "\n").c_str());
        return false;
    }
    m_canvas->SetVectorLayers(std::move(layers));
    return true;
}

void CMapXDlg::OpenMap()
{
    LoadMapSettings();
    // Leaving here keeps m_trackLayer false, so PlaceCar goes on refusing cars until a geoset is
    // loaded.
    if (m_geoset.isEmpty() || !LoadGeoset(m_geoset))
        return;
    m_trackLayer = true;
    if (m_viewLoaded) {
        // The zoom is saved as a decimal text but the canvas takes whole levels: "12.000000" is
        // read as 12.0 and rounded to 12.
        m_canvas->SetZoom(static_cast<int>(std::lround(m_zoom)));
        m_canvas->SetCenter(m_centreX, m_centreY);
    } else if (!m_canvas->VectorLayers().empty()) {
        // The geoset's own view: its first feature.
        for (const MapVectorLayer& layer : m_canvas->VectorLayers())
            if (!layer.features.empty() && !layer.features[0].parts.empty() && !layer.features[0].parts[0].empty()) {
                m_canvas->SetCenter(layer.features[0].parts[0][0].lng, layer.features[0].parts[0][0].lat);
                m_canvas->SetZoom(12);
                break;
            }
    }
}

// Replaces the geoset and puts the placed cars on the new one at their last positions. Their lines
// start afresh: RemoveTrack drops the points but leaves the track flag, so the next placements
// build a new line.
void CMapXDlg::OpenGeoset(const QString& path)
{
    if (path == m_geoset)
        return;
    m_geoset = path;
    if (!LoadGeoset(path))
        return;
    m_trackLayer = true;
    for (auto& [id, marker] : m_cars) {
        // A marker made by AddTrackLine for a car not yet placed has no position to show.
        if (!marker->hasFeature)
            continue;
        marker->startLng = marker->lng;
        marker->startLat = marker->lat;
        RemoveTrack(marker);
        ShowCar(id, marker, false);
    }
}

void CMapXDlg::RemoveLayers()
{
    // Only the map layers go; the markers stay in m_cars until ClearCar or the destructor.
    m_canvas->SetVectorLayers({});
    m_trackLayer = false;
}

void CMapXDlg::MoveWnd(const QRect& rect)
{
    // The first call opens the map, so the host has to call MAP_MoveWnd before it places cars.
    if (!m_mapOpened) {
        m_mapOpened = true;
        OpenMap();
    }
    setGeometry(rect);
    update();
}

void CMapXDlg::InitCenter(const char* longitude, const char* latitude, int zoom)
{
    // -1 keeps the current zoom and only moves the centre.
    if (zoom != -1)
        m_canvas->SetZoom(zoom);
    m_canvas->SetCenter(WideToDouble(longitude), WideToDouble(latitude));
}

// Returns the picture from the cache, else from the host folder, else a drawn arrow. The arrow is
// cached too, so a missing file is tried only once. States 2 and 4 have the same file name and
// thus share an entry, which fits because their arrow colours are equal.
QImage CMapXDlg::Picture(int stateIndex, int picture)
{
    const QString name = CGpsSet::BitmapName(stateIndex, picture);
    auto cached = m_pictures.find(name);
    if (cached != m_pictures.end())
        return cached->second;
    QImage image(QString::fromStdString(GetHostFolder()) + name);
    if (image.isNull())
        image = ArrowPicture(stateIndex, picture);
    else
        image = image.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_pictures[name] = image;
    return image;
}

// Brings the canvas marker in line with the car's data and creates it on first use. The first flag
// only selects the label's number of decimals.
void CMapXDlg::ShowCar(int id, CGpsSet* marker, bool first)
{
    CMapCanvas::Marker* shown = m_canvas->FindMarker(id);
    if (!shown) {
        m_canvas->CreateMarker(id);
        shown = m_canvas->FindMarker(id);
    }
    shown->picture = Picture(marker->stateIndex, marker->picture);
    shown->fullLabel = marker->Label(first);
    m_canvas->UpdateMarker(id, marker->lng, marker->lat, 0, marker->stateIndex, nullptr);
    marker->hasFeature = true;
}

// Adds the marker's current position to its line. A line needs two points, so the first position
// only waits in trackPoints; the second creates the canvas track with both, and from the third on
// each position goes straight into that track.
void CMapXDlg::AddTrackPoint(CGpsSet* marker)
{
    if (marker->trackHandle) {
        if (CMapCanvas::Track* track = m_canvas->FindTrack(marker->trackHandle)) {
            track->points.push_back({marker->lng, marker->lat});
            track->drawnCount = track->points.size();
            m_canvas->update();
        }
        return;
    }
    if (marker->trackPoints.size() < 2)
        marker->trackPoints.emplace_back(marker->lng, marker->lat);
    if (marker->trackPoints.size() < 2)
        return;
    marker->trackHandle = m_canvas->CreateTrack();
    CMapCanvas::Track* track = m_canvas->FindTrack(marker->trackHandle);
    for (auto [lng, lat] : marker->trackPoints)
        track->points.push_back({lng, lat});
    track->drawnCount = track->points.size();
    track->pen = QPen(QColor(255, 0, 0), 2);
    m_canvas->update();
}

// Both the waiting points and the handle are cleared, so that AddTrackPoint starts collecting from
// nothing; with an old handle left it would look for a freed track. The marker's track flag is not
// changed.
void CMapXDlg::RemoveTrack(CGpsSet* marker)
{
    marker->trackPoints.clear();
    if (marker->trackHandle)
        m_canvas->FreeTrack(marker->trackHandle);
    marker->trackHandle = 0;
}

bool CMapXDlg::PlaceCar(int id, const char* name, const char* longitude, const char* latitude, const char* speed,
                        const char* text, int direction, int state)
{
    const double lng = WideToDouble(longitude), lat = WideToDouble(latitude);
    // Checked before m_cars[id], which inserts an entry, so a refused call leaves no null marker
    // behind.
    if (!m_trackLayer)
        return false;
    // A reference into the map: a new id starts as null, and assigning the marker taken below
    // fills the entry itself.
    CGpsSet*& marker = m_cars[id];
    // Also true for a car that so far has only a marker from AddTrackLine.
    const bool first = !marker || !marker->hasFeature;
    if (!marker)
        marker = CGpsSetPool::Instance().Take();
    marker->SetTexts(QString::fromUtf8(name ? name : ""), QString::fromUtf8(speed ? speed : ""),
                     QString::fromUtf8(text ? text : ""));
    if (first) {
        marker->startLng = lng;
        marker->startLat = lat;
    }
    marker->lng = lng;
    marker->lat = lat;
    marker->stateIndex = CGpsSet::StateIndex(state);
    marker->picture = CGpsSet::PictureNumber(direction);
    ShowCar(id, marker, first);
    if (marker->track)
        AddTrackPoint(marker);
    if (id == m_followed) {
        const QPointF at = m_canvas->ToScreen(lng, lat);
        const QWidget* host = parentWidget();
        const QRect area = host ? host->rect() : rect();
        // The followed car may move freely inside this area, and the map is recentred only when it
        // leaves. A host of 800 by 600 gives x from 16 to 783 and y from 20 to 579.
        const QRect inner(16, 20, area.width() - 32, area.height() - 40);
        if (!inner.contains(static_cast<int>(at.x()), static_cast<int>(at.y())))
            m_canvas->SetCenter(lng, lat);
    }
    return true;
}

bool CMapXDlg::ClearCar(int id)
{
    auto found = m_cars.find(id);
    if (found == m_cars.end() || !m_trackLayer)
        return false;
    CGpsSet* marker = found->second;
    m_canvas->DeleteMarker(id);
    // Must come before GiveBack, which resets the marker and with it the handle needed to free the
    // line.
    RemoveTrack(marker);
    m_cars.erase(found);
    CGpsSetPool::Instance().GiveBack(marker);
    if (m_followed == id)
        m_followed = 0;
    return true;
}

bool CMapXDlg::AddTrackLine(int id)
{
    auto found = m_cars.find(id);
    if (found != m_cars.end()) {
        found->second->track = true;
        return true;
    }
    // The flag needs a marker to live in, so one is taken without a feature; PlaceCar later finds
    // it and starts the line with the first position.
    CGpsSet* marker = CGpsSetPool::Instance().Take();
    marker->track = true;
    m_cars[id] = marker;
    return false; // takes effect when the car is first placed
}

bool CMapXDlg::ClearTrackLine(int id)
{
    auto found = m_cars.find(id);
    if (found == m_cars.end())
        return false;
    // The flag stops further points and RemoveTrack takes away the line drawn so far; the car
    // itself stays on the map.
    found->second->track = false;
    if (m_trackLayer)
        RemoveTrack(found->second);
    return true;
}

// ---- View ----------------------------------------------------------------------------------

CMapXView::~CMapXView() = default;

int CMapXView::Init(QWidget* host)
{
    if (!host)
        return 1;
    m_host = host;
    // Created once; a later Init fits and shows the same dialog again.
    if (!m_dialog)
        m_dialog = new CMapXDlg(host);
    // Sets the size directly instead of through the dialog's MoveWnd, so the geoset is not opened
    // yet.
    m_dialog->setGeometry(host->rect());
    m_dialog->show();
    return 0;
}

int CMapXView::Free()
{
    if (!m_dialog)
        return 1;
    m_dialog->RemoveLayers();
    // Without a host MoveWnd returns 1 until the next Init; the dialog itself is kept.
    m_host = nullptr;
    return 0;
}

int CMapXView::InitCenter(const char* longitude, const char* latitude, int zoom)
{
    if (!m_dialog)
        return 1;
    m_dialog->InitCenter(longitude, latitude, zoom);
    return 0;
}

int CMapXView::MoveWnd()
{
    if (!m_host || !m_dialog)
        return 1;
    m_dialog->MoveWnd(m_host->rect());
    return 0;
}

int CMapXView::ZoomIn()
{
    if (!m_dialog)
        return 1;
    // Selects the zoom-in tool and its button as a click would, then the canvas zooms at once; the
    // tool stays selected afterwards.
    m_dialog->OnCommand(CMapXDlg::kZoomIn);
    m_dialog->Canvas()->ZoomIn();
    return 0;
}

int CMapXView::ZoomOut()
{
    if (!m_dialog)
        return 1;
    m_dialog->OnCommand(CMapXDlg::kZoomOut);
    m_dialog->Canvas()->ZoomOut();
    return 0;
}

int CMapXView::SetCarCenter(int id)
{
    if (!m_dialog)
        return 1;
    m_dialog->SetCarCenter(id);
    return 0;
}

int CMapXView::PlaceCar(int id, const char* name, const char* longitude, const char* latitude, const char* speed,
                        const char* text, int direction, int state)
{
    if (!m_dialog)
        return 1;
    return m_dialog->PlaceCar(id, name, longitude, latitude, speed, text, direction, state) ? 0 : 1;
}

int CMapXView::ClearCar(int id)
{
    return m_dialog && m_dialog->ClearCar(id) ? 0 : 1;
}

// Returns 1 for a car not yet known as well, although its track flag is then already set.
int CMapXView::AddTrackLine(int id)
{
    return m_dialog && m_dialog->AddTrackLine(id) ? 0 : 1;
}

int CMapXView::ClearTrackLine(int id)
{
    return m_dialog && m_dialog->ClearTrackLine(id) ? 0 : 1;
}
