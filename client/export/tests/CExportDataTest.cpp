#include "client/export/CExportData.h"

#include "base/AppFolders.h"
#include "base/TickClock.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/export/tests/ExcelTestSupport.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theApp.LoadLanguage(GetProgramFolder() + "Language/english");
        folder = MakeTempFolder();
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override
    {
        theApp.ReleaseLanguage();
        QDir(Q(folder)).removeRecursively();
    }
    std::string folder;
    CRecordingMessageBoxes boxes;
    CScopedMessageBoxService scoped{&boxes};
    CTextTableModel list{{"Plate", "Company", "Relation", "Status"}, {{"京A1", "O'Brien", "r", "s"}}};
};

TEST_F(ExportTest, AnExportWritesTheFileAndSaysWhere)
{
    boxes.saveFile = Q(folder + "/sub/dir/report"); // no extension: .xlsx is added; folders made
    CExportData().Export(&list, "Fuel report");
    QString path = Q(folder + "/sub/dir/report.xlsx");
    ASSERT_TRUE(QFile::exists(path));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Exported to " + path + ".");
    EXPECT_NE(ReadPart(path.toStdString(), "xl/workbook.xml").find("Fuel_report"), std::string::npos);
}

// The workbook is an .xlsx whatever the operator typed: an .xlsx name is
// kept, another spreadsheet's extension is replaced, never stacked, and a
// name with other dots keeps them, .xlsx added. The message names the file
// written.
TEST_F(ExportTest, TheWrittenNameEndsInXlsxOnceAndReplacesAnotherSheetsExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"报警 列表.xls", "报警 列表.xlsx"},
        {"Alarm list.XLS", "Alarm list.xlsx"},
        {"kept.xlsx", "kept.xlsx"},
        {"KEPT2.XLSX", "KEPT2.XLSX"},
        {"plain.csv", "plain.xlsx"},
        {"fuel 2026.05", "fuel 2026.05.xlsx"},
        {"sub.xls/list", "sub.xls/list.xlsx"},
        {".xls", ".xls.xlsx"},
    };
    for (const auto& [typed, written] : cases) {
        boxes.texts.clear();
        boxes.saveFile = Q(folder + "/" + typed);
        CExportData().Export(&list, "Alarm list");
        const QString path = Q(folder + "/" + written);
        EXPECT_TRUE(QFile::exists(path)) << typed;
        ASSERT_EQ(boxes.texts.size(), 1u) << typed;
        EXPECT_TRUE(boxes.texts[0].endsWith(path + ".")) << boxes.texts[0].toStdString();
        EXPECT_EQ(CExportData::ExportFileName(Q(typed)), Q(written));
    }
    EXPECT_FALSE(QFile::exists(Q(folder + "/报警 列表.xls.xlsx")));
    EXPECT_FALSE(QFile::exists(Q(folder + "/报警 列表.xls")));
}

// The picker asked only about the name the operator typed: a file of the
// name the export writes instead is replaced on Yes alone, whole, and No
// leaves it byte for byte as it was, with nothing else written beside it.
TEST_F(ExportTest, AFileOfTheChangedNameIsReplacedOnlyWhenTheOperatorSaysYes)
{
    const QByteArray operatorsBytes = "12 bytes own";
    const std::pair<const char*, const char*> cases[] = {
        {"报警 列表.xls", "报警 列表.xlsx"},
        {"report.csv", "report.xlsx"},
    };
    for (const auto& [typed, written] : cases) {
        const QString path = Q(folder + "/" + written);
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write(operatorsBytes);
        existing.close();
        boxes.texts.clear();
        boxes.buttons.clear();
        boxes.saveFile = Q(folder + "/" + typed);

        boxes.answer = IDNO;
        CExportData exporter;
        exporter.Export(&list, "Alarm list");
        EXPECT_EQ(exporter.LastResult(), -1) << typed;
        ASSERT_EQ(boxes.texts.size(), 1u) << typed;
        EXPECT_EQ(boxes.buttons[0], MessageButtons::YesNo);
        EXPECT_EQ(boxes.texts[0], LangText(kExportTextReplaceChanged).arg(path));
        ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
        EXPECT_EQ(existing.readAll(), operatorsBytes) << typed;
        existing.close();
        EXPECT_EQ(QDir(Q(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{written})
            << "nothing written beside it";

        boxes.answer = IDYES;
        exporter.Export(&list, "Alarm list");
        EXPECT_EQ(exporter.LastResult(), kExcelWritten) << typed;
        ASSERT_EQ(boxes.texts.size(), 3u) << typed;
        EXPECT_EQ(boxes.texts[1], boxes.texts[0]);
        EXPECT_TRUE(boxes.texts[2].endsWith(path + "."));
        EXPECT_NE(ReadPart(path.toStdString(), "xl/workbook.xml").find("Alarm_list"), std::string::npos) << typed;
        ASSERT_TRUE(QFile::remove(path));
    }
    // The name typed is the name written: the picker asked, nothing more is.
    const QString kept = Q(folder + "/kept.xlsx");
    QFile existing(kept);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write(operatorsBytes);
    existing.close();
    boxes.texts.clear();
    boxes.saveFile = kept;
    CExportData().Export(&list, "Alarm list");
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].endsWith(kept + "."));
    EXPECT_NE(ReadPart(kept.toStdString(), "xl/workbook.xml").find("Alarm_list"), std::string::npos);
}

// A write the operator did not agree to replace anything never does: a file
// at its place (one that appeared while the workbook was written) is kept
// whole, the write fails, and no temporary file is left.
TEST_F(ExportTest, AWriteWithoutLeaveToReplaceKeepsAFileAtItsPlace)
{
    const QString path = Q(folder + "/appeared.xlsx");
    QFile appeared(path);
    ASSERT_TRUE(appeared.open(QIODevice::WriteOnly));
    appeared.write("theirs");
    appeared.close();
    QString error;
    EXPECT_EQ(ExcelOperate().WriteList(&list, "T", path, &error, false), kExcelNotWritten);
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(appeared.open(QIODevice::ReadOnly));
    EXPECT_EQ(appeared.readAll(), QByteArray("theirs"));
    appeared.close();
    EXPECT_EQ(QDir(Q(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"appeared.xlsx"});
    const QString fresh = Q(folder + "/fresh.xlsx");
    EXPECT_EQ(ExcelOperate().WriteList(&list, "T", fresh, &error, false), kExcelWritten);
    EXPECT_TRUE(QFile::exists(fresh));
}

// A list with nothing to export says so first: no file is asked for.
TEST_F(ExportTest, AnEmptyListSaysSoWithoutAskingForAFile)
{
    const CTextTableModel noRows({"A", "B", "C", "D"}, {});
    const CTextTableModel onlyTheHiddenColumns({"A", "B"}, {{"1", "2"}});
    for (const CTextTableModel* empty : {&noRows, &onlyTheHiddenColumns}) {
        boxes.texts.clear();
        boxes.startFolders.clear();
        boxes.saveFile = Q(folder + "/empty.xlsx");
        CExportData exporter;
        exporter.Export(empty, "T");
        EXPECT_EQ(exporter.LastResult(), kExcelNothingToWrite);
        EXPECT_TRUE(boxes.startFolders.empty()) << "no file picker";
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], LangText(kExportTextNothing));
        EXPECT_FALSE(QFile::exists(boxes.saveFile));
    }
}

TEST_F(ExportTest, TheDefaultNameCarriesTitleAndTime)
{
    CFakeClock clock;
    CScopedClock scopedClock(&clock);
    QString path;
    EXPECT_EQ(CExportData().ChooseFile(path, "Fuel report"), -1); // cancelled
    EXPECT_TRUE(path.isEmpty());
    struct Picker : CRecordingMessageBoxes {
        QString caption, offered, filter;
        QString SaveFileName(QWidget*, const QString& c, const QString& p, const QString& f) override
        {
            caption = c;
            offered = p;
            filter = f;
            return {};
        }
    } picker;
    CScopedMessageBoxService scopedPicker(&picker);
    CExportData().ChooseFile(path, "Fuel report");
    const QString offered = QFileInfo(picker.offered).fileName();
    EXPECT_TRUE(offered.startsWith("Fuel report---"));
    EXPECT_TRUE(offered.endsWith(".xlsx"));
    EXPECT_EQ(offered.size(), QString("Fuel report---").size() + 14 + 5);
    EXPECT_EQ(picker.caption, LangText(kExportTextPickerTitle));
    EXPECT_TRUE(picker.filter.contains("*.xlsx"));
    EXPECT_TRUE(picker.filter.startsWith(LangText(kExportTextFilter)));
}

// A title names the default file: whatever it holds, the picker is offered
// one file of its start folder, within the file system's 255-byte names.
TEST_F(ExportTest, HostileTitlesOfferOneFileOfTheStartFolder)
{
    CFakeClock clock;
    CScopedClock scopedClock(&clock);
    struct Picker : CRecordingMessageBoxes {
        QString offered;
        QString SaveFileName(QWidget*, const QString&, const QString& path, const QString&) override
        {
            offered = path;
            return {};
        }
    } picker;
    CScopedMessageBoxService scopedPicker(&picker);
    QString path;
    CExportData().ChooseFile(path, "T");
    const QString start = QFileInfo(picker.offered).absolutePath();
    const QString hostile[] = {
        "../../x",
        "a/b",
        "..",
        ".",
        "a\\b",
        QString::fromUtf8("ctl\x01\x1f\x7f"),
        QString(300, 'n'),
        QString(300, QChar(0x8F66)),
    };
    for (const QString& title : hostile) {
        CExportData().ChooseFile(path, title);
        const QFileInfo offered(picker.offered);
        EXPECT_EQ(offered.absolutePath(), start) << picker.offered.toStdString();
        EXPECT_FALSE(offered.fileName().contains('/')) << picker.offered.toStdString();
        EXPECT_TRUE(offered.fileName().endsWith(".xlsx")) << picker.offered.toStdString();
        EXPECT_LE(offered.fileName().toUtf8().size(), 255) << picker.offered.toStdString();
    }
}

// The picker opens in the folder of the last export, kept in the settings
// file; before any export, or once that folder has gone, in the user's
// documents folder (the home folder without one); never in the folder the
// program was started from.
TEST_F(ExportTest, ThePickerOpensInTheLastFolderOrTheDocuments)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME"),
                     oldData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    ASSERT_TRUE(theApp.InitDataFolder());
    struct Picker : CRecordingMessageBoxes {
        QString offered;
        QString SaveFileName(QWidget*, const QString&, const QString& path, const QString&) override
        {
            offered = path;
            return saveFile;
        }
    } picker;
    CScopedMessageBoxService scopedPicker(&picker);
    const auto offeredFolder = [&](const QString& answer) {
        picker.saveFile = answer;
        QString path;
        CExportData().ChooseFile(path, "T");
        return QFileInfo(picker.offered).absolutePath();
    };
    const QString documents = home.path() + "/Documents";
    const QString reports = Q(folder) + "/reports";
    EXPECT_EQ(offeredFolder({}), home.path()) << "no documents folder: the home folder";
    ASSERT_TRUE(QDir().mkpath(documents));
    EXPECT_EQ(offeredFolder({}), documents) << "a cancelled picker remembers nothing";
    EXPECT_EQ(offeredFolder(reports + "/fuel.xlsx"), documents);
    EXPECT_EQ(offeredFolder(Q(folder) + "/plain/x.xlsx"), reports) << "the folder chosen last time";
    // The picker the operator sees starts there too.
    QString shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            if (dialog && dialog->isVisible()) {
                shown = dialog->directory().absolutePath();
                dialog->reject();
            }
        }
    });
    closer.start(20);
    SetMessageBoxService(nullptr); // the Qt dialogs
    QString path;
    EXPECT_EQ(CExportData().ChooseFile(path, "T"), -1);
    closer.stop();
    SetMessageBoxService(&picker);
    EXPECT_EQ(shown, Q(folder) + "/plain");
    ASSERT_TRUE(QDir(Q(folder) + "/plain").removeRecursively());
    EXPECT_EQ(offeredFolder({}), documents) << "the last folder has gone";

    qputenv("HOME", oldHome);
    oldConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig);
    oldData.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", oldData);
}

TEST_F(ExportTest, CancelEmptyListAndFailuresSaySo)
{
    CExportData exporter;
    exporter.Export(&list, "T"); // cancelled: no message
    EXPECT_EQ(exporter.LastResult(), -1);
    EXPECT_TRUE(boxes.texts.empty());

    CTextTableModel empty({"A", "B", "C", "D"}, {});
    boxes.saveFile = Q(folder + "/empty.xlsx");
    exporter.Export(&empty, "T");
    EXPECT_EQ(exporter.LastResult(), kExcelNothingToWrite);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], LangText(kExportTextNothing));
    EXPECT_FALSE(QFile::exists(boxes.saveFile));

    // A folder that cannot be made: under a plain file.
    QFile plain(Q(folder + "/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    boxes.saveFile = Q(folder + "/plain/x.xlsx");
    exporter.Export(&list, "T");
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[1], LangText(kExportTextNoFolder));

    // A folder nobody may write in: the message names the file and why.
    boxes.saveFile = "/proc/zuq_export.xlsx";
    exporter.Export(&list, "T");
    EXPECT_EQ(exporter.LastResult(), kExcelNotWritten);
    ASSERT_EQ(boxes.texts.size(), 3u);
    EXPECT_TRUE(boxes.texts[2].startsWith(LangText(kExportTextFailed)));
    EXPECT_TRUE(boxes.texts[2].contains("/proc/zuq_export.xlsx"));
    EXPECT_FALSE(LangText(kExportTextNothing).isEmpty());
}

} // namespace
