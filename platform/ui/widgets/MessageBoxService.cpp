#include "platform/ui/widgets/MessageBoxService.h"

#include "platform/ui/widgets/WindowLoops.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The refusing answer of a box closed without a button: OK for a notice.
int RefusingAnswer(MessageButtons buttons)
{
    return buttons == MessageButtons::Ok ? IDOK : buttons == MessageButtons::YesNo ? IDNO : IDCANCEL;
}

std::function<QString(MessageButtonWord)> g_buttonTexts; // user-interface thread only
std::function<QString()> g_title;                        // user-interface thread only

QString BoxTitle()
{
    const QString named = g_title ? g_title() : QString();
    return named.isEmpty() ? QApplication::applicationDisplayName() : named;
}

QMessageBox* MakeBox(QWidget* parent, const QString& text, MessageButtons buttons)
{
    QMessageBox::StandardButtons set = QMessageBox::Ok;
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (buttons) {
    case MessageButtons::Ok:
        break;
    case MessageButtons::OkCancel:
        set = QMessageBox::Ok | QMessageBox::Cancel;
        icon = QMessageBox::Question;
        break;
    case MessageButtons::YesNo:
        set = QMessageBox::Yes | QMessageBox::No;
        icon = QMessageBox::Question;
        break;
    case MessageButtons::YesNoCancel:
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        icon = QMessageBox::Question;
        break;
    }
    auto* box = new QMessageBox(icon, BoxTitle(), text, set, parent);
    if (g_buttonTexts) {
        const std::pair<QMessageBox::StandardButton, MessageButtonWord> words[] = {
            {QMessageBox::Ok, MessageButtonWord::Ok},
            {QMessageBox::Cancel, MessageButtonWord::Cancel},
            {QMessageBox::Yes, MessageButtonWord::Yes},
            {QMessageBox::No, MessageButtonWord::No}};
        for (const auto& [standard, word] : words) {
            QAbstractButton* button = box->button(standard);
            const QString named = button ? g_buttonTexts(word) : QString();
            if (!named.isEmpty())
                button->setText(named);
        }
    }
    return box;
}

int AnswerOf(int button, MessageButtons buttons)
{
    switch (button) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return RefusingAnswer(buttons);
    }
}

// Qt's file dialog writes the files' dates in the system's locale: in the
// program's (the default locale) instead.
class CFileDatesInLanguage : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        constexpr int kDateColumn = 3;
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (files && role == Qt::DisplayRole && index.column() == kDateColumn)
            return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

// The detail view's size and date columns as wide as their longest texts
// in the program's language (Qt sizes them for its English).
void FitFileColumns(QFileDialog* dialog)
{
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree)
        return;
    constexpr int kSizeColumn = 1;
    constexpr int kDateColumn = 3;
    QHeaderView* header = tree->header();
    const QFontMetrics fm(tree->font());
    const QLocale locale;
    const int pad = 2 * fm.horizontalAdvance(QLatin1Char('M'));
    int size = header->sectionSizeHint(kSizeColumn);
    for (qint64 bytes : {qint64(999), qint64(1023) * 1024 + 1000, qint64(1023) * 1024 * 1024 * 1024})
        size = std::max(size, fm.horizontalAdvance(locale.formattedDataSize(bytes)) + pad);
    const QString date = locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat);
    header->resizeSection(kSizeColumn, size);
    header->resizeSection(kDateColumn,
                          std::max(header->sectionSizeHint(kDateColumn), fm.horizontalAdvance(date) + pad));
    // The name's column takes what the others leave, so the size and date
    // stay inside the view instead of past its edge behind a scroll bar.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

// A file or folder as Qt's static pickers ask for it, the dates in the
// program's language.
QString PickFile(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                 QFileDialog::AcceptMode accept, QFileDialog::FileMode mode)
{
    const QFileInfo info(path);
    const bool folderGiven = path.isEmpty() || info.isDir() || mode == QFileDialog::Directory;
    QFileDialog dialog(parent, caption, folderGiven ? path : info.absolutePath(), filter);
    dialog.setAcceptMode(accept);
    dialog.setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!folderGiven)
        dialog.selectFile(info.fileName());
    dialog.setProxyModel(new CFileDatesInLanguage(&dialog));
    FitFileColumns(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.front();
}

class CQtMessageBoxService : public IMessageBoxService {
public:
    int MessageBox(QWidget* parent, const QString& text, MessageButtons buttons) override
    {
        std::unique_ptr<QMessageBox> box(MakeBox(parent, text, buttons));
        return AnswerOf(box->exec(), buttons);
    }

    void OpenMessageBox(QWidget* parent, const QString& text, MessageButtons buttons,
                        std::function<void(int)> done) override
    {
        QMessageBox* box = MakeBox(parent, text, buttons);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // One answer: the button, or none (0) when the box goes with its
        // parent, whose destruction may be under way.
        auto answered = std::make_shared<bool>(false);
        auto finish = [answered, done = std::move(done)](int answer) {
            if (!std::exchange(*answered, true) && done)
                done(answer);
        };
        QObject::connect(box, &QMessageBox::finished, box, [box, finish, buttons] {
            finish(AnswerOf(box->standardButton(box->clickedButton()), buttons));
        });
        QObject::connect(box, &QObject::destroyed, [finish] { finish(0); });
        // Without modality: the window under the box stays free, so the
        // operator can close it (and the client) while the box is open; the
        // box stays above its window.
        box->setWindowModality(Qt::NonModal);
        std::erase_if(m_open, [](const QPointer<QMessageBox>& open) { return !open; });
        m_open.push_back(box);
        box->show();
    }

    void CloseOpenBoxes() override
    {
        std::vector<QPointer<QMessageBox>> open;
        open.swap(m_open);
        for (const QPointer<QMessageBox>& box : open) {
            // No button clicked: the refusing answer.
            if (box && box->isVisible())
                box->done(QDialog::Rejected);
        }
    }

    QString OpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) override
    {
        return PickFile(parent, caption, folder, filter, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
    }

    QString SaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter) override
    {
        return PickFile(parent, caption, path, filter, QFileDialog::AcceptSave, QFileDialog::AnyFile);
    }

    QString FolderName(QWidget* parent, const QString& caption, const QString& folder) override
    {
        return PickFile(parent, caption, folder, QString(), QFileDialog::AcceptOpen, QFileDialog::Directory);
    }

private:
    std::vector<QPointer<QMessageBox>> m_open; // boxes of OpenMessageBox (answered ones become null)
};

CQtMessageBoxService g_qtService;
IMessageBoxService* g_service = &g_qtService; // user-interface thread only

// The boxes of UiMessageBox open now (0 or 1: a box never opens inside
// another), the notices held meanwhile and the work waiting for no box.
int g_openBoxes = 0;
int g_runningLoops = 0; // boxes whose caller waits on the stack for the answer
QString g_openText;
struct HeldNotice {
    QPointer<QWidget> parent;
    QString text;
};
std::deque<HeldNotice> g_heldNotices;
struct WaitingWork {
    QPointer<QObject> context;
    std::function<void()> work;
};
std::deque<WaitingWork> g_waitingWork;
std::deque<WaitingWork> g_waitingLoopWork; // waits for no box's loop only
bool g_releasePosted = false;

void ReleaseHeld();

void PostRelease()
{
    if (g_releasePosted || (g_heldNotices.empty() && g_waitingWork.empty() && g_waitingLoopWork.empty()))
        return;
    g_releasePosted = true;
    // After the closed box's caller has gone on with its answer.
    QTimer::singleShot(0, qApp, [] {
        g_releasePosted = false;
        ReleaseHeld();
    });
}

// One held notice or one waiting work at a time, each after the box before
// it has closed: never one inside another.
void ReleaseHeld()
{
    if (g_runningLoops == 0 && !g_waitingLoopWork.empty()) {
        WaitingWork waiting = std::move(g_waitingLoopWork.front());
        g_waitingLoopWork.pop_front();
        if (waiting.context && waiting.work)
            waiting.work();
        PostRelease();
        return;
    }
    if (g_openBoxes > 0)
        return;
    if (!g_heldNotices.empty()) {
        HeldNotice notice = std::move(g_heldNotices.front());
        g_heldNotices.pop_front();
        // A notice whose window has gone is still shown, without a parent;
        // the release goes on once it is closed.
        UiMessageBoxAsync(notice.parent.data(), notice.text, MessageButtons::Ok, nullptr);
        return;
    } else if (!g_waitingWork.empty()) {
        WaitingWork waiting = std::move(g_waitingWork.front());
        g_waitingWork.pop_front();
        if (waiting.context && waiting.work)
            waiting.work();
    }
    PostRelease();
}

} // namespace

void SetMessageBoxButtonTexts(std::function<QString(MessageButtonWord)> texts)
{
    g_buttonTexts = std::move(texts);
}

void SetMessageBoxTitle(std::function<QString()> title)
{
    g_title = std::move(title);
}

IMessageBoxService& GetMessageBoxService()
{
    return *g_service;
}

void SetMessageBoxService(IMessageBoxService* service)
{
    g_service = service ? service : &g_qtService;
}

int UiMessageBox(QWidget* parent, const QString& text, MessageButtons buttons)
{
    // The client is closing: nothing more is asked or told.
    if (AreWindowLoopsRefused())
        return RefusingAnswer(buttons);
    if (g_openBoxes > 0) {
        if (buttons != MessageButtons::Ok)
            return buttons == MessageButtons::YesNo ? IDNO : IDCANCEL;
        bool known = text == g_openText;
        for (const HeldNotice& held : g_heldNotices)
            known = known || held.text == text;
        if (!known)
            g_heldNotices.push_back({parent, text});
        return IDOK;
    }
    ++g_openBoxes;
    ++g_runningLoops;
    g_openText = text;
    const int answer = GetMessageBoxService().MessageBox(parent, text, buttons);
    --g_openBoxes;
    --g_runningLoops;
    g_openText.clear();
    PostRelease();
    return answer;
}

void UiMessageBoxAsync(QWidget* parent, const QString& text, MessageButtons buttons, QObject* context,
                       std::function<void(int)> done)
{
    const bool hasContext = context != nullptr;
    auto answer = [guard = QPointer<QObject>(context), hasContext, done = std::move(done)](int value) {
        if (value != 0 && done && (!hasContext || guard))
            done(value);
    };
    if (g_openBoxes > 0 || AreWindowLoopsRefused()) {
        answer(UiMessageBox(parent, text, buttons)); // refused or held at once
        return;
    }
    ++g_openBoxes;
    g_openText = text;
    // A service that answers in place runs the box's loop inside the call.
    ++g_runningLoops;
    GetMessageBoxService().OpenMessageBox(parent, text, buttons,
                                          [answered = false, answer = std::move(answer)](int value) mutable {
                                              if (std::exchange(answered, true))
                                                  return;
                                              --g_openBoxes;
                                              g_openText.clear();
                                              answer(value);
                                              PostRelease();
                                          });
    --g_runningLoops;
    PostRelease();
}

void CloseMessageBoxes()
{
    g_heldNotices.clear();
    GetMessageBoxService().CloseOpenBoxes();
}

bool IsMessageBoxOpen()
{
    return g_openBoxes > 0;
}

bool IsMessageBoxLoopRunning()
{
    return g_runningLoops > 0;
}

void RunWhenNoMessageBox(QObject* context, std::function<void()> work)
{
    if (!work)
        return;
    if (g_openBoxes == 0 && g_heldNotices.empty() && g_waitingWork.empty()) {
        work();
        return;
    }
    g_waitingWork.push_back({context, std::move(work)});
    PostRelease();
}

void RunWhenNoMessageBoxLoop(QObject* context, std::function<void()> work)
{
    if (!work)
        return;
    if (g_runningLoops == 0 && g_waitingLoopWork.empty()) {
        work();
        return;
    }
    g_waitingLoopWork.push_back({context, std::move(work)});
    PostRelease();
}
