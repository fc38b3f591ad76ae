// The print dialog: every print job asks for its printer through one
// replaceable service, so tests answer it without a modal window (for
// instance with a PDF file and a copy count). The default service shows
// Qt's print dialog. User-interface thread only.
#pragma once

class QPrinter;
class QWidget;

// What a print job asks of the dialog.
struct PrintDialogOptions {
    // Printing to a file is not offered, as long as the machine has a
    // printer to offer instead (without one, a file is the only way out).
    bool hidePrintToFile = false;
};

class IPrintDialogService {
public:
    virtual ~IPrintDialogService() = default;
    // Lets the operator choose the printer, the copies and the collation
    // into printer; false when cancelled.
    virtual bool ChoosePrinter(QWidget* parent, QPrinter* printer, const PrintDialogOptions& options) = 0;
};

// The service in use (Qt's print dialog unless replaced).
IPrintDialogService& GetPrintDialogService();
// Replaces the service; null restores Qt's dialog. The service must
// outlive its installation.
void SetPrintDialogService(IPrintDialogService* service);
