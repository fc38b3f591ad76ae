#include "PrintService.h"

#include <QPrintDialog>
#include <QPrinter>

namespace {

class CQtPrintDialogService : public IPrintDialogService {
public:
    bool ChoosePrinter(QWidget* parent, QPrinter* printer) override
    {
        QPrintDialog dialog(printer, parent);
        // All pages, no selection and no page numbers: a print job here is
        // one sheet per copy. Printing to a file stays offered: a machine
        // without a printer still prints to PDF.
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
