/*
 * Gathers the process-wide managers into one CClientModel of references, fetching each through its
 * GetInstance; the struct owns none of them.
 */
#include "client/model/CClientModel.h"

#include "client/model/CDevUserInfo.h"
#include "client/model/CMgrChannelGroup.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/CMgrStudentInfo.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "client/model/CVMgrMyMapInfomation.h"
#include "client/model/CVehicleRunning.h"
#include "client/model/CVideoRecord.h"

CClientModel CClientModel::Process()
{
    // The initialisers bind to the fields by position, so their order must follow the declaration
    // in the struct; they are also evaluated in that order.
    return CClientModel{*CVMgrDevice::GetInstance(),
                        *CVideoRecord::GetInstance(),
                        *CVMgrMyMapInfomation::GetInstance(),
                        *CMgrChannelGroup::GetInstance(),
                        *CVMgrDeviceUserAlarmShield::GetInstance(),
                        *CMgrParseAddress::GetInstance(),
                        *CVehicleRunning::GetInstance(),
                        *CDevUserInfo::GetInstance(),
                        *CMgrStudentInfo::GetInstance()};
}
