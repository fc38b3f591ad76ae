// What the spreadsheet tests share: a plain table model, a recorder of the
// reader's calls, and a workbook package built part by part.
#pragma once

#include "client/export/ExcelOperate.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

// A list as the list windows hand it over: header texts and rows of texts.
class CTextTableModel : public QAbstractTableModel {
public:
    CTextTableModel(QStringList headers, std::vector<QStringList> rows)
        : m_headers(std::move(headers)), m_rows(std::move(rows))
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_headers.size(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_headers;
    std::vector<QStringList> m_rows;
};

struct ReadCall {
    int rowCount;
    int rowIndex;
    QStringList cells; // all 32
    void* user;
    int argument;
};

// The reader's callback: appends each call to the std::vector<ReadCall> in user.
void RecordRow(int rowCount, int rowIndex, QString* cells, void* user, int argument);

// Reads path; the calls and the result.
std::pair<int, std::vector<ReadCall>> ReadAll(const QString& path);

// Writes a zip package of the given parts (name, bytes), deflated.
bool WritePackage(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts);

// The parts of a minimal workbook with one sheet of the given sheet XML
// (sheetData contents) and shared strings.
std::vector<std::pair<std::string, std::string>> MinimalWorkbook(const std::string& sheetData,
                                                                 const std::vector<std::string>& strings = {},
                                                                 int activeTab = 0, int sheets = 1);

// One part of a zip package ("" when missing).
std::string ReadPart(const std::string& path, const std::string& part);

// A fresh folder under the test's temporary folder.
std::string MakeTempFolder();
