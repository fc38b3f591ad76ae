/*
 * Turns a position into an address text by asking an HTTP endpoint while the caller blocks.
 * GetAddress builds the URL, registers a Call with the shared Engine and queues Engine::Start onto
 * the engine's own thread; the reply handlers there collect the body, parse it and complete the
 * Call, which wakes the caller. The engine's lock orders posting against Shutdown: a look-up is
 * either registered before the stop and completed by it, or refused. The network manager and its
 * replies are used on that thread alone, so they need no lock.
 */
#include "platform/miravel/web/CWebGeocoder.h"

#include "base/DebugOutput.h"
#include "platform/miravel/GeocodeAnswer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

// One look-up: the caller waits on it, the network thread completes it.
struct Call {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool found = false;
    std::string address;

    // Shutdown and the reply handler may both complete the same call. The first result stands and
    // a later one is dropped.
    void Complete(bool ok, std::string text)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (finished)
            return;
        finished = true;
        found = ok;
        address = std::move(text);
        done.notify_all();
    }
};

} // namespace

struct CWebGeocoder::Engine {
    std::mutex lock; // guards stopped, calls and the posting to the thread
    bool stopped = false;
    std::set<std::shared_ptr<Call>> calls;
    QThread* thread = nullptr;
    QObject* context = nullptr;               // lives on the thread
    QNetworkAccessManager* network = nullptr; // made on the thread, on first use
    // The counters and the flag are atomic because callers and the network thread change them, and
    // the count getters read them, without the engine's lock.
    std::atomic<int> requests{0};
    std::atomic<int> failures{0};
    std::atomic<bool> failing{false};

    // Runs on a caller's thread for a bad URL and on the network thread for a bad reply. Each
    // failure is counted, but exchange lets only the one that turns failing from false to true
    // print: three failures in a row count 3 and leave one line.
    void Failed(const std::string& url, const std::string& reason)
    {
        ++failures;
        if (!failing.exchange(true))
            OutputDebugStringA(("CWebGeocoder: no address from " + url + ": " + reason + "\n").c_str());
    }

    // On the network thread.
    void Start(const std::shared_ptr<Call>& call, const std::string& url, uint32_t timeoutMs, size_t maxBytes)
    {
        // A QObject belongs to the thread that creates it, and a parent must live on the same
        // thread, so the manager is made here and not in the constructor.
        if (!network)
            network = new QNetworkAccessManager(context);
        QNetworkRequest request{QUrl(QString::fromStdString(url))};
        // Qt starts this time-out again whenever bytes move, so it catches a silent connection but
        // not a slow trickle; the timer below covers that.
        request.setTransferTimeout(static_cast<int>(timeoutMs));
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Karvela reverse geocoding"));
        request.setRawHeader("Accept", "application/json");
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(3);
        QNetworkReply* reply = network->get(request);
        // Shared, because take is copied into two handlers and both copies must see the same bytes
        // and the same flag.
        auto body = std::make_shared<QByteArray>();
        auto tooLong = std::make_shared<bool>(false);
        // Only the bound is read; a longer answer is cut off at once.
        auto take = [reply, body, tooLong, maxBytes] {
            if (*tooLong)
                return;
            // One byte beyond the bound is allowed in, to tell a full answer from one that is too
            // long. With a bound of 65536 and 65000 bytes held, room is 537; filling it gives
            // 65537 and ends the exchange, while exactly 65536 passes.
            const qint64 room = static_cast<qint64>(maxBytes) + 1 - body->size();
            body->append(reply->read(std::max<qint64>(room, 0)));
            if (body->size() > static_cast<qint64>(maxBytes) || reply->bytesAvailable() > 0) {
                *tooLong = true;
                // The flag is set before this because abort emits finished, whose handler reads
                // the flag to name the reason.
                reply->abort();
            }
        };
        QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
        // The whole exchange, a server that sends slowly included, ends
        // within the time-out.
        QTimer::singleShot(static_cast<int>(timeoutMs), reply, [reply] { reply->abort(); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, call, url, body, tooLong, take] {
            // The reply is the sender of the signal being handled, so its deletion is left to the
            // event loop.
            reply->deleteLater();
            // Picks up bytes not yet read when the reply finished. This can still set tooLong, so
            // it comes before the checks.
            if (reply->error() == QNetworkReply::NoError)
                take();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            std::string reason;
            GeocodeAnswer answer;
            // The order matters. An answer cut off for its length also reports a cancelled
            // operation, so the length is tested first; Qt also reports a status such as 404 as an
            // error, so the status is tested before the general error text. Status 0 means that no
            // HTTP status was received.
            if (*tooLong)
                reason = "the answer is longer than the bound";
            else if (reply->error() == QNetworkReply::OperationCanceledError)
                reason = "no answer within the time-out";
            else if (status != 0 && status != 200)
                reason = "HTTP status " + std::to_string(status);
            else if (reply->error() != QNetworkReply::NoError)
                reason = reply->errorString().toStdString();
            else if (status != 200)
                reason = "no HTTP status";
            else if (!ParseGeocodeAnswer(body->constData(), static_cast<size_t>(body->size()), &answer, &reason))
                reason = "a malformed answer: " + reason;
            if (!reason.empty()) {
                Failed(url, reason);
                call->Complete(false, {});
                return;
            }
            // A readable answer lets the next failure print again. If it holds no address text,
            // the call ends as not found without counting as a failure.
            failing = false;
            std::string text = GeocodeAddressText(answer);
            const bool found = !text.empty();
            call->Complete(found, std::move(text));
        });
    }
};

CWebGeocoder::CWebGeocoder(const Settings& settings) : m_engine(std::make_shared<Engine>()), m_settings(settings)
{
    m_engine->thread = new QThread;
    m_engine->thread->setObjectName(QStringLiteral("CWebGeocoder"));
    // The context has no parent, as Qt refuses to move an object that has one. Functions queued to
    // it run in the thread's event loop.
    m_engine->context = new QObject;
    m_engine->context->moveToThread(m_engine->thread);
    m_engine->thread->start();
}

CWebGeocoder::~CWebGeocoder()
{
    Shutdown();
}

// Repeated calls return early through stopped, so the destructor may follow an explicit Shutdown.
// Waiting callers are released first, then the network objects are deleted on their thread, and
// only after that thread has ended are the context and the thread object deleted.
void CWebGeocoder::Shutdown()
{
    Engine* engine = m_engine.get();
    {
        std::lock_guard<std::mutex> guard(engine->lock);
        if (engine->stopped)
            return;
        engine->stopped = true;
        // Takes each call's lock while holding the engine's. GetAddress lets go of the call's lock
        // before it takes the engine's, so the two cannot block each other.
        for (const std::shared_ptr<Call>& call : engine->calls)
            call->Complete(false, {});
        engine->calls.clear();
        // The network objects go on their own thread, which then ends.
        QMetaObject::invokeMethod(
            engine->context,
            [engine] {
                // Starts queued earlier run before this, since the context receives its events in
                // posting order. The plain engine pointer holds because Shutdown waits for the
                // thread to end.
                delete engine->network;
                engine->network = nullptr;
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
    }
    // Waits outside the lock, because the callers woken above need it to erase their calls.
    engine->thread->wait();
    delete engine->context;
    engine->context = nullptr;
    delete engine->thread;
    engine->thread = nullptr;
}

// Returns an empty string for anything that cannot be asked. For latitude 50.25 and longitude
// 10.5, an endpoint query of "lang=de&lat=1" becomes
// "lang=de&format=jsonv2&lat=50.250000&lon=10.500000".
std::string CWebGeocoder::RequestUrl(const std::string& endpoint, double longitude, double latitude)
{
    // NaN needs its own test, since it compares false with any limit and would pass the range
    // checks. Exactly 180 and 90 are accepted.
    if (!std::isfinite(longitude) || !std::isfinite(latitude) || std::fabs(longitude) > 180 || std::fabs(latitude) > 90)
        return {};
    QUrl url(QString::fromStdString(endpoint), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    // The endpoint's own query (a key, a language) stays; the look-up's
    // three items replace any of the same name.
    QUrlQuery query(url);
    for (const char* name : {"format", "lat", "lon"})
        query.removeAllQueryItems(QLatin1String(name));
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
    // QString::number writes a decimal point whatever the locale. Six decimals are steps of about
    // 11 cm in latitude.
    query.addQueryItem(QStringLiteral("lat"), QString::number(latitude, 'f', 6));
    query.addQueryItem(QStringLiteral("lon"), QString::number(longitude, 'f', 6));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded).toStdString();
}

// Blocks until the call is completed or the wait runs out. The output is written only when an
// address was found, and address may be null.
bool CWebGeocoder::GetAddress(Source source, int correction, double longitude, double latitude, std::string* address)
{
    // The open form takes positions as devices report them (WGS-84), so the
    // map correction does not apply.
    (void)correction;
    const std::string& endpoint = source == Source::Google ? m_settings.googleUrl : m_settings.baiduUrl;
    if (endpoint.empty())
        return false;
    const std::string url = RequestUrl(endpoint, longitude, latitude);
    if (url.empty()) {
        // Counts as a failure but not as a request, since nothing was posted. A source with an
        // empty endpoint counts as neither.
        m_engine->Failed(endpoint, "not an http or https URL, or a position outside the world");
        return false;
    }
    auto call = std::make_shared<Call>();
    // This copy keeps the engine's lock and call set alive until the function is done with them.
    std::shared_ptr<Engine> engine = m_engine;
    const uint32_t timeoutMs = m_settings.timeoutMs;
    const size_t maxBytes = m_settings.maxAnswerBytes;
    {
        // The stopped test and the posting share one lock hold, so Shutdown cannot delete the
        // context between them.
        std::lock_guard<std::mutex> guard(engine->lock);
        if (engine->stopped)
            return false;
        engine->calls.insert(call);
        ++engine->requests;
        QMetaObject::invokeMethod(
            engine->context,
            [engine, call, url, timeoutMs, maxBytes] { engine->Start(call, url, timeoutMs, maxBytes); },
            Qt::QueuedConnection);
    }
    bool found = false;
    {
        // The network thread ends the exchange at the time-out; the margin
        // covers its last steps.
        std::unique_lock<std::mutex> wait(call->lock);
        // The predicate covers an answer that came before the wait began as well as a spurious
        // wake-up. With a time-out of 5000 the wait lasts at most 5500 ms; a later completion
        // lands in the Call that the network thread still shares, and nobody reads it.
        call->done.wait_for(wait, std::chrono::milliseconds(timeoutMs + 500), [&] { return call->finished; });
        found = call->finished && call->found;
        if (found && address)
            *address = call->address;
    }
    std::lock_guard<std::mutex> guard(engine->lock);
    // Does nothing when Shutdown has already cleared the set.
    engine->calls.erase(call);
    return found;
}

int CWebGeocoder::RequestCount() const
{
    return m_engine->requests;
}

int CWebGeocoder::FailureCount() const
{
    return m_engine->failures;
}
