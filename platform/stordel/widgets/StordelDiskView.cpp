#include "platform/stordel/widgets/StordelDiskView.h"

#include "platform/stordel/Stordel.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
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
    const char *root, *free, *add, *remove, *reserve, *gone;
};

ViewTexts Texts()
{
    static const ViewTexts english = {"Recording root", "Free (MiB)", "Add...", "Remove", "Keep free (MiB):", "gone"};
    static const ViewTexts chinese = {"录像根目录", "可用空间 (MiB)", "添加...", "删除", "保留空间 (MiB):", "已不存在"};
    return STO_IsChinese() ? chinese : english;
}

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
        layout->addLayout(buttons);
        for (const std::string& root : STO_GetRoots())
            AddRoot(QString::fromStdString(root));
        connect(add, &QPushButton::clicked, this, [this] {
            const QString folder = QFileDialog::getExistingDirectory(this);
            if (!folder.isEmpty())
                AddRoot(folder);
        });
        connect(remove, &QPushButton::clicked, this, [this] { delete m_roots->currentItem(); });
    }

    void AddRoot(const QString& folder)
    {
        QStorageInfo storage(folder);
        auto* item = new QTreeWidgetItem(m_roots);
        item->setText(0, folder);
        item->setText(1, storage.isValid() ? QString::number(storage.bytesAvailable() >> 20)
                                           : QString::fromUtf8(Texts().gone));
    }

    int Apply()
    {
        std::vector<std::string> roots;
        for (int i = 0; i < m_roots->topLevelItemCount(); ++i)
            roots.push_back(m_roots->topLevelItem(i)->text(0).toStdString());
        if (roots.empty())
            return 1;
        return STO_SetRoots(roots, m_reserve->value());
    }

private:
    QTreeWidget* m_roots;
    QSpinBox* m_reserve;
};

std::map<int, QPointer<CDiskView>> g_views; // user-interface thread only
int g_nextView = 1;

} // namespace

int STO_CreateDiskView(void* parent, int* view)
{
    if (!parent || !view)
        return 1;
    auto* frame = static_cast<QWidget*>(parent);
    auto* created = new CDiskView(frame);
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
    return it == g_views.end() ? nullptr : it->second.data();
}
