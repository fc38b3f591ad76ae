#include "CClientModel.h"

#include "CDevUserInfo.h"
#include "CMgrChannelGroup.h"
#include "CMgrParseAddress.h"
#include "CMgrStudentInfo.h"
#include "CVMgrDevice.h"
#include "CVMgrDeviceUserAlarmShield.h"
#include "CVMgrMyMapInfomation.h"
#include "CVehicleRunning.h"
#include "CVideoRecord.h"

CClientModel CClientModel::Process()
{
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
