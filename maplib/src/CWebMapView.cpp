/*
 * Drives a map page inside a web view by turning map operations into script calls. Init makes the
 * browser and SetAddr starts the load; an operation then goes through CallScript, which waits in
 * WaitForPage, sends the text built by CallText and reads back a status word. m_hasPage and
 * m_loaded, the latter kept by the load signals, decide whether a call fails at once, waits or
 * runs. MoveWnd and PlaceCar drop the script's status, while the other page operations return 1
 * when it was not "ok".
 */
#include "maplib/src/CWebMapView.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

#include <memory>

namespace {

// A JSON string literal that is also safe inside HTML script text.
QString JsonText(const QString& text)
{
    QString json = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    // The text is wrapped in an array for QJsonDocument, so ["a"] is cut back to "a" with its
    // quotes kept.
    json = json.mid(1, json.size() - 2); // the one element of the array
    json.replace(QLatin1String("<"), QLatin1String("\\u003c"));
    json.replace(QLatin1String(">"), QLatin1String("\\u003e"));
    // U+2028 and U+2029 are legal in JSON but end a line in older JavaScript, which would break
    // the string literal.
    json.replace(QChar(0x2028), QLatin1String("\\u2028"));
    json.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return json;
}

QString Text(const char* text)
{
    return QString::fromUtf8(text ? text : "");
}

} // namespace

CWebMapView::~CWebMapView()
{
    // The browser is the host's child and may already be gone with it; the QPointer is then null
    // and the delete does nothing.
    delete m_browser.data();
}

int CWebMapView::Init(QWidget* host)
{
    if (!host)
        return 1;
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") && geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); // Chromium refuses its sandbox as root
    m_browser = new QWebEngineView(host);
    m_browser->setObjectName(QStringLiteral("CWebBrowser2"));
    m_browser->setGeometry(host->rect());
    m_browser->setContextMenuPolicy(Qt::NoContextMenu);
    m_browser->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    m_browser->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    // A load the page starts itself also clears the flag, so calls made during it wait for the new
    // page.
    QObject::connect(m_browser, &QWebEngineView::loadStarted, m_browser, [this] { m_loaded = false; });
    // The success flag is ignored: a failed load ends the waiting too.
    QObject::connect(m_browser, &QWebEngineView::loadFinished, m_browser, [this](bool) { m_loaded = true; });
    m_browser->show();
    m_host = host;
    return 0;
}

// Stops loading but keeps the widget, which goes in the destructor. With m_host null, MoveWnd
// returns 1 from here on.
int CWebMapView::Free()
{
    if (m_browser)
        m_browser->stop();
    m_host = nullptr;
    return 0;
}

// Returns once the load has started, not when it is done; the next call does the waiting.
int CWebMapView::SetAddr(const char* url)
{
    if (!m_browser || !url)
        return 1;
    const QString address = Text(url);
    QUrl target;
    if (address.contains(QLatin1String("://")))
        target = QUrl(address);
    else {
        // A page of the installation, its parameters after "?" (tiles=...).
        const qsizetype question = address.indexOf(QLatin1Char('?'));
        // The query is split off first because fromLocalFile would take "?" as part of the file
        // name: "/m/a.html?tiles=x" gives the file /m/a.html and the query tiles=x.
        target = QUrl::fromLocalFile(question < 0 ? address : address.left(question));
        if (question >= 0)
            target.setQuery(address.mid(question + 1));
    }
    // Cleared here and not left to loadStarted, which may come later; a call made right after this
    // one would otherwise run in the old page.
    m_loaded = false;
    m_hasPage = true;
    m_browser->load(target);
    return 0;
}

bool CWebMapView::WaitForPage()
{
    if (!m_browser || !m_hasPage)
        return false;
    if (m_loaded)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(m_browser, &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
    timer.start(kCallWaitMs);
    // Other events still run in this loop and may destroy the browser, hence the second check of
    // m_browser below.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return m_browser && m_loaded;
}

QString CWebMapView::CallText(const QString& function, const QStringList& arguments)
{
    QStringList json;
    for (const QString& argument : arguments)
        json << JsonText(argument);
    const QString name = JsonText(function);
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside a car's text
    // stays as it is.
    return QStringLiteral("(function(){var f=window[%1];if(typeof f!=='function')return 'missing';"
                          "try{f(%2);return 'ok';}catch(e){return 'error';}})()")
        .arg(name, json.join(QLatin1Char(',')));
}

// The page wait and the answer share one limit of 2000 ms: if the page took 1500 ms, the script
// has 500 ms left to answer. After a timeout the result is false, though the script may still run
// in the page.
bool CWebMapView::CallScript(const QString& function, const QStringList& arguments)
{
    QElapsedTimer elapsed;
    elapsed.start();
    if (!WaitForPage())
        return false;
    QString answer;
    bool answered = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The answer may come after this call gave up: it then lands in a
    // block of its own.
    auto result = std::make_shared<std::pair<bool, QString>>(false, QString());
    // Becomes null when the loop leaves scope, so a late answer does not touch a dead loop.
    QPointer<QEventLoop> waiting(&loop);
    m_browser->page()->runJavaScript(CallText(function, arguments), [result, waiting](const QVariant& value) {
        result->first = true;
        result->second = value.toString();
        if (waiting)
            waiting->quit();
    });
    const qint64 left = kCallWaitMs - elapsed.elapsed();
    if (!result->first && left > 0) {
        timer.start(static_cast<int>(left));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    answered = result->first;
    answer = result->second;
    // A missing function and one that throws both give false; what the function itself returns is
    // not looked at.
    return answered && answer == QLatin1String("ok");
}

QString CWebMapView::CarLabel(const QString& name, const QString& speed, const QString& text)
{
    // "B7", "12.5" and "parked" give "B7/12.5km/h/parked"; without a name the label starts at
    // "12.5km/h", with no leading slash.
    QString label = name;
    if (!speed.isEmpty())
        label += (label.isEmpty() ? QString() : QStringLiteral("/")) + speed + QStringLiteral("km/h");
    if (!text.isEmpty())
        label += (label.isEmpty() ? QString() : QStringLiteral("/")) + text;
    return label;
}

// The zoom is not passed on. The coordinates stay text, so their digits reach the page unchanged.
int CWebMapView::InitCenter(const char* longitude, const char* latitude, int)
{
    return CallScript(QStringLiteral("setCenter"), {Text(longitude), Text(latitude)}) ? 0 : 1;
}

int CWebMapView::MoveWnd()
{
    if (!m_host || !m_browser)
        return 1;
    m_browser->setGeometry(m_host->rect());
    m_browser->update();
    // A page without a resize function is accepted, so the result is not used; the call may still
    // wait for a loading page.
    CallScript(QStringLiteral("resize"), {});
    return 0;
}

int CWebMapView::ZoomIn()
{
    return CallScript(QStringLiteral("zoomIn"), {}) ? 0 : 1;
}

int CWebMapView::ZoomOut()
{
    return CallScript(QStringLiteral("zoomOut"), {}) ? 0 : 1;
}

int CWebMapView::SetCarCenter(int id)
{
    return CallScript(QStringLiteral("carCenter"), {QString::number(id)}) ? 0 : 1;
}

// 0 says that the call was tried, not that the page placed the car.
int CWebMapView::PlaceCar(int id, const char* name, const char* longitude, const char* latitude, const char* speed,
                          const char* text, int direction, int state)
{
    CallScript(QStringLiteral("placeCar"),
               {QString::number(id), Text(longitude), Text(latitude), CarLabel(Text(name), Text(speed), Text(text)),
                QString::number(direction), QString::number(state)});
    return 0;
}

int CWebMapView::ClearCar(int id)
{
    return CallScript(QStringLiteral("clearCar"), {QString::number(id)}) ? 0 : 1;
}

int CWebMapView::AddTrackLine(int id)
{
    return CallScript(QStringLiteral("addTrackLine"), {QString::number(id)}) ? 0 : 1;
}

int CWebMapView::ClearTrackLine(int id)
{
    return CallScript(QStringLiteral("clearTrackLine"), {QString::number(id)}) ? 0 : 1;
}
