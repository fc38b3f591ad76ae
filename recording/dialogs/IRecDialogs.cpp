// The dialog exports of a build with widgets.
#include "recording/dialogs/CDlgRec.h"
#include "recording/include/Ostrana.h"

#include <QApplication>

namespace {

template <typename Dialog>
int RunModal(void** dialogOut)
{
    // A plain QCoreApplication cannot carry widgets, so the call then returns 1 with a null
    // pointer.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (dialogOut)
            *dialogOut = nullptr;
        return 1;
    }
    {
        // The constructor fills dialogOut before exec() blocks; the inner block destroys the
        // dialog before the pointer is cleared.
        Dialog dialog(dialogOut);
        dialog.exec();
    }
    if (dialogOut)
        *dialogOut = nullptr; // the dialog is gone
    return 0;
}

} // namespace

int IREC_ManageRec(void*, void** dialog)
{
    return RunModal<CDlgRec>(dialog);
}

int IREC_ManageRecOCX(void*, void** dialog)
{
    return RunModal<CDlgRecOCX>(dialog);
}

int IREC_ShowRecInfo(void*, void** dialog)
{
    return RunModal<CDlgInfo>(dialog);
}
