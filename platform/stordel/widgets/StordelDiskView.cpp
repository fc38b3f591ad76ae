/*
 * Shows the recording roots with their free space in an editable list and stores the list on
 * request. Edits stay in the widget until Apply, which checks each root again and then hands the
 * whole list and the reserve to the disk manager. Every refusal, whether from adding or applying,
 * appears in the same label below the list. Callers hold a number instead of a pointer; a map of
 * weak pointers turns it back into the widget, which its parent owns and may destroy at any time.
 */
#include "platform/stordel/widgets/StordelDiskView.h"

#include "base/LocalPath.h"
#include "platform/stordel/Stordel.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStorageInfo>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

namespace {

// The view's texts in the language STO_SetLanguage chose.
struct ViewTexts {
    // Both tables in Texts fill these by position, so a new text must go to the same place here
    // and in each table.
    const char *root, *free, *add, *remove, *reserve, *gone, *tooLong, *noLegacy, *noRoot, *notWritten, *askRemove;
};

ViewTexts Texts()
{
    static const ViewTexts english = {
        "Recording root",
        "Free (MiB)",
        "Add...",
        "Remove",
        "Keep free (MiB):",
        "gone",
        "The recording root is too long: at most %1 bytes, so that every record file below it keeps a path of at "
        "most 255 bytes. Choose a shorter folder:",
        "The recording root cannot be kept: record searches cannot carry the character %1 of",
        "Add a recording root: local recordings need at least one folder to go to. Nothing was stored.",
        "The recording roots could not be written to the settings file: they hold until the client closes.",
        "Remove the recording root %1 from the list? The recordings already in it stay on the disk."};
    static const ViewTexts chinese = {"录像根目录",
                                      "可用空间 (MiB)",
                                      "添加...",
                                      "删除",
                                      "保留空间 (MiB):",
                                      "已不存在",
                                      "录像根目录过长：最多 %1 字节，以保证其下每个录像文件的路径不超过 255 "
                                      "字节。请选择较短的文件夹：",
                                      "无法保存录像根目录：录像搜索无法传递字符 %1，所在目录：",
                                      "请添加录像根目录：本地录像至少需要一个保存文件夹。未保存任何设置。",
                                      "录像根目录无法写入设置文件：仅在客户端关闭前有效。",
                                      "从列表中删除录像根目录 %1 吗？其中已有的录像仍保留在磁盘上。"};
    // The language is asked on every call, but labels and headers are set once in the constructor:
    // a later change reaches only messages and the "gone" mark.
    return STO_IsChinese() ? chinese : english;
}

// Why a folder cannot be a recording root, in the view's language; empty
// when it can.
QString RootRefusal(const QString& folder)
{
    // The closing slash is added before measuring because the stored root will have it. The size
    // is in UTF-8 bytes, so a Chinese character usually counts as three.
    std::string root = folder.toStdString();
    if (root.empty() || root.back() != '/')
        root += '/';
    const size_t maxBytes = STO_GetMaxRootBytes();
    const ViewTexts texts = Texts();
    if (root.size() > (maxBytes != 0 ? maxBytes : kMaxLocalPathBytes) || CheckLocalPath(root) != LocalPathFit::Fits)
        return QString::fromUtf8(texts.tooLong).arg(maxBytes != 0 ? maxBytes : kMaxLocalPathBytes) + "\n" + folder;
    // The first character that record searches cannot carry; empty when all of them can be.
    const QString character = QString::fromStdString(FirstCharWithoutLegacyForm(root));
    if (character.isEmpty())
        return QString();
    // toUcs4 joins a surrogate pair into one code point. It is written in hexadecimal with at
    // least four digits: 233 becomes "00e9", then "00E9". The folder is appended after the arg
    // calls, so a percent sign in its name is not taken for a placeholder.
    const QString code = QString("%1").arg(character.toUcs4().value(0), 4, 16, QChar('0')).toUpper();
    return QString::fromUtf8(texts.noLegacy).arg(QString("%1 (U+%2)").arg(character, code)) + "\n" + folder;
}

// A snapshot of the manager's settings: roots and reserve are read once, on construction. The
// order of the rows matters, as a row's position becomes the root's index when the list is
// applied.
class CDiskView : public QWidget {
public:
    explicit CDiskView(QWidget* parent) : QWidget(parent)
    {
        setObjectName("StordelDiskView");
        m_roots = new QTreeWidget(this);
        m_roots->setObjectName("roots");
        m_roots->setColumnCount(2);
        const ViewTexts texts = Texts();
        m_roots->setHeaderLabels({QString::fromUtf8(texts.root), QString::fromUtf8(texts.free)});
        m_roots->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        m_roots->setRootIsDecorated(false);
        auto* add = new QPushButton(QString::fromUtf8(texts.add), this);
        add->setObjectName("add");
        auto* remove = new QPushButton(QString::fromUtf8(texts.remove), this);
        remove->setObjectName("remove");
        m_reserve = new QSpinBox(this);
        m_reserve->setObjectName("reserve");
        m_reserve->setRange(0, 1024 * 1024);
        m_reserve->setValue(STO_GetReserveMb());
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(add);
        buttons->addWidget(remove);
        buttons->addStretch();
        buttons->addWidget(new QLabel(QString::fromUtf8(texts.reserve), this));
        buttons->addWidget(m_reserve);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_roots);
        // Why a root was refused, until the next choice.
        m_refusal = new QLabel(this);
        m_refusal->setObjectName("refusal");
        m_refusal->setWordWrap(true);
        m_refusal->setStyleSheet("color: #c00000");
        m_refusal->hide();
        layout->addWidget(m_refusal);
        layout->addLayout(buttons);
        for (const std::string& root : STO_GetRoots())
            AddRoot(QString::fromStdString(root));
        connect(add, &QPushButton::clicked, this, [this] {
            const QString folder = QFileDialog::getExistingDirectory(this);
            // A cancelled dialog returns an empty name and leaves an earlier refusal on show.
            // Otherwise ShowRefusal replaces the old text, and its true result lets the folder in.
            if (!folder.isEmpty() && ShowRefusal(RootRefusal(folder)))
                AddRoot(folder);
        });
        connect(remove, &QPushButton::clicked, this, [this] { RemoveCurrentRoot(); });
    }

    void AddRoot(const QString& folder)
    {
        // The free space is read once, when the row is made, and is not refreshed while the view
        // is open. Shifting by 20 turns bytes into MiB.
        QStorageInfo storage(folder);
        auto* item = new QTreeWidgetItem(m_roots);
        item->setText(0, folder);
        item->setText(1, storage.isValid() ? QString::number(storage.bytesAvailable() >> 20)
                                           : QString::fromUtf8(Texts().gone));
    }

    // Shows why a root is refused (nothing for an empty text); true when
    // there is nothing to say.
    bool ShowRefusal(const QString& text)
    {
        m_refusal->setText(text);
        m_refusal->setVisible(!text.isEmpty());
        return text.isEmpty();
    }

    // The operator's Remove: asked first, nothing happens without a
    // chosen root.
    void RemoveCurrentRoot()
    {
        QTreeWidgetItem* item = m_roots->currentItem();
        if (!item)
            return;
        const QString question = QString::fromUtf8(Texts().askRemove).arg(item->text(0));
        // No is the default button, so pressing Enter at once keeps the root.
        if (QMessageBox::question(this, window()->windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) != QMessageBox::Yes)
            return;
        // Deleting the item also takes it out of the tree. The manager keeps the root until Apply.
        delete item;
        ShowRefusal(QString());
    }

    // Returns 0 once everything is stored, else 1 with the reason in the label. The first refused
    // row is selected and ends the check, so the roots go over together or not at all.
    int Apply()
    {
        std::vector<std::string> roots;
        for (int i = 0; i < m_roots->topLevelItemCount(); ++i) {
            const QString folder = m_roots->topLevelItem(i)->text(0);
            // A root kept from before the limits were known is refused too:
            // nothing is stored until every root can take its files.
            if (!ShowRefusal(RootRefusal(folder))) {
                m_roots->setCurrentItem(m_roots->topLevelItem(i));
                return 1;
            }
            roots.push_back(folder.toStdString());
        }
        if (roots.empty()) {
            ShowRefusal(QString::fromUtf8(Texts().noRoot));
            return 1;
        }
        // A failure here concerns only the settings file: the manager already uses the new roots
        // and reserve, which is what the message tells the user.
        if (STO_SetRoots(roots, m_reserve->value()) != 0) {
            ShowRefusal(QString::fromUtf8(Texts().notWritten));
            return 1;
        }
        return 0;
    }

private:
    QTreeWidget* m_roots;
    QSpinBox* m_reserve;
    QLabel* m_refusal;
};

// QPointer turns null when the parent destroys a view. The entry itself stays, so a lookup has to
// expect a known number without a widget.
std::map<int, QPointer<CDiskView>> g_views; // user-interface thread only
int g_nextView = 1;

} // namespace

int STO_CreateDiskView(void* parent, int* view)
{
    if (!parent || !view)
        return 1;
    // The void pointer must have been made from a QWidget*, since this cast cannot adjust a
    // pointer to another type.
    auto* frame = static_cast<QWidget*>(parent);
    auto* created = new CDiskView(frame);
    // A frame without a layout gets one, so that the view fills it and follows its size.
    if (!frame->layout())
        new QVBoxLayout(frame);
    frame->layout()->addWidget(created);
    *view = g_nextView++;
    g_views[*view] = created;
    return 0;
}

int STO_ApplyDiskView(int view)
{
    auto it = g_views.find(view);
    if (it == g_views.end() || !it->second)
        return 1;
    return it->second->Apply();
}

QWidget* STO_DiskViewWidget(int view)
{
    auto it = g_views.find(view);
    // Null both for an unknown number and for a view already destroyed.
    return it == g_views.end() ? nullptr : it->second.data();
}
