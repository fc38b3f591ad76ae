#include "client/karvela/DemoStartView.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using Route = std::vector<std::pair<double, double>>;

constexpr int kMinZoom = 3, kMaxZoom = 16;
// The pixels a marker and its heading need to read apart.
constexpr double kMarkerSpace = 30 * 30;
// The search for the closer view moves it by a quarter of its size.
constexpr int kCellsPerView = 4;
// Points a route's vehicles are spread over: a bus is anywhere on its
// route in the course of a trip.
constexpr int kPointsPerRoute = 32;
// Places with at least this share of the best one's vehicles are about as
// good; the one nearest the middle wins.
constexpr double kAboutAsGood = 0.9;

// Web-Mercator world coordinates in [0, 1), y growing southwards.
double WorldX(double longitude)
{
    return (longitude + 180) / 360;
}
double WorldY(double latitude)
{
    const double s = std::sin(latitude * M_PI / 180);
    return 0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI);
}
double Longitude(double x)
{
    return x * 360 - 180;
}
double Latitude(double y)
{
    return std::atan(std::sinh(M_PI * (1 - 2 * y))) * 180 / M_PI;
}

struct Point {
    double x = 0, y = 0, weight = 0;
};

struct Box {
    double west = 0, north = 0, east = 0, south = 0; // world coordinates
};

// Each route's vehicles as weights at even distances along it, and the
// box of the routes' stations.
std::vector<Point> SpreadOverRoutes(const std::vector<const DemoVehicle*>& vehicles, Box* box)
{
    std::map<const Route*, int> counts;
    for (const DemoVehicle* v : vehicles)
        if (v && v->route && !v->route->empty())
            ++counts[v->route];
    std::vector<Point> points;
    bool first = true;
    for (const auto& [route, count] : counts) {
        std::vector<Point> stations;
        std::vector<double> along;
        for (const auto& [longitude, latitude] : *route) {
            const Point p{WorldX(longitude), WorldY(latitude), 0};
            along.push_back(
                stations.empty() ? 0 : along.back() + std::hypot(p.x - stations.back().x, p.y - stations.back().y));
            stations.push_back(p);
            if (first)
                *box = {p.x, p.y, p.x, p.y}, first = false;
            box->west = std::min(box->west, p.x), box->east = std::max(box->east, p.x);
            box->north = std::min(box->north, p.y), box->south = std::max(box->south, p.y);
        }
        if (along.back() <= 0) {
            points.push_back({stations.front().x, stations.front().y, static_cast<double>(count)});
            continue;
        }
        size_t leg = 1;
        for (int k = 0; k < kPointsPerRoute; ++k) {
            const double at = along.back() * (k + 0.5) / kPointsPerRoute;
            while (leg + 1 < along.size() && along[leg] < at)
                ++leg;
            const double length = along[leg] - along[leg - 1];
            const double f = length > 0 ? std::clamp((at - along[leg - 1]) / length, 0.0, 1.0) : 0.0;
            const Point& a = stations[leg - 1];
            const Point& b = stations[leg];
            points.push_back(
                {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, static_cast<double>(count) / kPointsPerRoute});
        }
    }
    return points;
}

// The view of width x height world units that holds the most weight, its
// position searched in steps of a quarter view (of the positions about as
// good, the one nearest the middle of the box): its centre and weight.
Point BestView(const std::vector<Point>& points, const Box& box, double width, double height)
{
    const double cellWidth = width / kCellsPerView, cellHeight = height / kCellsPerView;
    // The grid covers the box and a view around it; a far larger box than
    // the view is never searched (the zoom is at most three steps closer
    // than the one that fits it).
    const double west = box.west - width, north = box.north - height;
    const int columns =
        std::clamp(static_cast<int>(std::ceil((box.east - box.west + 2 * width) / cellWidth)) + 1, kCellsPerView, 2000);
    const int rows = std::clamp(static_cast<int>(std::ceil((box.south - box.north + 2 * height) / cellHeight)) + 1,
                                kCellsPerView, 2000);
    // Sums of the cells above and left of each corner.
    std::vector<double> sums(static_cast<size_t>(columns + 1) * static_cast<size_t>(rows + 1), 0.0);
    auto at = [columns](int column, int row) {
        return static_cast<size_t>(row) * static_cast<size_t>(columns + 1) + static_cast<size_t>(column);
    };
    for (const Point& p : points) {
        const int column = std::clamp(static_cast<int>((p.x - west) / cellWidth), 0, columns - 1);
        const int row = std::clamp(static_cast<int>((p.y - north) / cellHeight), 0, rows - 1);
        sums[at(column + 1, row + 1)] += p.weight;
    }
    for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= columns; ++column)
            sums[at(column, row)] +=
                sums[at(column - 1, row)] + sums[at(column, row - 1)] - sums[at(column - 1, row - 1)];
    auto inView = [&](int column, int row) {
        const int right = column + kCellsPerView, bottom = row + kCellsPerView;
        return sums[at(right, bottom)] - sums[at(column, bottom)] - sums[at(right, row)] + sums[at(column, row)];
    };
    double most = 0;
    for (int row = 0; row + kCellsPerView <= rows; ++row)
        for (int column = 0; column + kCellsPerView <= columns; ++column)
            most = std::max(most, inView(column, row));
    const double middleX = (box.west + box.east) / 2, middleY = (box.north + box.south) / 2;
    Point best;
    double nearest = INFINITY;
    for (int row = 0; row + kCellsPerView <= rows; ++row)
        for (int column = 0; column + kCellsPerView <= columns; ++column) {
            const double weight = inView(column, row);
            if (weight < most * kAboutAsGood || weight <= 0)
                continue;
            const Point centre{west + (column + kCellsPerView / 2.0) * cellWidth,
                               north + (row + kCellsPerView / 2.0) * cellHeight, weight};
            const double distance = std::hypot(centre.x - middleX, centre.y - middleY);
            if (distance < nearest)
                best = centre, nearest = distance;
        }
    return best;
}

} // namespace

std::vector<const DemoVehicle*> DemoVehiclesPlacedAtStart(const std::vector<DemoVehicle>& fleet, int limit)
{
    std::vector<const DemoVehicle*> online;
    for (const DemoVehicle& v : fleet)
        if (v.online)
            online.push_back(&v);
    std::sort(online.begin(), online.end(), [](const DemoVehicle* a, const DemoVehicle* b) { return a->id < b->id; });
    online.resize(std::min(online.size(), static_cast<size_t>(std::max(0, limit))));
    return online;
}

DemoMapView DemoStartView(const std::vector<const DemoVehicle*>& vehicles, double width, double height)
{
    Box box;
    const std::vector<Point> points = SpreadOverRoutes(vehicles, &box);
    if (points.empty() || width <= 0 || height <= 0)
        return {};
    auto scale = [](int zoom) { return 256.0 * std::ldexp(1.0, zoom); };
    int zoom = kMaxZoom;
    while (zoom > kMinZoom &&
           ((box.east - box.west) * scale(zoom) > width || (box.south - box.north) * scale(zoom) > height))
        --zoom;
    Point view{(box.west + box.east) / 2, (box.north + box.south) / 2, 0};
    for (const Point& p : points)
        view.weight += p.weight;
    for (int closer = 0; closer < 3 && zoom < kMaxZoom && view.weight * kMarkerSpace > width * height; ++closer) {
        ++zoom;
        view = BestView(points, box, width / scale(zoom), height / scale(zoom));
    }
    return {Longitude(view.x), Latitude(view.y), zoom};
}
