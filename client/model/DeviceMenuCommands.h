// The command ids of the device tree's context menu, by name: the menu's
// plan, the tree pane's dispatch and the tests read them from here.
#pragma once

namespace devcmd {

constexpr int kPlay = 32983;            // start video (all channels of a device, or the channel)
constexpr int kStop = 32982;            // stop video
constexpr int kMonitor = 32783;         // real-time monitoring: into the monitoring list and onto the map
constexpr int kMonitorNavTab = 32929;   // the navigation pane's device tab, offered with the monitoring commands
constexpr int kAddToMonitoring = 32972; // a group into the monitoring list
constexpr int kShowOnMap = 32989;
constexpr int kStopMonitoring = 32785;
constexpr int kHideFromMap = 32990;
constexpr int kPositionFocus = 33104; // key monitoring
constexpr int kTreePolling = 32981;
constexpr int kVehicleSummary = 33107; // vehicle summary on the map (a check item)
constexpr int kTalk = 32821;
constexpr int kTalkAlt = 32931; // talk-back from the toolbar
constexpr int kStopTalk = 32851;
constexpr int kListen = 32869;
constexpr int kStopListen = 32868;
constexpr int kBroadcast = 32871;
constexpr int kStopBroadcast = 32854;
constexpr int kUserProgram = 32976;
constexpr int kSendText = 32898;
constexpr int kSendTextAlt = 32889; // send text from the toolbar
constexpr int kSendSpeech = 32965;  // text to speech
constexpr int kOilCutOff = 32894;
constexpr int kOilRestore = 32895;
constexpr int kPowerCutOff = 32896;
constexpr int kPowerRestore = 32897;
constexpr int kReboot = 32899;
constexpr int kFactoryReset = 32900;
constexpr int kFormatDisk1 = 32999;
constexpr int kFormatDisk2 = 33000;
constexpr int kIntelligentOilCutOff = 33016;
constexpr int kIntelligentPowerCutOff = 33017;
constexpr int kFormatDisk = 32998;
constexpr int kDevInfo = 32903;
constexpr int kParamConfig = 32915;
constexpr int kModifyVehicle = 32996;
constexpr int kPromote = 32908; // device upgrade
constexpr int kUploadFile = 33001;
constexpr int kTerminalUpgrade = 33005;
constexpr int kGpsInterval = 32933;
constexpr int kSmsReboot = 32917; // the short-message commands: reboot
constexpr int kSmsServerAddress = 32919;
constexpr int kSmsNetworkSwitch = 32920;
constexpr int kSmsCentreNumber = 32918;
constexpr int kSmsAlarmNumber = 32921;
constexpr int kSuspendOperation = 32991; // maintenance
constexpr int kResumeOperation = 32992;
constexpr int kGroupStatistics = 32995;
constexpr int kRecordStart = 32880; // local recording of a channel
constexpr int kRecordStop = 32882;
constexpr int kRecordFile = 32901;
constexpr int kMotionDetect = 32935;
constexpr int kPreviewMainStream = 32874; // the stream of a preview, of a drag and of a double click
constexpr int kPreviewSubStream = 32875;
constexpr int kDragMainStream = 32877;
constexpr int kDragSubStream = 32878;
constexpr int kDblClkMainStream = 32879;
constexpr int kDblClkSubStream = 32876;
constexpr int kSnapshot = 32820;
constexpr int kSnapshotAlt = 32926;
constexpr int kDev3gConfig = 32950;
constexpr int kDev3gFlow = 32949;
constexpr int kJT808Position = 33033; // JT/T 808 terminals
constexpr int kJT808Track = 33035;
constexpr int kJT808StopTrack = 33036;
constexpr int kJT808AlarmAck = 33038;
constexpr int kJT808Text = 33039;
constexpr int kJT808Control = 33045;
constexpr int kJT808Vehicle = 33046;
constexpr int kJT808CallBack = 33047;
constexpr int kJT808Driver = 33064;
constexpr int kJT808Zones = 33063;
constexpr int kJT808Lines = 33062;

} // namespace devcmd
