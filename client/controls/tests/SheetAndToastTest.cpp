#include "client/controls/CPPSheet.h"
#include "client/controls/CPopupToast.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(CPPSheet, OkSitsBottomRightWithTheStoredCaptionAndCancelIsHidden)
{
    CPPSheet sheet("Settings", nullptr, 1);
    sheet.AddPage(new QWidget, "one");
    sheet.AddPage(new QWidget, "two");
    sheet.SetOkButtonText("Close");
    EXPECT_TRUE(sheet.OkButton()->text().isEmpty()); // set when the sheet exists
    sheet.resize(400, 300);
    sheet.show();
    EXPECT_EQ("Close", sheet.OkButton()->text());
    EXPECT_EQ(1, sheet.GetActiveIndex());
    EXPECT_FALSE(sheet.CancelButton()->isVisible());
    const QRect ok = sheet.OkButton()->geometry();
    EXPECT_EQ(400 - 10, ok.right() + 1);
    EXPECT_EQ(300 - 28, ok.top());
    sheet.SetOkButtonText("Apply");
    EXPECT_EQ("Apply", sheet.OkButton()->text());
}

TEST(CPPSheet, ReturnPressesOkAndEscapeCancels)
{
    CPPSheet sheet("s");
    sheet.AddPage(new QWidget, "one");
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(QDialog::Accepted, sheet.result());
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(QDialog::Rejected, sheet.result());
}

TEST(CPopupToast, SizedAroundItsTextAndClosesItselfAfterItsTime)
{
    QPointer<CPopupToast> toast = new CPopupToast("line one\r\nsecond line", "Title");
    EXPECT_EQ("line one\nsecond line", toast->Text());
    const QFontMetrics fm(toast->font());
    const QSize text = fm.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop, toast->Text()).size();
    EXPECT_EQ(text.height() + CPopupToast::kMargin + CPopupToast::kTitleHeight, toast->height());
    EXPECT_GE(toast->width(), text.width() + CPopupToast::kMargin);
    EXPECT_EQ(QRect(0, 2, text.width() + 10, 14), toast->TitleRect());
    EXPECT_TRUE(toast->windowFlags() & Qt::FramelessWindowHint);

    toast->ShowNotice();
    EXPECT_TRUE(toast->isVisible());
    EXPECT_TRUE(toast->IsCloseTimerRunning());
    toast->OnCloseTimer();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(toast.isNull()); // closed and deleted
}

TEST(CPopupToast, TheCloseButtonClosesAtOnce)
{
    QPointer<CPopupToast> toast = new CPopupToast("x", "a longer title than the text");
    toast->ShowNotice();
    toast->CloseButton()->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(toast.isNull());
}

} // namespace
