// Printing a curve window: the print page dialog (landscape or portrait),
// the print driver CPrinter (printer dialog, document "Print", one sheet per
// copy, each drawn by its own call of the page callback, pages in the
// orientation asked for) and the page callback that lays a paper painter
// out on the sheet and draws the window's samples of its current range
// (in landscape on a page that stays taller than wide, turned a quarter
// turn so that the chart's long side runs along the page's), and the print
// command of a curve window.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QRect>

#include <functional>

class CWndDrawCurve;
class QPainter;
class QRadioButton;
class QPrinter;

class CDlgStatisticSpeedPrintPageSet : public QDialog {
public:
    explicit CDlgStatisticSpeedPrintPageSet(QWidget* parent = nullptr);
    // 0 landscape, 1 portrait.
    int GetOrientation() const { return m_orientation; }

    // Replaces the modal run (tests): returns IDOK or IDCANCEL and the
    // orientation; null restores the dialog.
    using Runner = std::function<int(int* orientation)>;
    static void SetRunner(Runner runner);
    // Runs the dialog (or the runner); IDOK and the orientation, or IDCANCEL.
    static int Ask(QWidget* parent, int* orientation);

private:
    int m_orientation = 0;
    QRadioButton* m_landscape;
    QRadioButton* m_portrait;
};

class CPrinter {
public:
    // Page number from 1, the painter on the printer, the drawing rectangle
    // (0, 0, page width, page height), printer to screen resolution ratios,
    // the user pointer and value.
    using PageCallback = void (*)(int page, QPainter& painter, const QRect& rect, double ratioX, double ratioY,
                                  void* user, int value);

    CPrinter();
    virtual ~CPrinter();
    void SetPageCallback(PageCallback callback, void* user, int value);
    // The pages' orientation the print dialog starts with (portrait unless
    // set); the operator may still change it there.
    void SetLandscape(bool landscape) { m_landscape = landscape; }
    // The print job; false when cancelled or the document or a page did
    // not start or was aborted.
    bool Print(QWidget* parent = nullptr);
    double RatioX() const { return m_ratioX; }
    int Copies() const { return m_copies; }

protected:
    virtual void DrawPage(int page, QPainter& painter, const QRect& rect);

private:
    double m_ratioX = 1.0;
    double m_ratioY = 1.0;
    int m_pageHeight = 0;
    int m_pageWidth = 0;
    int m_copies = 0;
    bool m_landscape = false;
    PageCallback m_callback = nullptr;
    void* m_user = nullptr;
    int m_value = 0;
};

// The page callback of every curve window (user: the CWndDrawCurve).
void PrintCurvePage(int page, QPainter& painter, const QRect& rect, double ratioX, double ratioY, void* user,
                    int value);
// The print command of a curve window: the message of an empty chart when
// there is nothing to print, else the print page dialog (its orientation kept
// by the window) and the print job.
void PrintCurveWindow(CWndDrawCurve& window);
