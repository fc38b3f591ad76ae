#include "platform/ui/widgets/PrintService.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// Hidden only when a printer is installed: the dialog would otherwise offer
// no destination at all and nothing could be printed.
bool HidePrintToFile(const PrintDialogOptions& options)
{
    return options.hidePrintToFile && !QPrinterInfo::availablePrinters().isEmpty();
}

class CQtPrintDialogService : public IPrintDialogService {
public:
    bool ChoosePrinter(QWidget* parent, QPrinter* printer, const PrintDialogOptions& options) override
    {
        QPrintDialog dialog(printer, parent);
        // All pages, no selection and no page numbers: a print job here is
        // one sheet per copy.
        dialog.setOption(QAbstractPrintDialog::PrintToFile, !HidePrintToFile(options));
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
        dialog.setPrintRange(QAbstractPrintDialog::AllPages);
        return dialog.exec() == QDialog::Accepted;
    }
};

IPrintDialogService* g_service = nullptr;

} // namespace

IPrintDialogService& GetPrintDialogService()
{
    static CQtPrintDialogService qtDialog;
    return g_service ? *g_service : qtDialog;
}

void SetPrintDialogService(IPrintDialogService* service)
{
    g_service = service;
}
