// What the simulated devices keep and answer beside their positions: a
// JT/T 808 terminal's parameter block (0x8104 answered with a whole 0x0104
// record, 0x8103 applied), the texts sent to terminals and recorders, and a
// log of the device commands. Tests and the control channel steer the
// answers per device:
//   devresult IDNO WHAT CODE|silent|short|off
// WHAT is a command kind ("2", "17", "20"), a JT/T 808 message id ("0x8103"),
// "setcfg" or "upgrade"; "short" answers a JT/T 808 command with fewer than
// 1040 bytes.
//
// Threads: any; one lock guards the state.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CSimFleet;

class CSimDevices {
public:
    explicit CSimDevices(const CSimFleet& fleet);

    // The server's result byte for a command or a configuration set whose
    // device is offline: the server refuses it without reaching the device.
    static constexpr int kOfflineResult = 14;

    enum class Reply { Answer, Silent };
    struct Outcome {
        Reply reply = Reply::Answer;
        int result = -1;             // -1: as the fleet says
        bool shortAnswer = false;    // a JT/T 808 answer under 1040 bytes
        std::vector<uint8_t> answer; // the JT/T 808 record to answer with
    };
    // A command's body (from its id-no on): texts and speech kept, a
    // terminal's parameters, areas and routes kept and its attributes and
    // driver answered, a recorder's status, motion parameters and traffic
    // answered and kept, SMS texts kept.
    Outcome HandleCommand(int kind, const std::string& idNo, const uint8_t* body, size_t length);
    // The steering of one device's command or session (see above); "off"
    // as behaviour removes it. False for an unknown WHAT or behaviour.
    bool SetResult(const std::string& idNo, const std::string& what, const std::string& behaviour);
    // The behaviour for idNo and what: -1 none, -2 silent, else a code.
    int ResultFor(const std::string& idNo, const std::string& what) const;

    std::vector<uint8_t> ParamBlock(const std::string& idNo) const;
    // The areas and routes a terminal keeps, "SHAPE:NUMBER:ATTRIBUTE:lat,lng;..."
    // by shape and number (shape circle, rectangle, polygon or route).
    std::vector<std::string> Areas(const std::string& idNo) const;
    std::vector<std::string> Texts(const std::string& idNo) const;
    // "IDNO:WHAT" per command received, in order.
    std::vector<std::string> CommandLog() const;

    // The block a terminal starts with when its fleet entry gives none.
    static std::vector<uint8_t> DefaultParamBlock();

private:
    struct Steer {
        int code = -1; // -2 silent
        bool shortAnswer = false;
    };
    Steer SteerFor(const std::string& idNo, const std::string& what) const;

    mutable std::mutex m_mutex;
    void HandleAreaMessage(const std::string& idNo, uint32_t messageId, const uint8_t* body, size_t length);
    void RecorderAnswer(int kind, const std::string& idNo, const uint8_t* body, size_t length, Outcome* outcome);

    struct DeviceFacts {
        int id = 0;
        int type = 0;
        int channels = 0;
        std::string name;
        std::string driver;    // the fleet's driver name, empty for none (UTF-8)
        std::string authority; // who issued the driver's certificate (UTF-8)
    };
    std::map<std::string, DeviceFacts> m_facts;
    std::map<std::string, std::vector<uint8_t>> m_paramBlocks;
    // "IDNO shape" -> number -> the area's line.
    std::map<std::string, std::map<uint32_t, std::string>> m_areas;
    std::map<std::string, std::vector<uint8_t>> m_motion; // "IDNO channel"
    std::map<std::string, std::vector<int32_t>> m_flow;
    std::map<std::string, std::vector<std::string>> m_texts;
    std::map<std::string, Steer> m_steer; // "IDNO what"
    std::vector<std::string> m_log;
    uint16_t m_serial = 0;
};
