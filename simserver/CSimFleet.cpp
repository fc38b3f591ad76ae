#include "simserver/CSimFleet.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

std::string Text(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString().toStdString();
}

std::vector<std::pair<double, double>> ReadRoute(const QJsonObject& object)
{
    std::vector<std::pair<double, double>> route;
    for (const QJsonValue& point : object.value(QLatin1String("route")).toArray())
        route.emplace_back(point.toArray().at(0).toDouble(), point.toArray().at(1).toDouble());
    return route;
}

void ReadMotion(const QJsonObject& device, SimDevice* out)
{
    out->route = ReadRoute(device);
    out->phaseS = device.value(QLatin1String("phaseS")).toInt(0);
    out->online = device.value(QLatin1String("online")).toBool(true);
    out->commandResult = device.value(QLatin1String("commandResult")).toInt(0);
    out->offlineEveryS = device.value(QLatin1String("offlineEveryS")).toInt(0);
    out->alarmEveryS = device.value(QLatin1String("alarmEveryS")).toInt(0);
    out->alarmType = device.value(QLatin1String("alarmType")).toInt(2);
    out->alarmForS = device.value(QLatin1String("alarmForS")).toInt(0);
    out->alarmFirstS = device.value(QLatin1String("alarmFirstS")).toInt(0);
    out->type = device.value(QLatin1String("type")).toInt(0);
    out->paramBlockHex = Text(device, "paramBlock");
    const QJsonObject texts = device.value(QLatin1String("texts")).toObject();
    for (auto it = texts.begin(); it != texts.end(); ++it)
        out->texts[it.key().toStdString()] = it.value().toString().toStdString();
    out->damage = device.value(QLatin1String("damage")).toInt(0);
    out->damageS = device.value(QLatin1String("damageS")).toInt(0);
    const QJsonValue maintenance = device.value(QLatin1String("maintenance"));
    out->maintenance = maintenance.isBool() ? (maintenance.toBool() ? 1 : 0) : -1;
    out->status1 = static_cast<int64_t>(device.value(QLatin1String("status1")).toDouble(-1));
    out->obd = device.value(QLatin1String("obd")).toBool(false);
}

SimCompany ReadCompany(const QJsonObject& object)
{
    SimCompany company;
    company.name = Text(object, "name");
    for (const QJsonValue& value : object.value(QLatin1String("users")).toArray()) {
        const QJsonObject user = value.toObject();
        SimUser entry{Text(user, "name"), Text(user, "password")};
        if (user.contains(QLatin1String("shields"))) {
            entry.shields.clear();
            for (const QJsonValue& type : user.value(QLatin1String("shields")).toArray())
                entry.shields.push_back(type.toInt());
        }
        company.users.push_back(std::move(entry));
    }
    for (const QJsonValue& value : object.value(QLatin1String("groups")).toArray()) {
        const QJsonObject group = value.toObject();
        company.groups.push_back({group.value(QLatin1String("id")).toInt(), Text(group, "name"),
                                  group.value(QLatin1String("parent")).toInt(-1), ReadRoute(group)});
    }
    std::map<int, const std::vector<std::pair<double, double>>*> lineRoutes;
    for (const SimGroup& group : company.groups)
        if (!group.route.empty())
            lineRoutes[group.id] = &group.route;
    // Each device is read into its place in the list (a fleet of 100,000
    // devices is read in a second or two only without copies of them).
    const QJsonArray devices = object.value(QLatin1String("devices")).toArray();
    company.devices.reserve(static_cast<size_t>(devices.size()));
    for (const QJsonValue& value : devices) {
        const QJsonObject device = value.toObject();
        SimDevice& entry = company.devices.emplace_back();
        entry.id = device.value(QLatin1String("id")).toInt();
        entry.name = Text(device, "name");
        entry.idNo = Text(device, "idNo");
        entry.group = device.value(QLatin1String("group")).toInt(-1);
        entry.channels = device.value(QLatin1String("channels")).toInt();
        ReadMotion(device, &entry);
        auto line = lineRoutes.find(entry.group);
        if (entry.route.empty() && line != lineRoutes.end())
            entry.route = *line->second;
    }
    return company;
}

} // namespace

bool CSimFleet::LoadFile(const std::string& path, std::string* error)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "cannot open fleet file " + path;
        return false;
    }
    // The file is read whole into one buffer of its size and parsed from
    // there (a fleet of 100,000 devices is some 50 MB: no copies of it).
    QByteArray bytes;
    const qint64 size = file.size();
    if (size > 0 && size < kMaxFleetFileBytes) {
        bytes.resize(size);
        qint64 got = 0;
        while (got < size) {
            const qint64 n = file.read(bytes.data() + got, size - got);
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
    }
    if (size >= kMaxFleetFileBytes) {
        *error = "fleet file " + path + " is too large";
        return false;
    }
    // A file that grew while it was read (or reports no size) is read on up
    // to the same bound, never beyond it.
    while (!file.atEnd() && bytes.size() < kMaxFleetFileBytes) {
        const QByteArray more = file.read(std::min<qint64>(1 << 20, kMaxFleetFileBytes - bytes.size()));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (bytes.size() >= kMaxFleetFileBytes) {
        *error = "fleet file " + path + " is too large";
        return false;
    }
    return LoadBytes(bytes, error);
}

bool CSimFleet::LoadJson(const std::string& json, std::string* error)
{
    return LoadBytes(QByteArray::fromRawData(json.data(), static_cast<qsizetype>(json.size())), error);
}

bool CSimFleet::LoadBytes(const QByteArray& json, std::string* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull()) {
        *error = "fleet file is not JSON: " + parseError.errorString().toStdString();
        return false;
    }
    const QJsonValue companies = document.object().value(QLatin1String("companies"));
    if (!companies.isArray()) {
        *error = "fleet file has no \"companies\" list";
        return false;
    }
    m_companies.clear();
    for (const QJsonValue& value : companies.toArray())
        m_companies.push_back(ReadCompany(value.toObject()));
    m_marks.clear();
    m_hasMarks = document.object().contains(QLatin1String("marks"));
    for (const QJsonValue& value : document.object().value(QLatin1String("marks")).toArray()) {
        const QJsonObject mark = value.toObject();
        SimMark entry;
        entry.name = Text(mark, "name");
        entry.type = mark.value(QLatin1String("type")).toInt(1);
        entry.kind = mark.value(QLatin1String("kind")).toInt(1);
        entry.longitudes = Text(mark, "longitudes");
        entry.latitudes = Text(mark, "latitudes");
        if (mark.contains(QLatin1String("colour")))
            entry.colour = Text(mark, "colour");
        entry.address = Text(mark, "address");
        entry.remark = Text(mark, "remark");
        m_marks.push_back(std::move(entry));
    }
    return true;
}

const SimUser* CSimFleet::FindUser(const std::string& company, const std::string& user) const
{
    for (const SimCompany& c : m_companies) {
        if (c.name != company)
            continue;
        for (const SimUser& u : c.users)
            if (u.name == user)
                return &u;
    }
    return nullptr;
}

const SimDevice* CSimFleet::FindDevice(const std::string& idNo) const
{
    for (const auto& company : m_companies)
        for (const auto& device : company.devices)
            if (device.idNo == idNo)
                return &device;
    return nullptr;
}
