/*
 * Serves the record search panel by opening other windows for it. Device picking, pictures, the
 * download folder and the playback each run a dialog that lives on the stack for one call, so the
 * method returns only after the operator has closed it. Answers come back through out-parameters,
 * which are written only when the operator confirms. Notices go to the main window and event lines
 * to the event pane.
 */
#include "client/karvela/CRecSearchHost.h"

#include "client/device/CDlgDevList.h"
#include "client/export/CExportData.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/recsearch/CDlgDevPlayback.h"
#include "client/recsearch/CDlgRecSearch.h"
#include "client/services/CMainServices.h"
#include "client/settings/widgets/SmallSettingsDialogs.h"
#include "client/snapshot/SnapshotPlace.h"
#include "client/snapshot/widgets/CDlgPicPreview.h"
#include "client/snapshot/widgets/CDlgSnapshot.h"

#include <QTreeWidget>

void CRecSearchHost::Popup(const std::string& text, const std::string& title)
{
    // The panel's notices break their lines with "\r" alone too.
    std::string lines;
    // Each "\r" becomes one "\n", and a "\n" right after it is skipped so that "\r\n" doesn't give
    // two breaks: "a\rb\r\nc" turns into "a\nb\nc". A lone "\n" passes through unchanged, and a
    // "\r" at the very end is handled by the bounds check.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            lines += text[i];
        }
    }
    // The notice is dropped when no main window exists.
    if (*m_current)
        (*m_current)->ShowPopupMessage(lines, title);
}

void CRecSearchHost::AddSystemEvent(_tagEventInfo* line)
{
    m_services->eventPane->AddSystemEvent(line);
}

bool CRecSearchHost::Choose(QWidget* parent, bool channelRequired, int* deviceId, int* channel)
{
    // Both pickers come through here: the search panel with channelRequired false, the playback's
    // host with true. The options must be set before DoModal, which runs the dialog to its end.
    CDlgDevList picker(m_model.devices, parent);
    picker.UseCopyOfLive();
    picker.SetMultiSelect(false);
    picker.SetChannelRequired(channelRequired);
    // Any result but 1 leaves deviceId and channel as the caller had them.
    if (picker.DoModal() != 1)
        return false;
    *deviceId = picker.GetDevId();
    *channel = picker.GetChannel();
    return true;
}

bool CRecSearchHost::ChooseDevice(QWidget* parent, int* deviceId, int* channel)
{
    return Choose(parent, false, deviceId, channel);
}

// A downloaded picture in the snapshot dialog, where it lies.
void CRecSearchHost::ShowPicture(QWidget* parent, const std::string& path)
{
    CDlgSnapshot dialog(m_model, parent);
    dialog.SetShownPath(path);
    dialog.DoModal();
}

void CRecSearchHost::PreviewPictures(QWidget* parent, const std::vector<_IDNRecFileInfo>& rows, int row)
{
    // Declared before the dialog that uses it, so it is destroyed after it.
    const CModelFormatLookup lookup(m_model);
    CDlgPicPreview dialog(lookup, parent);
    dialog.SetList(rows, row);
    dialog.DoModal();
}

void CRecSearchHost::ShowInFolder(const std::string& path)
{
    ShowFileInFolder(path);
}

bool CRecSearchHost::AskDownloadFolder(QWidget* parent, const std::string& names, std::string* folder)
{
    CDlgPathSet dialog(parent);
    dialog.SetFileName(QString::fromStdString(names));
    // Accepting with an empty path counts as a cancel, so a true result always comes with a
    // non-empty folder.
    if (dialog.exec() != QDialog::Accepted || dialog.GetSavePath().isEmpty())
        return false;
    *folder = dialog.GetSavePath().toStdString();
    return true;
}

void CRecSearchHost::ExportList(QWidget* parent, QTreeWidget* list, const std::string& title)
{
    CExportData exporter;
    exporter.Export(list->model(), QString::fromStdString(title), parent);
}

// The playback opens with the selected recording's day and span; its
// device picker asks for a channel.
void CRecSearchHost::OpenPlayback(const RecPlaybackSpan& span)
{
    // The playback gets the nested host and not this object, because its device picker has to
    // insist on a channel.
    CDlgDevPlayback dialog(m_model, &m_playbackHost);
    dialog.SetPlaybackSpan(span);
    dialog.exec();
}
