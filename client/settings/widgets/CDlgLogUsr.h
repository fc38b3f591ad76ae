// The user-log page: the company's operators in a combo box (the user-list
// download) and the log of what one or all of them did within a date and
// time range, 100 rows a page (the user-log query). The main window shows
// it as the one page of a modal sheet (CUserLogSheet).
//
// The server client's callbacks copy and post; rows cross as posted
// messages owning their 96-byte block. A user list that cannot be opened or
// started counts as its failure: text 35023, query and page buttons stay
// disabled. Controls carry their resource ids as object names.
// User-interface thread.
#pragma once

#include "client/services/ICommandDialog.h"
#include "client/settings/IUserLogCalls.h"
#include "client/settings/SettingsRules.h"
#include "platform/ui/PostedEvent.h"

#include <QDialog>
#include <QWidget>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;
class QTreeWidget;

class CDlgLogUsr : public QWidget {
    Q_OBJECT
public:
    explicit CDlgLogUsr(QWidget* parent = nullptr, IUserLogCalls* calls = nullptr);
    ~CDlgLogUsr() override;

    // The page becomes active: loads the user list while it is not loaded.
    void OnSetActive();
    // The query button and Enter.
    void OnQuery();
    void OnPrevious();
    void OnNext();

    bool UsersLoaded() const { return m_usersLoaded; }
    bool IsQuerying() const { return static_cast<bool>(m_queryHandle); }
    QTreeWidget* List() const { return m_list; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct UserRecord {
        int id;
        std::string name;
    };
    static void OnUserListMsg(int type, int value, void* user);
    static void OnUserListData(int kind, const void* record, void* user);
    static void OnLogMsg(int type, int code, void* user);
    static void OnLogData(int kind, const void* record, int length, void* user);

    // The downloads' posts from the library's threads.
    struct UserListMsg {
        int type = 0;
        int value = 0;
    };
    struct LogMsg {
        int type = 0;
        int value = 0;
    };
    using LogRow = std::unique_ptr<std::array<uint8_t, kUserLogRowBytes>>;
    friend class CPostedAccess;
    void OnPosted(UserListMsg msg) { HandleUserListMsg(msg.type, msg.value); }
    void OnPosted(LogMsg msg) { HandleLogMsg(msg.type, msg.value); }
    void OnPosted(LogRow row) { HandleLogRow(row.release()); }
    void HandleUserListMsg(int type, int value);
    void HandleLogRow(std::array<uint8_t, kUserLogRowBytes>* row);
    void HandleLogMsg(int type, int value);
    void StartQuery();
    void EndQuery();
    void CloseUserList();
    void ClearRows();
    void SetConditionsEnabled(bool on);
    void SetPageText(bool blank);
    void OnUserChanged(int index);
    const UserRecord* FindUser(int id) const;

    IUserLogCalls& m_calls;
    QComboBox* m_users;
    QDateEdit* m_beginDate;
    QDateEdit* m_endDate;
    QTimeEdit* m_beginTime;
    QTimeEdit* m_endTime;
    QTreeWidget* m_list;
    QPushButton* m_queryButton;
    QPushButton* m_previous;
    QPushButton* m_next;
    QLabel* m_status;
    QLabel* m_pageText;

    CUserLogSession<&IUserLogCalls::EndUserList> m_userList{&m_calls};
    CUserLogSession<&IUserLogCalls::EndLogQuery> m_queryHandle{&m_calls};
    std::mutex m_usersMutex; // the list grows on the server client's thread
    std::vector<UserRecord> m_usersLoading;
    std::vector<UserRecord> m_userRecords;
    bool m_usersLoaded = false;
    bool m_paging = false;
    bool m_nextAsked = false;
    int m_page = 0;
    std::vector<uint32_t> m_queryIds;
    settings::UserLogTime m_begin, m_end;
    int m_lastQueryIndex = -1;
    std::vector<std::array<uint8_t, kUserLogRowBytes>*> m_rows;
};

// The modal sheet of the user log (main window, ShowUserLog).
class CUserLogSheet : public IPagedDialog {
public:
    explicit CUserLogSheet(IUserLogCalls* calls = nullptr) : m_calls(calls) {}
    void Run(QWidget* parent, int page) override;

private:
    IUserLogCalls* m_calls;
};
