/*
 * Builds the status bar's labels and shares its width between the message and those labels. Create
 * has to run first: it fills the pane and width maps (until then pane texts are ignored and pane
 * queries come back empty) and installs the watch that calls FitMessage when the bar is resized or
 * its message changes. FitMessage starts from the usual widths every time and takes room back in
 * steps, measuring with MessageRoom after each. The Show methods only format texts and pass them
 * through SetPaneText.
 */
#include "client/mainwindow/CMainStatusBar.h"

#include "client/core/CUIConfig.h"
#include "client/core/LangTexts.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/MainCommandIds.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QColor kPaneTextColor(54, 95, 145);
// What the bar keeps beside the message's text: its margins, the size grip
// and the gap to the first pane; and the gap between two panes.
constexpr int kMessageMargin = 40;
constexpr int kPaneGap = 6;

// Calls back when the watched widget is resized.
class CResizeWatch : public QObject {
public:
    // The watched widget is the parent and so deletes this object. CMainStatusBar holds it in a
    // QPointer, which turns null if the bar goes first, and the destructor's delete then does
    // nothing.
    CResizeWatch(QObject* watched, std::function<void()> resized) : QObject(watched), m_resized(std::move(resized))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_resized();
        // False lets the bar handle the event itself as well.
        return false;
    }

private:
    std::function<void()> m_resized;
};

QString PaneQ(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

void CMainStatusBar::Create()
{
    m_bar->setObjectName("59393");
    m_bar->showMessage(PaneQ(GetLangText(10022)));
    const struct {
        int id;
        int width;
        Qt::Alignment align;
    } panes[] = {
        {cmd::kPaneEmpty, 150, Qt::AlignLeft},
        {cmd::kPaneOnlineTime, 150, Qt::AlignCenter},
        {cmd::kPaneDiskAlarm, 150, Qt::AlignCenter},
        {cmd::kPaneDevCounts, 550, Qt::AlignRight},
    };
    for (const auto& pane : panes) {
        auto* label = new QLabel(m_bar);
        label->setObjectName(QString::number(pane.id));
        // The width is the least a pane takes; a longer text widens it.
        label->setMinimumWidth(pane.width);
        label->setAlignment(pane.align | Qt::AlignVCenter);
        m_bar->addPermanentWidget(label);
        m_panes[pane.id] = label;
        m_widths[pane.id] = pane.width;
        SetPaneText(pane.id, QString(), kPaneTextColor);
    }
    // ShowDeviceCounts returns early in mode 0, so it does not overwrite this fixed ratio.
    if (theUIConfig.UI_DispStatusBarDevCounts == 0 && !theUIConfig.UI_StatusBarDevOnlineRatio.empty())
        SetPaneText(cmd::kPaneDevCounts, PaneQ(GetLangText(80108) + ":" + theUIConfig.UI_StatusBarDevOnlineRatio));
    // Done last, so the showMessage above does not reach FitMessage before there are panes. The
    // watch is also the context of the connection, so deleting it ends both callbacks into this
    // object.
    m_watch = new CResizeWatch(m_bar, [this] { FitMessage(); });
    QObject::connect(m_bar, &QStatusBar::messageChanged, m_watch, [this] { FitMessage(); });
}

CMainStatusBar::~CMainStatusBar()
{
    // The bar may outlive this (its window deletes it later): it calls
    // back no more.
    delete m_watch;
}

int CMainStatusBar::MessageRoom() const
{
    // With texts no wider than the usual widths the four panes take 150 + 150 + 150 + 550 + 4 * 6
    // = 1024 pixels, so 1400 pixels of bar leave 1400 - 40 - 1024 = 336. On a narrow bar the
    // result can be negative.
    int room = m_bar->contentsRect().width() - kMessageMargin;
    // isVisibleTo asks whether a pane would show together with the bar, so the sum also works
    // while the window is still hidden.
    for (const auto& [id, label] : m_panes)
        if (label->isVisibleTo(m_bar))
            room -= std::max(label->minimumWidth(), label->sizeHint().width()) + kPaneGap;
    return room;
}

void CMainStatusBar::FitMessage()
{
    const QString message = m_bar->currentMessage();
    // Only a different text resets the give-way state. A resize keeps it, so the panes are not
    // hidden a second time for a message that has had its turn.
    if (message != m_fitted) {
        m_fitted = message;
        m_givingWay = false;
        m_gaveWay = false;
    }
    const int wanted = message.isEmpty() ? 0 : QFontMetrics(m_bar->font()).horizontalAdvance(message);
    // The panes at their usual widths.
    for (const auto& [id, label] : m_panes) {
        label->setMinimumWidth(m_widths[id]);
        label->setVisible(true);
    }
    if (wanted <= MessageRoom()) {
        m_bar->setToolTip(QString());
        return;
    }
    // Shrunk to their texts (a label without a minimum width is as wide
    // as its text), the empty ones gone.
    for (const auto& [id, label] : m_panes) {
        label->setMinimumWidth(0);
        label->setVisible(!label->text().isEmpty());
    }
    if (wanted <= MessageRoom()) {
        m_bar->setToolTip(QString());
        return;
    }
    // Still too long: the whole message is the tooltip, and for a while the
    // panes give way to it, the widest (the counts) first.
    m_bar->setToolTip(message);
    // Once the timer has fired, the panes stay shrunk but visible, and the tooltip carries the
    // full text.
    if (m_gaveWay)
        return;
    // Hides no more panes than the message needs. The empty pane is not listed, because the
    // shrinking above has already hidden it if it has no text.
    for (const int id : {cmd::kPaneDevCounts, cmd::kPaneDiskAlarm, cmd::kPaneOnlineTime}) {
        if (wanted <= MessageRoom())
            break;
        if (QLabel* pane = Pane(id))
            pane->setVisible(false);
    }
    if (!m_givingWay) {
        m_givingWay = true;
        // The flag keeps further resizes from starting another timer for this message. With the
        // watch as context the timer ends when the watch is deleted, and it does nothing if
        // another message is fitted by then.
        QTimer::singleShot(kGiveWayMs, m_watch, [this, message] {
            if (m_fitted != message)
                return;
            m_gaveWay = true;
            FitMessage();
        });
    }
}

QLabel* CMainStatusBar::Pane(int paneId) const
{
    auto it = m_panes.find(paneId);
    return it == m_panes.end() ? nullptr : it->second;
}

void CMainStatusBar::SetPaneText(int paneId, const QString& text, QColor color)
{
    QLabel* pane = Pane(paneId);
    if (!pane)
        return;
    pane->setText(text);
    // The default colour is invalid and leaves the pane's present colour alone.
    if (color.isValid()) {
        QPalette pal = pane->palette();
        pal.setColor(QPalette::WindowText, color);
        pane->setPalette(pal);
    }
}

QString CMainStatusBar::PaneText(int paneId) const
{
    QLabel* pane = Pane(paneId);
    return pane ? pane->text() : QString();
}

QColor CMainStatusBar::PaneColor(int paneId) const
{
    QLabel* pane = Pane(paneId);
    return pane ? pane->palette().color(QPalette::WindowText) : QColor();
}

void CMainStatusBar::ShowOnlineTime(DWORD seconds)
{
    SetPaneText(cmd::kPaneOnlineTime, PaneQ(GetLangText(80096) + ": " + FormatOnlineTime(seconds)));
}

void CMainStatusBar::ShowDeviceCounts(CVMgrDevice& model)
{
    const int mode = theUIConfig.UI_DispStatusBarDevCounts;
    if (mode != 1 && mode != 2)
        return;
    const CVMgrDevice::StateCounts counts = model.CountStates();
    const int a = counts.onlineInService;
    const int b = counts.offlineDamaged;
    const int c = counts.inMaintenance;
    const int t = static_cast<int>(model.GetDeviceCount());
    const DeviceRates rates = ComputeDeviceRates(b, c, t);
    char text[512];
    if (mode == 1) {
        std::snprintf(text, sizeof(text), "%s:%d / %s:%d / %s:%d / %s:%d     %s:%.2f%% / %s:%.2f%%",
                      GetLangText(80105).c_str(), a, GetLangText(80106).c_str(), b, GetLangText(80133).c_str(), c,
                      GetLangText(80107).c_str(), t, GetLangText(80108).c_str(), rates.intact,
                      GetLangText(80109).c_str(), rates.damage);
        SetPaneText(cmd::kPaneDevCounts, QString::fromUtf8(text));
        const int alarming = counts.alarming;
        std::snprintf(text, sizeof(text), "%s:%d", GetLangText(80137).c_str(), alarming);
        // The normal colour is passed explicitly, since without one the pane would stay red after
        // the count returns to 0.
        SetPaneText(cmd::kPaneDiskAlarm, QString::fromUtf8(text), alarming ? QColor(255, 0, 0) : kPaneTextColor);
    } else {
        std::snprintf(text, sizeof(text), "%s:%.2f%%", GetLangText(80108).c_str(), rates.intact);
        SetPaneText(cmd::kPaneDevCounts, QString::fromUtf8(text));
    }
}
