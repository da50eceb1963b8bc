// What the geocoder module costs the window when a lookup first needs it: the
// time to load it (the geocoding tables with it) and the memory that adds,
// then one lookup's time, first and warm. Exits non-zero if the lookup
// gives the wrong place.

#include "GeocoderFactory.h"
#include "GeocoderLoader.h"
#include "ProcessMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int kWarmCalls = 10000;

double Milliseconds(const QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 pid = QCoreApplication::applicationPid();
    const long rssBefore = processmemory::rssKiB(pid);

    QElapsedTimer timer;
    timer.start();
    QString error;
    GeocoderFactory *factory = GeocoderLoader::Load(error);
    if (!factory) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const double loadMs = Milliseconds(timer);

    timer.restart();
    const std::unique_ptr<lookup::OfflineGeocoder> geocoder = factory->Create();
    const double createMs = Milliseconds(timer);

    timer.restart();
    const std::u16string first = geocoder->Describe(u"13800138000");
    const double firstMs = Milliseconds(timer);
    const long rssAfter = processmemory::rssKiB(pid);

    timer.restart();
    bool same = first == u"北京市";
    for (int i = 0; i < kWarmCalls; ++i)
        same = same && geocoder->Describe(u"13800138000") == first;
    const double warmUs = Milliseconds(timer) * 1000.0 / kWarmCalls;

    std::printf("module load %.2f ms, create %.3f ms, first Describe %.3f ms, warm Describe %.2f us, "
                "resident memory +%.1f MiB\n",
                loadMs, createMs, firstMs, warmUs, processmemory::mebibytes(rssAfter - rssBefore));
    return same ? 0 : 1;
}
