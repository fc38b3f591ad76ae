// The map: 1,000 marker updates and a repaint of a 1600 x 900 canvas, a pan
// over cached tiles, a nearest-feature lookup in three layers of 20,000
// features, the correction table's load and a million corrections.
#include "bench/BenchSupport.h"
#include "mapcanvas/CMapCanvas.h"
#include "mapcanvas/CMapTileSource.h"
#include "mapcanvas/MapGeo.h"
#include "mapcanvas/MapLayers.h"
#include "maplib/include/Lumora.h"
#include "maplib/src/CGpsFixTable.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// One iteration moves all 1,000 markers and then paints once, so the reported time covers the
// whole batch. Creating the markers and the target image happens before the loop and is not
// counted.
void MarkerUpdatesAndRepaint(benchmark::State& state)
{
    CMapCanvas canvas;
    canvas.resize(1600, 900);
    canvas.SetZoom(11);
    canvas.SetCenter(114.5, 22.5);
    canvas.Tiles()->SetTemplate("");
    for (intptr_t id = 1; id <= 1000; ++id)
        canvas.CreateMarker(id);
    QImage target(1600, 900, QImage::Format_ARGB32_Premultiplied);
    // The fixed seed gives the same positions on each run, so two runs measure the same work.
    std::mt19937 random(1);
    std::uniform_real_distribution<double> spread(-0.3, 0.3);
    const QString texts[4] = {"40", "12:00:00", "B1 40 km/h", "ACC on"};
    for (auto _ : state) {
        // The two remainders cycle through all 24 pairs, because 8 and 3 share no factor: ids 1
        // and 25 both give (1, 1). The random draws are part of the measured time.
        for (intptr_t id = 1; id <= 1000; ++id)
            canvas.UpdateMarker(id, 114.5 + spread(random), 22.5 + spread(random), static_cast<int>(id % 8),
                                static_cast<int>(id % 3), texts);
        canvas.render(&target);
    }
}
BENCHMARK(MarkerUpdatesAndRepaint)->Unit(benchmark::kMillisecond);

// Fills the tile cache on disk, renders once to bring the tiles into memory, then times only small
// pans with a repaint each.
void PanOverCachedTiles(benchmark::State& state)
{
    // Declared before the canvas so that it is destroyed after it: the cache folder must exist as
    // long as the tile source may use it.
    QTemporaryDir dir;
    CMapCanvas canvas;
    canvas.resize(1600, 900);
    canvas.Tiles()->SetTemplate("http://127.0.0.1:1/{z}/{x}/{y}.png");
    canvas.Tiles()->SetCacheFolder(dir.path());
    canvas.SetZoom(12);
    canvas.SetCenter(114.05, 22.55);
    // Every tile of the view and around it cached on disk.
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(QColor(240, 236, 230));
    // Dividing the world pixel by the tile edge of 256 gives the index of the tile under the
    // centre.
    const int cx = static_cast<int>(mapgeo::LonToWorldX(114.05, 12) / 256);
    const int cy = static_cast<int>(mapgeo::LatToWorldY(22.55, 12) / 256);
    // 13 x 9 tiles cover 3328 x 2304 pixels. Half the view is 800 pixels, or 3.1 tiles, across and
    // 450, or 1.8 tiles, down, so 6 and 4 tiles each way leave a margin for the pan.
    for (int x = cx - 6; x <= cx + 6; ++x)
        for (int y = cy - 4; y <= cy + 4; ++y) {
            const QString file = canvas.Tiles()->CacheFile(12, x, y);
            // QImage::save does not create folders, so the path has to exist first.
            QDir().mkpath(QFileInfo(file).path());
            tile.save(file);
        }
    QImage target(1600, 900, QImage::Format_ARGB32_Premultiplied);
    canvas.render(&target); // the tiles into memory
    // The sign flips after each pass, so the centre swings between two longitudes and never drifts
    // off the prepared tiles.
    double step = 0.0005;
    for (auto _ : state) {
        const MapLonLat c = canvas.Center();
        canvas.SetCenter(c.lng + step, c.lat);
        step = -step;
        canvas.render(&target);
    }
    state.counters["requests"] = canvas.Tiles()->RequestCount();
}
BENCHMARK(PanOverCachedTiles)->Unit(benchmark::kMillisecond);

// Each iteration asks all three indexes about one random point and joins the names found, as one
// address lookup would.
void LookupInThreeLayers(benchmark::State& state)
{
    std::mt19937 random(2);
    std::uniform_real_distribution<double> lng(113.5, 114.5), lat(22.0, 23.0), step(-0.002, 0.002);
    std::vector<MapVectorLayer> layers(3);
    // Layer 0 holds single points; layers 1 and 2 hold lines of two points whose ends differ by at
    // most 0.002 degrees in each direction.
    for (int l = 0; l < 3; ++l)
        for (int f = 0; f < 20000; ++f) {
            MapFeature feature;
            feature.kind = l == 0 ? MapFeature::Kind::Point : MapFeature::Kind::Line;
            const double x = lng(random), y = lat(random);
            feature.parts.push_back({{x, y}});
            if (l > 0)
                feature.parts[0].push_back({x + step(random), y + step(random)});
            feature.name = "feature " + std::to_string(f);
            layers[l].features.push_back(std::move(feature));
        }
    std::vector<std::unique_ptr<CMapLayerIndex>> indexes;
    for (const MapVectorLayer& layer : layers)
        indexes.push_back(std::make_unique<CMapLayerIndex>(layer));
    for (auto _ : state) {
        std::string address;
        const double x = lng(random), y = lat(random);
        // A layer with nothing in range returns null and adds nothing to the address.
        for (const auto& index : indexes)
            if (const MapFeature* feature = index->Nearest(x, y, 200))
                address += feature->name;
        benchmark::DoNotOptimize(address);
    }
}
BENCHMARK(LookupInThreeLayers)->Unit(benchmark::kMicrosecond);

// A new table in each iteration makes every parse start from empty; its construction and
// destruction are timed too.
void TableLoad(benchmark::State& state)
{
    const std::string_view text = EmbeddedGpsTable();
    for (auto _ : state) {
        CGpsFixTable table;
        benchmark::DoNotOptimize(table.Parse(text));
    }
}
BENCHMARK(TableLoad)->Unit(benchmark::kMillisecond);

// A million corrections through the library's export, as a host calls it.
void MillionCorrections(benchmark::State& state)
{
    // The points are drawn before the loop so that the random generator stays out of the
    // measurement. With a million calls per iteration, a result of 20 ms means 20 ns per
    // correction.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> lng(73.0, 137.0), lat(11.0, 54.0);
    std::vector<std::pair<double, double>> points(1000000);
    for (auto& p : points)
        p = {lng(random), lat(random)};
    for (auto _ : state) {
        double sum = 0;
        for (const auto& [x, y] : points) {
            double fx = 0, fy = 0;
            MAP_FixGps(x, y, &fx, &fy);
            // Summing both outputs gives the calls a result that is used after the loop.
            sum += fx + fy;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(MillionCorrections)->Unit(benchmark::kMillisecond);

} // namespace

// The platform has to be set before QApplication is constructed, because Qt picks its platform
// plugin there. QApplication also takes its own options out of argv before the benchmark library
// reads the rest.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zuqbench::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
