/*
 * Edits the alarm linkage rules of one device at a time. Selecting a device in the tree loads its
 * rule from the store into m_record; the controls show the item of one alarm kind, and changing
 * the kind writes them back before the next item is loaded. Nothing reaches the store until Save,
 * SaveAndCopy or SetAsDefault passes through CollectRecord, which checks the input. m_dirty marks
 * unsaved edits and leads to a question on leaving the device or closing, while m_loading keeps
 * changes made by the code from setting it.
 */
#include "client/alarm/widgets/CDlgAlarmSetup.h"

#include "base/CodePage.h"
#include "client/alarm/core/CArmAction.h"
#include "client/alarm/widgets/AlarmTexts.h"
#include "client/alarm/widgets/CDlgVideoCloseSet.h"
#include "client/core/CUIConfig.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/devtree/DeviceTreeIcons.h"
#include "client/model/CVDvsDevice.h"
#include "client/session/CAlarmLinkage.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "platform/ui/widgets/TimePickers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Title text -> alarm type of the fixed kinds, then the optional ones with
// the setting that shows each.
struct Kind {
    int textId;
    int type;
};
constexpr Kind kFixedKinds[] = {{31004, 2},  {31006, 4}, {31008, 6},  {31012, 10}, {31013, 11}, {31024, 15},
                                {31023, 14}, {31011, 9}, {31025, 18}, {31021, 16}, {31022, 66}};

// Wraps at one day: 86399 gives 23:59:59, while 86400 gives 00:00:00 and 90061 gives 01:01:01.
QTime TimeOfSecond(uint32_t second)
{
    second %= 86400;
    return QTime(static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
}

// Inverse of TimeOfSecond within a day: 01:01:01 gives 3600 + 60 + 1 = 3661.
uint32_t SecondOfTime(const QTime& time)
{
    return static_cast<uint32_t>(time.hour() * 3600 + time.minute() * 60 + time.second());
}

// A button, named after its control id.
QPushButton* NewButton(QWidget* parent, int id, int textId)
{
    auto* button = new QPushButton(LangQ(textId), parent);
    button->setObjectName(QString::number(id));
    return button;
}

// Returns the widget with its own type, so a control can be created, named and stored in one
// expression.
template <class T>
T* Named(T* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

} // namespace

CDlgAlarmSetup::CDlgAlarmSetup(CVMgrDevice& live, CArmAction* store, IAlarmSetupHost& host, QWidget* parent)
    : QDialog(parent), m_store(store), m_host(host), m_wavFolder(host.AlarmWavFolder())
{
    setObjectName("189");
    setWindowTitle(LangQ(30001));
    // The order matters: FillKinds and RefreshSoundList need the combo boxes that BuildControls
    // creates.
    BuildControls();
    FillKinds();
    RefreshSoundList();
    // The tree and the channel names come from this copy, so the dialog does not follow later
    // changes of the live model.
    live.CopyTo(&m_model);
    m_view = std::make_unique<CQtDevTreeView>(m_tree);
    m_view->SetImages(DeviceTreeIcons());
    m_model.BuildTree(m_view.get(), GetLangText(11003), false);
    m_scheduleOn->setChecked(true);
    // Connected only once m_view and m_model are filled, because OnTreeSelection reads both.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) { OnTreeSelection(current, previous); });
    // The root is no device: the rule controls stay disabled until one is chosen.
    m_tree->setCurrentItem(m_tree->topLevelItemCount() ? m_tree->topLevelItem(0) : nullptr);
    EnableRuleControls(false);
}

CDlgAlarmSetup::~CDlgAlarmSetup() = default;

void CDlgAlarmSetup::BuildControls()
{
    m_tree = Named(new QTreeWidget(this), 1004);
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumWidth(220);

    m_kind = Named(new QComboBox(this), 1230);
    m_videoOn = Named(new QCheckBox(LangQ(30012), this), 1197);
    m_channel = Named(new QComboBox(this), 1116);
    m_stream = Named(new QComboBox(this), 1117);
    m_stream->addItem(LangQ(16055));
    m_stream->hide();
    m_stream->setEnabled(false);
    m_soundOn = Named(new QCheckBox(LangQ(30013), this), 1198);
    m_sound = Named(new QComboBox(this), 1118);
    m_test = NewButton(this, 1135, 30024);
    m_count = Named(new QLineEdit(this), 1120);
    // The validator only limits typing, to 0-9999; the narrower range of 1-10 is checked in
    // SaveItem, and only when sound is on.
    m_count->setValidator(new QIntValidator(0, 9999, m_count));
    m_mapOn = Named(new QCheckBox(LangQ(30007), this), 1202);
    // When hidden, the box still carries the stored value from LoadItem to SaveItem unchanged.
    m_mapOn->setVisible(theUIConfig.map_hide_all == 0);
    m_recordOn = Named(new QCheckBox(LangQ(30031), this), 1208);
    m_seconds = Named(new QLineEdit(this), 1121);
    m_seconds->setValidator(new QIntValidator(0, 9999, m_seconds));
    // Hidden, so the user cannot switch the schedule off; its state comes from the record, and
    // CollectRecord ticks it before storing.
    m_scheduleOn = Named(new QCheckBox(LangQ(30005), this), 1200);
    m_scheduleOn->hide();
    m_from = Named(new CTimePicker(this), 1125);
    m_to = Named(new CTimePicker(this), 1126);
    for (QTimeEdit* edit : {m_from, m_to})
        edit->setDisplayFormat("HH:mm:ss");

    auto* rules = Named(new QGroupBox(LangQ(30002), this), 1033);
    auto* grid = new QGridLayout(rules);
    int row = 0;
    grid->addWidget(Named(new QLabel(LangQ(30003), rules), 1203), row, 0);
    grid->addWidget(m_kind, row++, 1, 1, 3);
    grid->addWidget(m_videoOn, row, 0);
    grid->addWidget(Named(new QLabel(LangQ(30004), rules), 1030), row, 1);
    grid->addWidget(m_channel, row++, 2, 1, 2);
    grid->addWidget(m_stream, row++, 2, 1, 2);
    grid->addWidget(m_soundOn, row, 0);
    grid->addWidget(Named(new QLabel(LangQ(30006), rules), 1204), row, 1);
    grid->addWidget(m_sound, row, 2);
    grid->addWidget(m_test, row++, 3);
    grid->addWidget(Named(new QLabel(LangQ(30009), rules), 1205), row, 1);
    grid->addWidget(m_count, row, 2);
    // This range text and the one for the seconds are fixed here and have to match the limits in
    // SaveItem.
    grid->addWidget(new QLabel("(1-10)", rules), row++, 3);
    grid->addWidget(m_mapOn, row++, 0, 1, 4);
    grid->addWidget(m_recordOn, row, 0);
    grid->addWidget(Named(new QLabel(LangQ(30010), rules), 1206), row, 1);
    grid->addWidget(m_seconds, row, 2);
    grid->addWidget(new QLabel("(30-300s)", rules), row++, 3);

    auto* window = Named(new QGroupBox(LangQ(30032), this), 1045);
    auto* times = new QHBoxLayout(window);
    times->addWidget(m_scheduleOn);
    times->addWidget(Named(new QLabel(LangQ(30011), window), 1207));
    times->addWidget(m_from);
    times->addWidget(Named(new QLabel(LangQ(30027), window), 1213));
    times->addWidget(m_to);

    auto* buttons = new QGridLayout();
    const std::pair<int, int> buttonTexts[] = {{1051, 30022}, {1194, 30023}, {1052, 30028},
                                               {1053, 30029}, {1014, 39041}, {1089, 39764}};
    int column = 0;
    for (const auto& [id, text] : buttonTexts) {
        QPushButton* button = NewButton(this, id, text);
        m_buttons.push_back(button);
        buttons->addWidget(button, column / 3, column % 3);
        ++column;
    }
    m_buttons.push_back(m_test);
    auto* remark = Named(new QLabel(LangQ(30030), this), 1085);
    remark->setWordWrap(true);
    m_folderPath = Named(new QLabel(QString::fromStdString(m_wavFolder), this), 1273);
    m_folderPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* close = NewButton(this, 2, 10002);

    auto* right = new QVBoxLayout();
    right->addWidget(rules);
    right->addWidget(window);
    right->addLayout(buttons);
    right->addWidget(remark);
    auto* folderRow = new QHBoxLayout();
    folderRow->addWidget(Named(new QLabel(LangQ(30034), this), 1272));
    folderRow->addWidget(m_folderPath, 1);
    right->addLayout(folderRow);
    right->addStretch(1);
    right->addWidget(close, 0, Qt::AlignRight);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(right, 2);

    connect(m_kind, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { OnKindChanged(i); });
    // These four boxes also decide which other controls are usable, unlike the map box, which only
    // marks an edit.
    for (QCheckBox* box : {m_videoOn, m_soundOn, m_recordOn, m_scheduleOn})
        connect(box, &QCheckBox::toggled, this, [this] {
            UpdateEnabling();
            MarkDirty();
        });
    connect(m_mapOn, &QCheckBox::toggled, this, [this] { MarkDirty(); });
    for (QLineEdit* edit : {m_count, m_seconds})
        connect(edit, &QLineEdit::textChanged, this, [this] { MarkDirty(); });
    // activated fires only for a choice made by the user, so filling the list or setting an index
    // in code marks nothing.
    connect(m_channel, qOverload<int>(&QComboBox::activated), this, [this] { MarkDirty(); });
    connect(m_sound, qOverload<int>(&QComboBox::activated), this, [this] {
        m_soundChanged = true;
        MarkDirty();
    });
    for (QTimeEdit* edit : {m_from, m_to})
        connect(edit, &QTimeEdit::timeChanged, this, [this] { MarkDirty(); });
    connect(Button(1051), &QPushButton::clicked, this, [this] { Save(); });
    connect(Button(1194), &QPushButton::clicked, this, [this] { SaveAndCopy(); });
    connect(Button(1052), &QPushButton::clicked, this, [this] { SetAsDefault(); });
    connect(Button(1053), &QPushButton::clicked, this, [this] { LoadDefault(); });
    connect(Button(1014), &QPushButton::clicked, this, [this] {
        CDlgVideoCloseSet dialog(this);
        dialog.exec();
    });
    connect(Button(1089), &QPushButton::clicked, this, [this] {
        if (QDir(QString::fromStdString(m_wavFolder)).exists())
            m_host.OpenFolder(m_wavFolder);
    });
    connect(m_test, &QPushButton::clicked, this, [this] { PlayTest(); });
    // reject is virtual, so this reaches the override below and its question about unsaved edits.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QPushButton* CDlgAlarmSetup::Button(int id) const
{
    return findChild<QPushButton*>(QString::number(id));
}

// Builds the list in three parts: the fixed kinds, the optional kinds whose setting is not zero,
// and the eight inputs, which must stay last because SetInputEntries removes them from the end.
// The alarm type is kept as item data, since the indexes shift with the optional kinds.
void CDlgAlarmSetup::FillKinds()
{
    for (const Kind& kind : kFixedKinds)
        m_kind->addItem(LangQ(kind.textId), kind.type);
    const struct {
        int textId;
        int type;
        int setting;
    } optional[] = {
        {80047, 101, theUIConfig.UI_StatisticControl_CustomerStatistic},
        {80054, 103, theUIConfig.UI_StatisticControl_OilAbnomalStatistic},
        {80098, 102, theUIConfig.UI_StatisticControl_KaoQinStatistic},
        {80174, 111, theUIConfig.UI_StatisticControl_CHUANFFXHStatistic},
        {80184, 200, theUIConfig.UI_StatisticControl_PROHIBITTIME_RUNStatistic},
        {80009, 104, theUIConfig.UI_StatisticControl_DevLineOutAlarmStatistic},
        {80012, 105, theUIConfig.UI_StatisticControl_DevAreaOutAlarmStatistic},
        {80015, 106, theUIConfig.UI_StatisticControl_DevAreaSpeedAlarmStatistic},
    };
    for (const auto& kind : optional) {
        if (kind.setting)
            m_kind->addItem(LangQ(kind.textId), kind.type);
    }
    SetInputEntries(nullptr);
    m_kind->setCurrentIndex(0);
    m_kindIndex = 0;
    m_type = m_kind->itemData(0).toInt();
}

// The last eight entries are the inputs 1-8 (types 19-26): the device's
// own input names, or "IO(n)" when its first name is empty.
void CDlgAlarmSetup::SetInputEntries(const CVDvsDevice* device)
{
    // Removing the current entry would otherwise emit a change, and OnKindChanged would save the
    // controls into m_record, which during a change of device still belongs to the device being
    // left.
    const QSignalBlocker block(m_kind);
    // Once the inputs exist, eight entries go and eight come back, so the index still means the
    // same kind. With no optional kinds, the eleven fixed ones take 0-10 and input 1 is index 11.
    const int keep = m_kind->currentIndex();
    while (m_kind->count() && m_kind->itemData(m_kind->count() - 1).toInt() >= 19 &&
           m_kind->itemData(m_kind->count() - 1).toInt() <= 26)
        m_kind->removeItem(m_kind->count() - 1);
    // The first name decides for all eight: if it is set, the others are used as they are, even
    // when empty.
    const bool named = device && !device->GetInputName(0).empty();
    for (int i = 0; i < 8; ++i) {
        const QString text = named ? QString::fromStdString(device->GetInputName(i)) : QString("IO(%1)").arg(i + 1);
        m_kind->addItem(text, 19 + i);
    }
    if (keep >= 0)
        m_kind->setCurrentIndex(keep);
}

void CDlgAlarmSetup::RefreshSoundList()
{
    const QSignalBlocker block(m_sound);
    m_sound->clear();
    // The blank first entry means no file; it is also the fallback when m_soundFile is not in the
    // folder.
    m_sound->addItem(QString());
    const QStringList files = QDir(QString::fromStdString(m_wavFolder)).entryList({"*.wav"}, QDir::Files, QDir::Name);
    m_sound->addItems(files);
    const int found = m_sound->findText(m_soundFile);
    m_sound->setCurrentIndex(found >= 0 ? found : 0);
}

void CDlgAlarmSetup::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Files copied into the folder meanwhile appear when the dialog is
    // active again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        RefreshSoundList();
}

// Switching on enables the main controls first and then lets UpdateEnabling narrow the choice by
// the check boxes. Switching off disables the dependent controls directly, because UpdateEnabling
// returns at once without a device.
void CDlgAlarmSetup::EnableRuleControls(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_kind, m_videoOn, m_soundOn, m_mapOn, m_recordOn, m_from, m_to,
                                                      Button(1051), Button(1194), Button(1052), Button(1053)})
        w->setEnabled(on);
    if (on) {
        UpdateEnabling();
    } else {
        for (QWidget* w : std::initializer_list<QWidget*>{m_channel, m_sound, m_count, m_test, m_seconds})
            w->setEnabled(false);
    }
}

void CDlgAlarmSetup::UpdateEnabling()
{
    if (m_device < 0)
        return;
    m_channel->setEnabled(m_videoOn->isChecked());
    const bool sound = m_soundOn->isChecked();
    m_sound->setEnabled(sound);
    m_count->setEnabled(sound);
    m_test->setEnabled(sound);
    m_seconds->setEnabled(m_recordOn->isChecked());
    m_from->setEnabled(m_scheduleOn->isChecked());
    m_to->setEnabled(m_scheduleOn->isChecked());
}

void CDlgAlarmSetup::MarkDirty()
{
    if (!m_loading)
        m_dirty = true;
}

void CDlgAlarmSetup::Message(int textId)
{
    UiMessageBox(this, LangQ(textId), MessageButtons::Ok);
}

// Selects a device through the tree, or the root for a negative id. setCurrentItem runs
// OnTreeSelection at once, so m_device already tells the outcome: false means the id was not found
// or a failed save kept the old device. For the root, only -1 compares equal.
bool CDlgAlarmSetup::SelectDevice(int deviceId)
{
    DevTreeItem item = deviceId < 0 ? m_view->GetRootItem() : m_model.FindDeviceItem(m_view.get(), deviceId);
    if (!item)
        return false;
    m_tree->setCurrentItem(CQtDevTreeView::Item(item));
    return m_device == deviceId;
}

void CDlgAlarmSetup::OnTreeSelection(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    // Leaving a device with edits: OK saves them (a failed save keeps the
    // device selected), Cancel drops them.
    if (m_device >= 0 && m_dirty && previous) {
        if (UiMessageBox(this, LangQ(30020), MessageButtons::OkCancel) == IDOK && !Save()) {
            // Blocked so that going back does not run this handler again and ask a second time.
            const QSignalBlocker block(m_tree);
            m_tree->setCurrentItem(previous);
            return;
        }
    }
    m_dirty = false;
    if (!current || !CVMgrDevice::IsDeviceItem(m_view.get(), current)) {
        m_device = -1;
        EnableRuleControls(false);
        return;
    }
    const int id = static_cast<int>(m_view->GetItemData(current));
    CVDvsDevice* device = m_model.FindDevice(id);
    // Set before EnableRuleControls, because UpdateEnabling does nothing while m_device is
    // negative.
    m_device = id;
    SetInputEntries(device);
    m_store->GetAction(id, &m_record);
    EnableRuleControls(true);
    LoadRecord();
    m_dirty = false;
}

void CDlgAlarmSetup::reject()
{
    // The client's close ends the dialog with done() and asks nothing.
    if (m_device >= 0 && m_dirty) {
        switch (UiMessageBox(this, LangQ(30035), MessageButtons::YesNoCancel)) {
        case IDYES:
            if (!Save())
                return; // refused or not written: the edits stay here
            break;
        case IDNO:
            break;
        default:
            return; // Cancel, or the box closed: the dialog stays open
        }
    }
    m_dirty = false;
    QDialog::reject();
}

// Shows m_record after a change of device or after LoadDefault. The kind stays as chosen, so its
// item is the one loaded at the end.
void CDlgAlarmSetup::LoadRecord()
{
    m_loading = true;
    m_channel->clear();
    if (CVDvsDevice* device = m_model.FindDevice(m_device)) {
        for (int i = 0; i < device->GetChannelCount(); ++i)
            m_channel->addItem(QString::fromStdString(device->GetChannelName(i)));
    }
    m_channel->setCurrentIndex(m_channel->count() ? 0 : -1);
    m_scheduleOn->setChecked(m_record.enabled != 0);
    m_from->setTime(TimeOfSecond(m_record.activeFrom));
    m_to->setTime(TimeOfSecond(m_record.activeTo));
    m_type = m_kind->currentData().toInt();
    m_kindIndex = m_kind->currentIndex();
    m_loading = false;
    LoadItem(m_type);
}

void CDlgAlarmSetup::LoadItem(int type)
{
    const int index = CAlarmLinkage::ItemOfAlarmType(type);
    if (index < 0)
        return;
    const _tagArmActionItem& item = m_record.item[index];
    m_loading = true;
    m_videoOn->setChecked(item.videoPopup != 0);
    m_soundOn->setChecked(item.sound != 0);
    m_soundFile = QString::fromStdString(GetAnsiField(item.soundFile));
    const int found = m_sound->findText(m_soundFile);
    // found is -1 for a file missing from the list, which shows no selection.
    m_sound->setCurrentIndex(found);
    m_count->setText(QString::number(item.soundRepeat));
    // A stored channel the device does not have shows no selection: with 4 channels, 3 picks the
    // last and 4 gives -1.
    m_channel->setCurrentIndex(item.channel >= 0 && item.channel < m_channel->count() ? item.channel : -1);
    m_mapOn->setChecked(item.mapFocus != 0);
    m_recordOn->setChecked(item.record != 0);
    m_seconds->setText(QString::number(item.recordSeconds));
    UpdateEnabling();
    m_loading = false;
}

// Checks the controls and writes them into the item of the given type in m_record, in memory only.
// Both range checks come before the first write to the item, so a refusal returns false with the
// item unchanged and the focus on the field to correct. A type without an item counts as saved.
bool CDlgAlarmSetup::SaveItem(int type)
{
    const int index = CAlarmLinkage::ItemOfAlarmType(type);
    if (index < 0)
        return true;
    // toInt gives 0 for an empty text, so an empty field fails the range check below when its box
    // is ticked.
    const int count = m_count->text().toInt();
    const int seconds = m_seconds->text().toInt();
    m_soundFile = m_sound->currentText();
    if (m_soundOn->isChecked() && (count < 1 || count > 10)) {
        Message(30021);
        m_count->setFocus();
        return false;
    }
    if (m_recordOn->isChecked() && (seconds < 30 || seconds > 300)) {
        UiMessageBox(this, LangQ(91175).arg(30).arg(300), MessageButtons::Ok);
        m_seconds->setFocus();
        return false;
    }
    _tagArmActionItem& item = m_record.item[index];
    item.videoPopup = m_videoOn->isChecked() ? 1 : 0;
    item.channel = m_channel->currentIndex();
    item.stream = 0;
    item.sound = m_soundOn->isChecked() ? 1 : 0;
    item.soundRepeat = count;
    // Clears the whole array first, so no bytes of a longer earlier name remain behind a shorter
    // one.
    std::memset(item.soundFile, 0, sizeof(item.soundFile));
    SetAnsiField(item.soundFile, m_soundFile.toStdString());
    item.mapFocus = m_mapOn->isChecked() ? 1 : 0;
    item.record = m_recordOn->isChecked() ? 1 : 0;
    // The length is kept also while recording is off.
    item.recordSeconds = static_cast<int16_t>(std::clamp(seconds, -32768, 32767));
    return true;
}

void CDlgAlarmSetup::OnKindChanged(int index)
{
    if (m_device < 0) {
        m_kindIndex = index;
        m_type = m_kind->itemData(index).toInt();
        return;
    }
    // m_type still names the kind being left, so its controls are saved before the index and type
    // move on.
    if (!SaveItem(m_type)) {
        // Returns to the old kind without a signal, because a signal would start this method
        // again.
        const QSignalBlocker block(m_kind);
        m_kind->setCurrentIndex(m_kindIndex);
        return;
    }
    m_kindIndex = index;
    m_type = m_kind->itemData(index).toInt();
    LoadItem(m_type);
}

// Gathers the complete record for storing. SaveItem writes the current kind into m_record even if
// the times are refused afterwards, but out is filled only when all checks have passed.
bool CDlgAlarmSetup::CollectRecord(_tagArmAction* out)
{
    m_scheduleOn->setChecked(true);
    // An empty count is refused even with sound off, where SaveItem would accept it as 0.
    if (m_count->text().isEmpty()) {
        Message(30021);
        return false;
    }
    if (!SaveItem(m_type))
        return false;
    const uint32_t start = SecondOfTime(m_from->time());
    const uint32_t end = SecondOfTime(m_to->time());
    // The end must not lie before the start, so a span across midnight is refused: 22:00 to 06:00
    // gives 79200 and 21600. Equal times pass.
    if (end < start) {
        Message(30026);
        m_to->setFocus();
        return false;
    }
    *out = m_record;
    out->enabled = 1;
    out->activeFrom = start;
    out->activeTo = end;
    return true;
}

bool CDlgAlarmSetup::Save()
{
    _tagArmAction record;
    if (m_device < 0 || !CollectRecord(&record))
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = m_store->SaveActions(&m_device, 1, record);
    QApplication::restoreOverrideCursor();
    // Taken over before the result is looked at, so m_record matches the controls after a failed
    // write too.
    m_record = record;
    m_record.deviceKey = static_cast<uint32_t>(m_device);
    // A rule file that could not be written keeps the edits marked.
    if (!written) {
        Message(30090);
        return false;
    }
    m_dirty = false;
    Message(10010);
    return true;
}

bool CDlgAlarmSetup::SaveAndCopy()
{
    _tagArmAction record;
    // The input is checked before the device choice opens, so a wrong value is reported first. A
    // cancelled or empty choice stores nothing.
    if (!CollectRecord(&record))
        return false;
    std::vector<int> ids;
    if (!m_host.PickDevices(this, &ids) || ids.empty())
        return false;
    m_record = record;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = m_store->SaveActions(ids.data(), static_cast<int>(ids.size()), record);
    QApplication::restoreOverrideCursor();
    if (!written) {
        Message(30090);
        return false;
    }
    // The current device's edits are saved only when it was among the chosen.
    if (std::find(ids.begin(), ids.end(), m_device) != ids.end())
        m_dirty = false;
    Message(10010);
    return true;
}

// Stores the rule as the default only. m_dirty is left alone, because the device's own rule has
// not been saved.
bool CDlgAlarmSetup::SetAsDefault()
{
    _tagArmAction record;
    if (m_device < 0 || !CollectRecord(&record))
        return false;
    if (!m_store->SetDefault(record)) {
        Message(30090);
        return false;
    }
    return true;
}

void CDlgAlarmSetup::LoadDefault()
{
    if (m_device < 0)
        return;
    // Replaces only the record in memory; the device's rule in the store is not touched here.
    m_store->GetDefault(&m_record);
    LoadRecord();
}

void CDlgAlarmSetup::PlayTest()
{
    // The file name is appended to m_wavFolder with no separator between, so the folder handed in
    // by the host has to end with one. The blank entry plays nothing.
    const QString name = m_sound->currentText();
    if (name.isEmpty())
        return;
    std::string error;
    // The operator asked for this sound: a failure shows its reason.
    if (!m_host.PlayAlarmSound(m_wavFolder + name.toStdString(), &error))
        UiMessageBox(this, QString::fromStdString(error), MessageButtons::Ok);
}
