/*
 * Checks the property sheet's buttons and keys, and the life, size and placing of popup notices.
 * Sheets are shown before their geometry or visibility is read, since captions and layout are
 * settled by then. Notices delete themselves on closing, so they are made with new and watched
 * through QPointer, and the posted deletion is run by hand before the pointer is tested. The
 * stacking test opens more notices than a column holds and compares both where they are and where
 * they will rest.
 */
#include "client/controls/CPPSheet.h"
#include "client/controls/CPopupToast.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CPPSheet, OkSitsBottomRightWithTheStoredCaptionAndCancelIsHidden)
{
    // The last argument is the page to open on, counted from 0, so page "two" is expected to be
    // active.
    CPPSheet sheet("Settings", nullptr, 1);
    sheet.AddPage(new QWidget, "one");
    sheet.AddPage(new QWidget, "two");
    sheet.SetOkButtonText("Close");
    EXPECT_TRUE(sheet.OkButton()->text().isEmpty()); // set when the sheet exists
    sheet.resize(400, 300);
    sheet.show();
    EXPECT_EQ("Close", sheet.OkButton()->text());
    EXPECT_EQ(1, sheet.GetActiveIndex());
    // Meaningful only after show: children of a hidden window report themselves as not visible
    // anyway.
    EXPECT_FALSE(sheet.CancelButton()->isVisible());
    const QRect ok = sheet.OkButton()->geometry();
    // QRect::right() is the last pixel inside, hence the + 1. The button ends 10 pixels from the
    // sheet's right edge, at 390.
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
    // The sheet is only hidden by the first key and can be shown again. A new QDialog reports
    // Rejected as well, so the Escape check says something only after Return has set Accepted.
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(QDialog::Rejected, sheet.result());
}

TEST(CPopupToast, SizedAroundItsTextAndClosesItselfAfterItsTime)
{
    QPointer<CPopupToast> toast = new CPopupToast("line one\r\nsecond line", "Title");
    EXPECT_EQ("line one\nsecond line", toast->Text());
    const QFontMetrics fm(toast->font());
    // The 2000 x 2000 box is just ample room, so the measured size depends on the text alone.
    // Text() is measured because its line ends are already converted.
    const QSize text = fm.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop, toast->Text()).size();
    EXPECT_EQ(text.height() + CPopupToast::kMargin + CPopupToast::kTitleHeight, toast->height());
    EXPECT_GE(toast->width(), text.width() + CPopupToast::kMargin);
    EXPECT_EQ(QRect(0, 2, text.width() + 10, 14), toast->TitleRect());
    EXPECT_TRUE(toast->windowFlags() & Qt::FramelessWindowHint);

    toast->ShowNotice();
    EXPECT_TRUE(toast->isVisible());
    EXPECT_TRUE(toast->IsCloseTimerRunning());
    // Called directly instead of waiting for the timer to run out.
    toast->OnCloseTimer();
    // Deletion is posted, not immediate. No event loop runs here, so without this call the pointer
    // would still be set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(toast.isNull()); // closed and deleted
}

// The text is drawn in the whole of its bounding box, inside the notice:
// a box one pixel short clipped the last line's underscores (a download's
// file name).
TEST(CPopupToast, TheTextIsDrawnWholeInsideTheNotice)
{
    // May live on the stack because it is neither shown nor closed; a closed notice deletes
    // itself.
    CPopupToast toast("Device:Bus 1\nSave to:/home/operator/Downloads/CH01_2026_12_14_", "Download");
    const QFontMetrics fm(toast.font());
    const QSize text = fm.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop, toast.Text()).size();
    EXPECT_EQ(text, toast.TextRect().size());
    EXPECT_TRUE(toast.rect().contains(toast.TextRect()));
    EXPECT_GT(toast.TextRect().top(), toast.TitleRect().bottom());
}

// Notices open together never cover each other, while they slide in nor
// once they rest: each rests above those open, in a column further left
// once a column is full, inside the screen's free area; a closed notice's
// place is the next one's.
TEST(CPopupToast, NoticesOpenTogetherStackWithoutCoveringEachOther)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QString text = "Device:Bus 1\nFile:/mnt/sd1/CH01_20261214.264\nSave to:/home/operator/Downloads";
    std::vector<QPointer<CPopupToast>> toasts;
    // More than one column of the screen holds.
    const int count = area.height() / CPopupToast(text, "Download").height() + 2;
    // Captures by reference, so each call sees the notices opened so far. A failed ASSERT leaves
    // only this lambda and the test goes on.
    auto noneCovers = [&](const char* when) {
        for (size_t i = 0; i < toasts.size(); ++i) {
            ASSERT_FALSE(toasts[i].isNull());
            EXPECT_TRUE(area.contains(toasts[i]->RestingRect())) << when << " " << i;
            for (size_t j = i + 1; j < toasts.size(); ++j) {
                // While a notice slides, its geometry differs from its resting place, so overlap
                // is checked for both.
                EXPECT_FALSE(toasts[i]->RestingRect().intersects(toasts[j]->RestingRect())) << when << " " << i << j;
                EXPECT_FALSE(toasts[i]->geometry().intersects(toasts[j]->geometry())) << when << " " << i << j;
            }
        }
    };
    for (int i = 0; i < count; ++i) {
        toasts.push_back(new CPopupToast(i % 2 ? text : "Recording started", "Download"));
        toasts.back()->ShowNotice();
        noneCovers("sliding");
        // A fifth of the slide time, so the next notice opens while earlier ones are still moving.
        QTest::qWait(CPopupToast::kAnimationMs / 5);
        noneCovers("sliding");
    }
    // The extra 100 ms lets the last slide finish.
    QTest::qWait(CPopupToast::kAnimationMs + 100);
    noneCovers("resting");
    // right() and bottom() are inclusive on both sides, so the first notice sits exactly in the
    // corner of the free area.
    EXPECT_EQ(QPoint(area.right(), area.bottom()), toasts[0]->geometry().bottomRight());
    EXPECT_LT(toasts[1]->geometry().bottom(), toasts[0]->geometry().top());
    EXPECT_LT(toasts.back()->geometry().right(), toasts[0]->geometry().left()) << "a second column";

    // The lowest one closes: the next notice takes its place.
    const QRect freed = toasts[0]->geometry();
    toasts[0]->CloseButton()->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Its pointer is null by now, which noneCovers would report as a failure.
    toasts.erase(toasts.begin());
    toasts.push_back(new CPopupToast("Recording started", "Download"));
    toasts.back()->ShowNotice();
    // The resting place is compared because the slide has only begun. Notice 0 had this same text,
    // so the new one needs the same room.
    EXPECT_EQ(freed.bottomRight(), toasts.back()->RestingRect().bottomRight());
    QTest::qWait(CPopupToast::kAnimationMs + 100);
    noneCovers("after a close");
    // Notices left open would outlive the test and keep their places on the screen.
    for (auto& toast : toasts)
        toast->CloseButton()->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
