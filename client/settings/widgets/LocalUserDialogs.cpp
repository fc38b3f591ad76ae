/*
 * Shows the accounts held by a CLocalUserList and lets the user add, delete or choose one. Tree
 * rows hold an index into that list and no text of their own, so adding or deleting changes the
 * list first and then calls Fill to make the rows anew. Tree positions double as account indexes,
 * which is why the tree must stay unsorted. New accounts come from DlgUserInfo, which copies its
 * public fields into the controls in exec and back in accept, so cancelling leaves the fields
 * untouched. A chosen account is copied to m_result before the dialog ends.
 */
#include "client/settings/widgets/LocalUserDialogs.h"

#include "client/core/CZuqClientApp.h"
#include "client/core/DialogHelpers.h"
#include "client/core/LangMessageBox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Texts this window adds: a save that failed, a file that cannot be read.
constexpr int kTextSaveFailed = 80900;
constexpr int kTextUnreadable = 80901;

// fromStdString reads the bytes as UTF-8, the encoding toStdString produces when OnAdd fills an
// account.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

QLabel* Label(QWidget* parent, const char* id, int textId)
{
    auto* label = new QLabel(LangText(textId), parent);
    label->setObjectName(id);
    return label;
}

// Values outside 1 to 3 get the text of type 0, the same fallback AccountRow::data uses for its
// index.
QString LinkTypeText(int type)
{
    switch (type) {
    case 1:
        return LangText(80077);
    case 2:
        return LangText(80078);
    case 3:
        return LangText(80079);
    default:
        return LangText(80076);
    }
}

// A row of the account list. Its texts are made from the account when the
// view asks for them (only the rows in sight are drawn), so listing a
// thousand accounts makes no text per cell. A row past the end of the list
// (between a change of the list and the rows made anew) shows nothing.
class AccountRow : public QTreeWidgetItem {
public:
    // Keeps references to the dialog's list and text array, so both must outlive the row. Taking
    // the array by reference fixes its size at four in the type.
    AccountRow(const CLocalUserList& accounts, const QString (&linkTypes)[4], size_t row)
        : m_accounts(accounts), m_linkTypes(linkTypes), m_row(row)
    {
    }

    QVariant data(int column, int role) const override
    {
        // Display and edit roles both give the account's text, as QTreeWidgetItem itself treats
        // them as one. Other roles, such as font or alignment, go to the base class.
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QTreeWidgetItem::data(column, role);
        if (m_row >= m_accounts.Accounts().size())
            return {};
        const LocalAccount& account = m_accounts.Accounts()[m_row];
        switch (column) {
        case 0:
            return Q(account.name);
        case 1:
            return Q(account.user);
        case 2:
            return Q(account.server);
        case 3:
            // The test keeps the index inside the array: type 2 reads entry 2, while 7 or -1 reads
            // entry 0.
            return m_linkTypes[account.linkType >= 1 && account.linkType <= 3 ? account.linkType : 0];
        case 4:
            // Pairs 1 with 3.5.X and anything else with 3.6.X, matching the data values of the
            // version combo in DlgUserInfo. The two places have to change together.
            return account.version == 1 ? QStringLiteral("3.5.X") : QStringLiteral("3.6.X");
        default:
            return {};
        }
    }

private:
    const CLocalUserList& m_accounts;
    const QString (&m_linkTypes)[4];
    size_t m_row;
};

} // namespace

// ---- DlgUserInfo -------------------------------------------------------------------

DlgUserInfo::DlgUserInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName("310");
    auto* form = new QFormLayout;
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName("1198");
    m_userEdit = new QLineEdit(this);
    m_userEdit->setObjectName("1705");
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName("1706");
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_serverEdit = new QLineEdit(this);
    m_serverEdit->setObjectName("1707");
    m_linkCombo = new QComboBox(this);
    m_linkCombo->setObjectName("1708");
    m_versionCombo = new QComboBox(this);
    m_versionCombo->setObjectName("1709");
    form->addRow(Label(this, "1258", 80266), m_nameEdit);
    form->addRow(Label(this, "1701", 10101), m_userEdit);
    form->addRow(Label(this, "1702", 10102), m_passwordEdit);
    form->addRow(Label(this, "1703", 10107), m_serverEdit);
    form->addRow(Label(this, "1704", 80080), m_linkCombo);
    form->addRow(Label(this, "1710", 39819), m_versionCombo);
    m_ok = new QPushButton(LangText(10001), this);
    m_ok->setObjectName("1");
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(LangText(10003), this);
    cancel->setObjectName("2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &DlgUserInfo::accept);
    connect(cancel, &QPushButton::clicked, this, &DlgUserInfo::reject);
    // An account without a name would never be listed again.
    connect(m_nameEdit, &QLineEdit::textChanged, this, &DlgUserInfo::UpdateOk);
}

// Loads the controls from the public fields on each run, so callers set the fields first. Showing
// the dialog by show() or open() would skip this and leave both combos empty.
int DlgUserInfo::exec()
{
    BringWindowToFront(this);
    m_linkCombo->clear();
    m_linkCombo->addItem(LangText(80076), 0);
    m_linkCombo->addItem(LangText(80077), 1);
    m_linkCombo->addItem(LangText(80078), 2);
    m_linkCombo->addItem(LangText(80079), 3);
    m_linkCombo->setCurrentIndex(0);
    // findData gives -1 for a type that is not listed, and the first row then stays selected;
    // accept would write 0 back in that case.
    if (int at = m_linkCombo->findData(m_linkType); at >= 0)
        m_linkCombo->setCurrentIndex(at);
    m_versionCombo->clear();
    m_versionCombo->addItem("V3.6.X", 0);
    m_versionCombo->addItem("V3.5.X", 1);
    m_versionCombo->setCurrentIndex(0);
    if (int at = m_versionCombo->findData(m_version); at >= 0)
        m_versionCombo->setCurrentIndex(at);
    m_nameEdit->setText(m_name);
    m_userEdit->setText(m_user);
    m_passwordEdit->setText(m_password);
    m_serverEdit->setText(m_server);
    // Needed besides the textChanged connection: setting an empty name on an empty edit emits no
    // signal, and OK would stay enabled for a new account.
    UpdateOk();
    return QDialog::exec();
}

void DlgUserInfo::UpdateOk()
{
    m_ok->setEnabled(!m_nameEdit->text().trimmed().isEmpty());
}

void DlgUserInfo::accept()
{
    // Repeats the button's condition because accept() is public and can be reached without the
    // button. Trimming serves the test alone; a name typed with outer spaces is stored with them.
    if (m_nameEdit->text().trimmed().isEmpty())
        return;
    m_name = m_nameEdit->text();
    m_user = m_userEdit->text();
    m_password = m_passwordEdit->text();
    m_server = m_serverEdit->text();
    m_linkType = m_linkCombo->currentData().toInt();
    m_version = m_versionCombo->currentData().toInt();
    QDialog::accept();
}

// ---- DlgLocalUser --------------------------------------------------------------------

DlgLocalUser::DlgLocalUser(QWidget* parent, const std::string& file, const std::string& templateFile)
    : QDialog(parent), m_runEntry([](DlgUserInfo* entry) { return entry->exec() == QDialog::Accepted; })
{
    setObjectName("309");
    setWindowTitle(LangText(80910));
    m_list = new QTreeWidget(this);
    m_list->setObjectName("1257");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({LangText(80266), LangText(10101), LangText(10107), LangText(80080), LangText(39819)});
    // Five widths for the five header labels, in the column order that AccountRow::data answers.
    const int widths[] = {150, 100, 150, 100, 60};
    for (int i = 0; i < 5; ++i)
        m_list->setColumnWidth(i, widths[i]);
    m_add = new QPushButton(LangText(80911), this);
    m_add->setObjectName("1004");
    m_delete = new QPushButton(LangText(80912), this);
    m_delete->setObjectName("1005");
    auto* close = new QPushButton(LangText(80913), this);
    close->setObjectName("2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(600, 320);
    connect(m_add, &QPushButton::clicked, this, &DlgLocalUser::OnAdd);
    connect(m_delete, &QPushButton::clicked, this, &DlgLocalUser::OnDelete);
    connect(close, &QPushButton::clicked, this, &DlgLocalUser::reject);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { ChooseRow(m_list->indexOfTopLevelItem(item)); });

    const std::string path = file.empty() ? theApp.GetAppDataPath() + "LocalUser.xml" : file;
    const std::string templ = templateFile.empty() ? theApp.GetProgramFolder() + "LocalUser.xml.default" : templateFile;
    const CLocalUserList::OpenResult opened = m_accounts.Open(path, templ);
    // Kept for showEvent, since the dialog is not on screen yet during construction. Fill still
    // runs, so the window opens with whatever accounts the list holds.
    if (opened == CLocalUserList::OpenResult::Unreadable || opened == CLocalUserList::OpenResult::Missing)
        m_openMessage = LangText(kTextUnreadable).arg(Q(path));
    Fill();
}

void DlgLocalUser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    BringWindowToFront(this);
    if (!m_openMessage.isEmpty()) {
        // Copied and cleared before it is shown, so another show event, even one arriving while
        // the message is up, does not repeat it.
        const QString message = m_openMessage;
        m_openMessage.clear();
        ShowMessage(message, this);
    }
}

DlgLocalUser::~DlgLocalUser()
{
    // Qt would delete this child in the base class destructor, after m_accounts and m_linkTypes
    // are gone, leaving the rows with dangling references. Deleting it here also takes it off the
    // parent's child list, so it is not deleted twice.
    delete m_list;
}

// Must follow every change of m_accounts, because a row's index is its position when it was made.
// clear() deletes the old rows and with them the selection; the tree owns the new ones once they
// are added.
void DlgLocalUser::Fill()
{
    m_list->clear();
    for (int type = 0; type < 4; ++type)
        m_linkTypes[type] = LinkTypeText(type);
    // The rows are made whole and join the list at once: the view hears
    // of them once, not once per row.
    const size_t count = m_accounts.Accounts().size();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(count));
    for (size_t row = 0; row < count; ++row)
        rows.push_back(new AccountRow(m_accounts, m_linkTypes, row));
    m_list->addTopLevelItems(rows);
    // Set again on each fill, so reaching the limit disables the button and a deletion can enable
    // it.
    m_add->setEnabled(m_accounts.CanAdd());
}

void DlgLocalUser::OnAdd()
{
    // The button is disabled in this state, but the method is public and can be called directly.
    if (!m_accounts.CanAdd())
        return;
    DlgUserInfo entry(this);
    if (!m_runEntry(&entry))
        return;
    LocalAccount account;
    account.name = entry.m_name.toStdString();
    account.user = entry.m_user.toStdString();
    account.password = entry.m_password.toStdString();
    account.server = entry.m_server.toStdString();
    account.linkType = entry.m_linkType;
    account.version = entry.m_version;
    // The rows are rebuilt whether or not saving worked, so they match the list in memory before
    // the failure message appears.
    const bool saved = m_accounts.Add(account);
    Fill();
    if (!saved)
        ShowMessage(LangText(kTextSaveFailed).arg(Q(m_accounts.FileName())), this);
}

void DlgLocalUser::OnDelete()
{
    // All positions are gathered before anything is removed, so they refer to the unchanged list:
    // selecting the second and fourth account passes 1 and 3. They come in the order of
    // selectedItems(), which is not sorted here.
    std::vector<int> rows;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        rows.push_back(m_list->indexOfTopLevelItem(item));
    if (rows.empty())
        return;
    const bool saved = m_accounts.Delete(rows);
    Fill();
    if (!saved)
        ShowMessage(LangText(kTextSaveFailed).arg(Q(m_accounts.FileName())), this);
}

void DlgLocalUser::ChooseRow(int row)
{
    // Covers a row of -1, which indexOfTopLevelItem gives for an item it does not find, as well as
    // direct calls with a row past the end. The dialog then stays open and m_result is unchanged.
    if (row < 0 || static_cast<size_t>(row) >= m_accounts.Accounts().size())
        return;
    m_result = m_accounts.Accounts()[static_cast<size_t>(row)];
    accept();
}
