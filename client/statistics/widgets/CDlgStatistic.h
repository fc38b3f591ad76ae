// The statistics window (panel 3 of the main window): the category tree on
// the left, on the right one condition host per condition kind and one
// named page per page kind, exactly one shown at a time; the hidden map
// pane the vehicle map borrows.
//
// The window is built the first time it shows or anything of it is asked
// for. Named pages come from one table of page makers by kind
// (StatisticPageRegistry.h).
//
// User-interface thread only.
#pragma once

#include "client/model/CClientModel.h"
#include "client/services/IStatisticWindow.h"
#include "client/statistics/widgets/IStatisticCategoryOwner.h"
#include "client/statistics/widgets/IStatisticServices.h"
#include "client/statistics/widgets/StatisticPageRegistry.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CDlgStatisticCategory;
class CDlgStatisticPublic;

class CDlgStatistic : public QWidget, public IStatisticWindow, public IStatisticCategoryOwner {
public:
    // model: the client's model the pages show; services: what the pages
    // use of the other windows, kept (not owned), outliving the window.
    CDlgStatistic(const CClientModel& model, IStatisticServices& services, QWidget* parent = nullptr);
    ~CDlgStatistic() override;

    QWidget* Window() override { return this; }
    void ShowConditionHost(int kind) override;
    void ShowNamedPage(int kind) override;
    void OnEventPaneShown(bool) override { LayoutPages(); }

    void LayoutPages();
    void ShowPages(bool show);
    void ShowKindPage(int kind, bool show);
    CDlgStatisticPublic* GetPublicPage(int kind) const;
    QWidget* GetKindPage(int kind) const;
    // The condition kind of the last host chosen in the tree (1 at start).
    int GetCurrentKind() const { return m_currentKind; }
    void SetCurrentKind(int kind) { m_currentKind = kind; }
    CDlgStatisticCategory* Category() const;
    // The page or host the tree shows; null when none.
    QWidget* CurrentPage() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void EnsureBuilt();

    CClientModel m_model;
    IStatisticServices& m_services;
    bool m_built = false;
    std::map<int, CDlgStatisticPublic*> m_hosts;
    std::vector<CDlgStatisticPublic*> m_hostList;
    std::map<int, QWidget*> m_pages;
    CDlgStatisticCategory* m_category = nullptr;
    std::unique_ptr<IStatisticMapPane> m_mapPane;
    int m_currentKind = 1;
};
