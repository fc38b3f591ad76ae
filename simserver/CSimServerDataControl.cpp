// The control verbs of the query and data servers (see CSimServer.h).
#include "simserver/CSimServer.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

// Runs one line for the marks, the history queries or the data server. Words missing from the line
// stay empty and fail the checks that need them; words after the fourth are ignored. Only marks
// and query are told apart by verb: any other verb is taken as a data-server command, so the
// caller must have picked out the right lines.
std::string CSimServer::ExecuteDataControl(const std::string& line)
{
    std::istringstream in(line);
    std::string verb, what, a, b;
    in >> verb >> what >> a >> b;
    // Accepts a word only when all of it is a number: 12x stops after two characters and is
    // refused. An empty or too large word makes stoll throw, which counts as no number too.
    auto number = [](const std::string& text, long long* out) {
        try {
            size_t used = 0;
            *out = std::stoll(text, &used);
            return used == text.size();
        } catch (const std::exception&) {
            return false;
        }
    };
    long long x = 0, y = 0;
    if (verb == "marks") {
        if (what == "refuse" && a == "off")
            m_data->SetMarkRefusal(-1);
        else if (what == "refuse" && number(a, &x) && x >= 0 && x <= 255)
            m_data->SetMarkRefusal(static_cast<int>(x));
        else if (what == "slow" && number(a, &x) && x >= 0 && x <= 600000)
            m_data->SetMarkDelayMs(static_cast<int>(x));
        else if (what == "list") {
            // One answer line: the marks " | "-separated, a line break a
            // client put in a name shown as a blank.
            std::string out = "ok";
            for (std::string mark : m_data->MarkList()) {
                std::replace(mark.begin(), mark.end(), '\n', ' ');
                std::replace(mark.begin(), mark.end(), '\r', ' ');
                // out is two characters long only while it is still the bare ok, so two marks A
                // and B give "ok A | B".
                out += (out.size() == 2 ? " " : " | ") + mark;
            }
            return out;
        } else
            return "error usage: marks refuse BYTE|off | marks slow MS | marks list";
        return "ok";
    }
    if (verb == "query") {
        // Starts from the settings in force so that a command changes one field and keeps the
        // rest; a usage error returns before SetSettings and changes nothing.
        SimQuerySettings q = m_query.Settings();
        if (what == "refuse" && a == "off")
            q.refuseByte = -1;
        else if (what == "refuse" && number(a, &x) && x >= 0 && x <= 255)
            q.refuseByte = static_cast<int>(x);
        else if (what == "end" && (a == "on" || a == "off"))
            q.sendEnd = a == "on";
        else if (what == "silent" && (a == "on" || a == "off"))
            q.silent = a == "on";
        else if (what == "alarms" && number(a, &x) && x >= 0 && x <= 100000)
            q.alarmsPerDevice = static_cast<int>(x);
        else if (what == "points" && number(a, &x) && x >= 0 && x <= 1000000)
            q.trackPoints = static_cast<int>(x);
        else if (what == "track" && number(a, &x) && x >= 0 && x <= 30000)
            q.routeTrackMax = static_cast<int>(x);
        else if (what == "other" && number(a, &x) && x >= 0 && x <= 100000)
            q.otherRowsPerDevice = static_cast<int>(x);
        else
            return "error usage: query refuse BYTE|off | query end on|off | query silent on|off | query alarms N | "
                   "query points N | query track N | query other N";
        m_query.SetSettings(q);
        return "ok";
    }
    // The pace isn't part of SimDataFaults, so it goes straight to the data server. A pace out of
    // range falls through to the usage text.
    if (what == "pace" && number(a, &x) && x >= 0 && x <= 60000) {
        m_dataServer.SetPlaybackIntervalMs(static_cast<int>(x));
        return "ok";
    }
    // refuse and error need their count as a second number: refuse 5 2 sets refuseOpen to 5 and
    // refuseOpenCount to 2, while refuse 5 alone is an error. refuse off resets the byte and
    // leaves the count as it was.
    SimDataFaults f = m_dataServer.Faults();
    if (what == "refuse" && a == "off")
        f.refuseOpen = -1;
    else if (what == "refuse" && number(a, &x) && number(b, &y) && x >= 0 && x <= 255)
        f.refuseOpen = static_cast<int>(x), f.refuseOpenCount = static_cast<int>(y);
    else if (what == "cut" && number(a, &x) && x >= 0)
        f.cutAfterBytes = x;
    else if (what == "error" && number(a, &x) && number(b, &y) && x >= 0)
        f.errorValue = static_cast<int>(x), f.errorCount = static_cast<int>(y);
    else if (what == "silent" && (a == "on" || a == "off"))
        f.silent = a == "on";
    else
        return "error usage: data refuse BYTE COUNT|off | data cut BYTES | data error VALUE COUNT | "
               "data silent on|off | data pace MS";
    m_dataServer.SetFaults(f);
    return "ok";
}

// Words that ask for a count, and voicecut, return at once; the others change a copy of the faults
// that is stored at the end, so a bad word changes nothing. The verb itself isn't checked here.
std::string CSimServer::ExecuteLiveControl(const std::string& line)
{
    std::istringstream in(line);
    std::string verb, what, a;
    in >> verb >> what >> a;
    SimLiveFaults f = m_live->Faults();
    char* end = nullptr;
    const long n = strtol(a.c_str(), &end, 10);
    // strtol leaves end at the first character it can't use, so 12x is no number. An empty word is
    // ruled out separately, as end then sits on the terminator. Too large a number comes back as
    // LONG_MAX and fails the range checks below.
    const bool isNumber = !a.empty() && !*end;
    if (what == "streams")
        return "ok " + std::to_string(m_live->OpenStreams());
    // talkrefuse compares its word as text, so n is exactly -13 or -14 when stored, and off is
    // stored as 0.
    if (what == "refuse" && (a == "on" || a == "off"))
        f.refuse = a == "on";
    else if (what == "cut" && a == "off")
        f.cutAfterFrames = -1;
    else if (what == "cut" && isNumber && n >= 0 && n <= 1000000000)
        f.cutAfterFrames = static_cast<int>(n);
    else if (what == "slow" && isNumber && n >= 1 && n <= 100)
        f.slowFactor = static_cast<int>(n);
    else if (what == "snapshotfail" && isNumber && n >= -100000 && n <= 100000)
        f.snapshotFailCode = static_cast<int>(n); // 0: snapshots succeed again
    else if (what == "snapshotorder" && (a == "shuffled" || a == "straight"))
        f.snapshotShuffled = a == "shuffled";
    else if (what == "snapshots")
        return "ok " + std::to_string(m_live->SnapshotsSent());
    else if (what == "voicerefuse" && (a == "on" || a == "off"))
        f.refuseVoice = a == "on";
    else if (what == "talkrefuse" && (a == "-13" || a == "-14" || a == "off"))
        f.talkbackRefusal = a == "off" ? 0 : static_cast<int>(n);
    else if (what == "voicecut") {
        m_live->CutVoiceSessions();
        return "ok";
    } else if (what == "voices")
        return "ok " + std::to_string(m_live->VoiceSessions());
    else if (what == "talkbytes" && !a.empty())
        return "ok " + std::to_string(m_live->TalkbackBytes(a));
    else
        return "error usage: live refuse on|off | live cut N|off | live slow N | live streams | "
               "live snapshotfail CODE | live snapshotorder shuffled|straight | live snapshots | "
               "live voicerefuse on|off | live talkrefuse -13|-14|off | live voicecut | live voices | "
               "live talkbytes IDNO";
    m_live->SetFaults(f);
    return "ok";
}
