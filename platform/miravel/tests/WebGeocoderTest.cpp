// The map viewer's web look-ups (address sources 1 and 3) against the
// simulator's reverse-geocoding endpoint and against a server of the
// test's own that answers what each case needs.
#include "platform/miravel/GeocodeAnswer.h"
#include "platform/miravel/Miravel.h"
#include "platform/miravel/web/CWebGeocoder.h"
#include "simserver/CSimServer.h"
#include "simserver/CSimTileServer.h"
#include "simserver/SimHttp.h"
#include "testsupport/GeocodeTestLayers.h"
#include "testsupport/LoopbackHttp.h"

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// Answers every request on a loopback port with the same bytes.
class CannedServer {
public:
    // Once the constructor returns, the socket is already listening, so a client may connect at
    // once even if the thread has not yet run.
    explicit CannedServer(std::string answer) : m_answer(std::move(answer))
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port was left at zero, so the system picks a free one; getsockname below reads back
        // which. Tests running side by side thus do not fight over a fixed number.
        bind(m_socket, reinterpret_cast<sockaddr*>(&at), sizeof at);
        listen(m_socket, 8);
        socklen_t length = sizeof at;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&at), &length);
        m_port = ntohs(at.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    // The order matters: the flag ends the loop, the join waits for it, and only then is the
    // socket closed. Closing earlier would pull the descriptor from under a thread still polling
    // it.
    ~CannedServer()
    {
        m_stop = true;
        m_thread.join();
        close(m_socket);
    }
    int Port() const { return m_port; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/reverse"; }

private:
    // Serves one client at a time. The wait of 20 ms bounds how long an idle loop takes to notice
    // m_stop; a blocking accept would hang the destructor.
    void Run()
    {
        while (!m_stop) {
            pollfd listening = {m_socket, POLLIN, 0};
            if (poll(&listening, 1, 20) <= 0)
                continue;
            const int client = accept(m_socket, nullptr, nullptr);
            if (client < 0)
                continue;
            std::string head;
            char buffer[1024];
            // The blank line ending the request head may be split between two reads, so the search
            // covers all bytes so far. A client that closes or stays silent for two seconds ends
            // the wait, and the answer is sent regardless.
            while (head.find("\r\n\r\n") == std::string::npos) {
                pollfd readable = {client, POLLIN, 0};
                if (poll(&readable, 1, 2000) <= 0)
                    break;
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                head.append(buffer, static_cast<size_t>(n));
            }
            // Without MSG_NOSIGNAL, a client that has already hung up would raise SIGPIPE and end
            // the whole test process.
            send(client, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
            // Closing is what makes the cut answer below a cut one: it promises 100 bytes, and the
            // connection ends after 19.
            close(client);
        }
    }

    std::string m_answer;
    int m_socket = -1;
    int m_port = 0;
    // Set by the destructor's thread and read by the serving one, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::string Http(const char* status, const std::string& body)
{
    return std::string("HTTP/1.1 ") + status +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

CSimFleet OneBusFleet()
{
    CSimFleet fleet;
    std::string error;
    // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and cannot
    // stand in a function that returns one.
    EXPECT_TRUE(fleet.LoadJson(R"({"companies":[{"name":"c","users":[{"name":"admin","password":"1"}],
        "groups":[{"id":1,"name":"g"}],
        "devices":[{"id":1,"name":"b","idNo":"1","group":1,"channels":1}]}]})",
                               &error))
        << error;
    return fleet;
}

// The display name that the test layers yield near 22.5, 114.05; its first two parts are the road
// and the suburb checked below.
constexpr const char* kTestAddress = "Test Road, Test District, Simulator";

// One simulator serves the whole suite, so whatever a test steers on it would reach the next test.
// TearDown puts the steered settings back.
class WebGeocoder : public ::testing::Test {
protected:
    // The directory comes first because the layers are written into it, and the tiles start before
    // the geocoder is loaded because it is reached through Tiles().
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_sim = new CSimServer(OneBusFleet());
        ASSERT_TRUE(s_sim->StartTiles(0));
        std::string error;
        ASSERT_TRUE(s_sim->Tiles()->Geocoder().Load(WriteGeocodeTestLayers(s_dir->path().toStdString()), &error))
            << error;
    }
    static void TearDownTestSuite()
    {
        delete s_sim;
        s_sim = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }
    // Undoes the provider, the delay, the forced failure and the keep-alive bounds whether or not
    // the test touched them, so an assertion that leaves a test early does no harm to later ones.
    // A default KeepAlive supplies the server's usual bounds.
    void TearDown() override
    {
        MAP_SetGeoProvider(nullptr);
        s_sim->ExecuteControl("geocode slow 0");
        s_sim->ExecuteControl("geocode fail off");
        s_sim->Tiles()->SetKeepAlive(simhttp::KeepAlive{}.idleMs, simhttp::KeepAlive{}.maxRequests);
    }
    // The query is appended as it stands, so the caller includes the question mark.
    static std::string SimUrl(const std::string& query = "")
    {
        return "http://127.0.0.1:" + std::to_string(s_sim->TilePort()) + "/reverse" + query;
    }

    static QTemporaryDir* s_dir;
    static CSimServer* s_sim;
};

QTemporaryDir* WebGeocoder::s_dir = nullptr;
CSimServer* WebGeocoder::s_sim = nullptr;

} // namespace

TEST_F(WebGeocoder, TheSimulatorAnswersInTheOpenForm)
{
    // The control answers with "ok " and the number, so dropping three characters leaves the
    // count. It is taken as a starting value because other tests share the simulator.
    const int before = std::stoi(s_sim->ExecuteControl("geocode count").substr(3));
    const std::string found = LoopbackGet(s_sim->TilePort(), "/reverse?format=jsonv2&lat=22.5001&lon=114.05");
    // rfind with position 0 looks only at the start of the text, so a result of 0 means that it
    // begins with the status line.
    ASSERT_EQ(0u, found.rfind("HTTP/1.1 200 OK", 0)) << found.substr(0, 60);
    const std::string body = found.substr(found.find("\r\n\r\n") + 4);
    GeocodeAnswer answer;
    std::string reason;
    ASSERT_TRUE(ParseGeocodeAnswer(body.data(), body.size(), &answer, &reason)) << reason << body;
    EXPECT_EQ(kTestAddress, answer.displayName);
    ASSERT_GE(answer.address.size(), 2u);
    EXPECT_EQ((std::pair<std::string, std::string>("road", "Test Road")), answer.address[0]);
    EXPECT_EQ((std::pair<std::string, std::string>("suburb", "Test District")), answer.address[1]);
    // Far from every feature: Nominatim's error answer, still 200.
    const std::string far = LoopbackGet(s_sim->TilePort(), "/reverse?format=jsonv2&lat=-30&lon=10");
    ASSERT_EQ(0u, far.rfind("HTTP/1.1 200 OK", 0));
    EXPECT_NE(std::string::npos, far.find(R"({"error":"Unable to geocode"})"));
    // A request without a valid position or form is refused.
    for (const char* bad : {"/reverse?format=jsonv2&lat=x&lon=1", "/reverse?format=jsonv2&lat=91&lon=1",
                            "/reverse?format=xml&lat=1&lon=1", "/reverse"})
        EXPECT_EQ(0u, LoopbackGet(s_sim->TilePort(), bad).rfind("HTTP/1.1 400", 0)) << bad;
    // Only the two well-formed requests count, the one that found nothing included; the four
    // refused with 400 do not.
    EXPECT_EQ("ok " + std::to_string(before + 2), s_sim->ExecuteControl("geocode count"));
    EXPECT_EQ(0u, s_sim->ExecuteControl("geocode slow x").rfind("error", 0));
    EXPECT_EQ(0u, s_sim->ExecuteControl("geocode layers /nonexistent.gst").rfind("error", 0));
    EXPECT_EQ("ok 2", s_sim->ExecuteControl("geocode layers " + s_dir->path().toStdString() + "/test.gst"));
    // Steered to fail: 503.
    s_sim->ExecuteControl("geocode fail on");
    EXPECT_EQ(0u,
              LoopbackGet(s_sim->TilePort(), "/reverse?format=jsonv2&lat=22.5&lon=114.05").rfind("HTTP/1.1 503", 0));
}

TEST_F(WebGeocoder, EachSourceAsksItsOwnEndpointThroughTheViewer)
{
    CWebGeocoder::Settings settings;
    settings.googleUrl = SimUrl();
    // The endpoint brings its own lat=0, which has to give way to the position asked for, while
    // its language setting may stay.
    settings.baiduUrl = SimUrl("?accept-language=en&lat=0");
    auto both = std::make_shared<CWebGeocoder>(settings);
    MAP_SetGeoProvider(both);
    char text[kMapAddressBytes];
    EXPECT_EQ(0, MAP_GetAddressByLonLatGoogle(1, 114.05, 22.5, text, sizeof text));
    EXPECT_STREQ(kTestAddress, text);
    EXPECT_EQ(0, MAP_GetAddressByLonLatBaidu(1, 114.05, 22.5, text, sizeof text));
    EXPECT_STREQ(kTestAddress, text);
    // A short buffer takes the address cut on a character boundary.
    char shortText[9];
    // Nine bytes hold eight characters and the closing zero, hence "Test Roa". The call still
    // reports success for a shortened address.
    EXPECT_EQ(0, MAP_GetAddressByLonLatGoogle(1, 114.05, 22.5, shortText, sizeof shortText));
    EXPECT_STREQ("Test Roa", shortText);
    EXPECT_EQ(1, MAP_GetAddressByLonLatGoogle(1, 10, -30, text, sizeof text)); // nothing there
    EXPECT_STREQ("", text);
    // Two found, one shortened and one not found make four. The Google source was asked twice for
    // the same position, so an earlier answer is not reused.
    EXPECT_EQ(4, both->RequestCount());
    // The web provider gives addresses only: conversions keep the formula.
    double lng = 0, lat = 0;
    EXPECT_EQ(0, MAP_ConvertLonLat(114.05, 22.5, &lng, &lat));
    EXPECT_NE(114.05, lng);
    // A source without an endpoint finds nothing and asks nobody.
    settings.baiduUrl.clear();
    auto first = std::make_shared<CWebGeocoder>(settings);
    MAP_SetGeoProvider(first);
    EXPECT_EQ(1, MAP_GetAddressByLonLatBaidu(1, 114.05, 22.5, text, sizeof text));
    EXPECT_EQ(0, first->RequestCount());
}

TEST(WebGeocoderUrl, TheRequestKeepsTheEndpointsOwnQuery)
{
    // An empty url in this table means that no request is made: another scheme, a missing host, or
    // a position out of range. In the second case the endpoint's lat and format are replaced and
    // its key keeps its %20. NaN needs a case of its own because each comparison with it is false,
    // so a check for too small or too large would let it pass.
    const struct {
        const char* endpoint;
        double lng, lat;
        const char* url;
    } cases[] = {
        {"http://127.0.0.1:8080/reverse", 114.05, 22.5,
         "http://127.0.0.1:8080/reverse?format=jsonv2&lat=22.500000&lon=114.050000"},
        {"https://geo.example/reverse?key=a%20b&lat=1&format=xml", -0.5, -33.25,
         "https://geo.example/reverse?key=a%20b&format=jsonv2&lat=-33.250000&lon=-0.500000"},
        {"ftp://geo.example/reverse", 1, 1, ""},
        {"/reverse", 1, 1, ""},
        {"http:///reverse", 1, 1, ""},
        {"not a url", 1, 1, ""},
        {"http://geo.example/reverse", 181, 1, ""},
        {"http://geo.example/reverse", 1, -90.5, ""},
        {"http://geo.example/reverse", std::nan(""), 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.url, CWebGeocoder::RequestUrl(c.endpoint, c.lng, c.lat)) << c.endpoint;
}

TEST(WebGeocoderFailures, EveryFailureIsNotFound)
{
    // Well-formed and with a name in it, so only its length, over 5000 bytes against the bound of
    // 1000 set below, can be the reason for refusing it.
    std::string longBody = R"({"display_name":")" + std::string(5000, 'x') + R"("})";
    // found and failure are separate: a proper answer without an address is no failure, as the
    // endpoint did its work. An HTTP error status is one even when its body holds a usable name,
    // as the 404 case shows.
    const struct {
        const char* name;
        std::string answer;
        bool found;
        bool failure; // counted as a failed exchange
    } cases[] = {
        {"an answer", Http("200 OK", R"({"display_name":"Main St 1"})"), true, false},
        {"nothing found", Http("200 OK", R"({"error":"Unable to geocode"})"), false, false},
        {"an empty name", Http("200 OK", R"({"display_name":"  "})"), false, false},
        {"not found", Http("404 Not Found", R"({"display_name":"Main St 1"})"), false, true},
        {"a server error", Http("500 Internal Server Error", ""), false, true},
        {"not JSON", Http("200 OK", "<html>Main St 1</html>"), false, true},
        {"longer than the bound", Http("200 OK", longBody), false, true},
        {"a cut answer", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"display_name\":\"Ma", false, true},
        {"no HTTP", "garbage\r\n\r\n", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CannedServer server(c.answer);
        CWebGeocoder::Settings settings;
        settings.googleUrl = server.Url();
        settings.maxAnswerBytes = 1000;
        // Declared after the server, so it is destroyed first and its endpoint is still there
        // until then.
        CWebGeocoder geocoder(settings);
        std::string address;
        EXPECT_EQ(c.found, geocoder.GetAddress(IMapGeoProvider::Source::Google, 1, 114, 22.5, &address));
        EXPECT_EQ(c.found ? "Main St 1" : "", address);
        EXPECT_EQ(c.failure ? 1 : 0, geocoder.FailureCount());
    }
    // Nobody listening.
    int port;
    {
        // The server lives just long enough to be given a port. After the block that port is
        // closed, so a connection to it should be refused.
        CannedServer gone("");
        port = gone.Port();
    }
    CWebGeocoder::Settings settings;
    settings.googleUrl = "http://127.0.0.1:" + std::to_string(port) + "/reverse";
    CWebGeocoder geocoder(settings);
    std::string address;
    EXPECT_FALSE(geocoder.GetAddress(IMapGeoProvider::Source::Google, 1, 114, 22.5, &address));
}

TEST_F(WebGeocoder, LookUpsShareAConnectionThatTheServerMayClose)
{
    CSimTileServer* tiles = s_sim->Tiles();
    CWebGeocoder::Settings settings;
    settings.googleUrl = SimUrl();
    // Each round: the server's keep-alive bounds, then six look-ups one
    // after another, every one found, and the connections they took.
    const struct {
        int idleMs, maxRequests, pauseMs;
        int leastConnections, mostConnections;
    } rounds[] = {
        {60000, 100, 0, 1, 2}, // one connection kept open (another if the first is still being put back)
        {60000, 2, 0, 3, 6},   // the server closes after every second answer
        {50, 100, 200, 1, 6},  // and after an idle time shorter than the pause between look-ups
    };
    for (const auto& round : rounds) {
        tiles->SetKeepAlive(round.idleMs, round.maxRequests);
        // A new geocoder for each round starts without connections kept from the last one, which
        // would blur the count.
        CWebGeocoder geocoder(settings);
        const int before = tiles->ConnectionCount();
        for (int i = 0; i < 6; ++i) {
            std::string address;
            // Each step of 1e-5 degrees is about a metre, so the six positions differ and still
            // lie close enough to give the same address.
            EXPECT_TRUE(geocoder.GetAddress(IMapGeoProvider::Source::Google, 1, 114.05, 22.5 + i * 1e-5, &address))
                << "round " << round.maxRequests << ", look-up " << i;
            EXPECT_EQ(kTestAddress, address);
            std::this_thread::sleep_for(std::chrono::milliseconds(round.pauseMs));
        }
        // A kept connection that the server has closed meanwhile must not show up as a failed
        // look-up; the caller should notice nothing.
        EXPECT_EQ(0, geocoder.FailureCount());
        const int connections = tiles->ConnectionCount() - before;
        EXPECT_GE(connections, round.leastConnections) << "round " << round.maxRequests;
        EXPECT_LE(connections, round.mostConnections) << "round " << round.maxRequests;
    }
}

TEST_F(WebGeocoder, ASlowEndpointEndsAtTheTimeOutAndAtShutdown)
{
    // The delay is in milliseconds, a full minute, so neither half of the test can end in time by
    // simply receiving the answer.
    s_sim->ExecuteControl("geocode slow 60000");
    CWebGeocoder::Settings settings;
    settings.googleUrl = SimUrl();
    settings.timeoutMs = 300;
    {
        CWebGeocoder geocoder(settings);
        const auto start = std::chrono::steady_clock::now();
        std::string address;
        EXPECT_FALSE(geocoder.GetAddress(IMapGeoProvider::Source::Google, 1, 114.05, 22.5, &address));
        // Far less than the server's minute, however busy the machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
    // A shut-down answers a waiting call at once.
    settings.timeoutMs = 120000;
    CWebGeocoder geocoder(settings);
    // Stays at -1 until the call has returned, so the 0 expected below means a finished look-up
    // that found nothing.
    std::atomic<int> result{-1};
    std::thread call([&] {
        std::string address;
        result = geocoder.GetAddress(IMapGeoProvider::Source::Google, 1, 114.05, 22.5, &address) ? 1 : 0;
    });
    // Waits until the look-up is counted. A shut-down before that would only test the refusal of a
    // new call, which the last check covers.
    while (geocoder.RequestCount() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    geocoder.Shutdown();
    // The join comes before the result is read, and a thread still joinable at its destruction
    // would end the program.
    call.join();
    EXPECT_EQ(0, result.load());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    std::string address;
    // The shut-down lasts: later look-ups on the same geocoder fail as well.
    EXPECT_FALSE(geocoder.GetAddress(IMapGeoProvider::Source::Google, 1, 114.05, 22.5, &address));
}
