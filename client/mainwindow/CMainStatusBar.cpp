#include "client/mainwindow/CMainStatusBar.h"

#include "client/core/CUIConfig.h"
#include "client/core/LangTexts.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/MainCommandIds.h"

#include <QLabel>
#include <QStatusBar>

#include <cstdio>

namespace {

const QColor kPaneTextColor(54, 95, 145);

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
        SetPaneText(pane.id, QString(), kPaneTextColor);
    }
    if (theUIConfig.UI_DispStatusBarDevCounts == 0 && !theUIConfig.UI_StatusBarDevOnlineRatio.empty())
        SetPaneText(cmd::kPaneDevCounts, PaneQ(GetLangText(80108) + ":" + theUIConfig.UI_StatusBarDevOnlineRatio));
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
        SetPaneText(cmd::kPaneDiskAlarm, QString::fromUtf8(text), alarming ? QColor(255, 0, 0) : kPaneTextColor);
    } else {
        std::snprintf(text, sizeof(text), "%s:%.2f%%", GetLangText(80108).c_str(), rates.intact);
        SetPaneText(cmd::kPaneDevCounts, QString::fromUtf8(text));
    }
}
