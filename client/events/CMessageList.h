// The event pane's message list (page 3, the driving-school configuration):
// the text messages of the vehicles the model knows, the newest on top. It
// sorts on a title's click and keeps that order as messages come; at the
// settings' limit the newest half by arrival stays, wherever a sort put the
// rows. User-interface thread only.
#pragma once

#include "client/controls/CXListCtrl.h"
#include "client/model/CClientModel.h"
#include "serverclient/include/VaderId.h"

class CMessageList : public CXListCtrl {
public:
    // model: the client's model whose vehicles the messages name.
    CMessageList(const CClientModel& model, QWidget* parent);

    // A message record: a row when its vehicle is known and the record is
    // a message the list takes.
    void Add(const _IDNAlarmInfo* record);
    // Widens the time column to a date-time in the list's font.
    void FitColumns();

private:
    // A row's place in the order the messages came (the first 1).
    static constexpr int kArrivalRole = Qt::UserRole + 2;

    CClientModel m_model;
    qulonglong m_arrivals = 0; // the messages listed since the list began
};
