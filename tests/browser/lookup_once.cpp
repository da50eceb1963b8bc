// Looks up one number the way the program does and prints the line it
// appends, for the tests that watch the whole process from outside.
// Exit status: 0 after the line and the reset, 2 when no line came in time,
// 3 when the page text could not be read.

#include "BrowserRig.h"
#include "EngineSetup.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    EngineSetup::prepare();
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lookup_once NUMBER\n");
        return 64;
    }
    const std::u16string number = QString::fromLocal8Bit(argv[1]).toStdU16String();

    BrowserRig rig;
    rig.setAfterCapture([&](lookup::CaptureOutcome outcome) {
        if (outcome == lookup::CaptureOutcome::Appended) {
            std::printf("%s\n", QString::fromStdU16String(rig.results.lines.back()).toUtf8().constData());
            std::fflush(stdout);
        } else if (!rig.results.lines.empty()) {
            app.quit(); // the blank page after the line
        }
    });
    QTimer::singleShot(0, &rig, [&] { rig.query(QString::fromStdU16String(number)); });
    rig.setAfterError([&](const QString &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        app.exit(3);
    });
    QTimer::singleShot(30000, &app, [&] {
        std::fprintf(stderr, "no result in time\n");
        app.exit(2);
    });
    return app.exec();
}
