// Looks up one number the way the program does and prints the line it
// appends, for the tests that watch the whole process from outside.
// Exit status: 0 after the line and the reset, 2 when no line came in time,
// 3 when the page text could not be read.

#include "EngineSetup.h"
#include "HiddenBrowser.h"
#include "QueryRules.h"
#include "ResultCapture.h"
#include "ResultLines.h"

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

    QWidget window;
    window.resize(400, 300);
    auto *browser = new HiddenBrowser(&window);
    ResultLines results;
    lookup::ResultCapture capture(*browser, results, ResultLines::sameLine);
    browser->SetStatusTextHandler([&](std::u16string_view text) {
        try {
            if (capture.StatusTextChange(text) == lookup::CaptureOutcome::Appended) {
                std::printf("%s\n", QString::fromStdU16String(results.lines.back()).toUtf8().constData());
                std::fflush(stdout);
            } else if (!results.lines.empty()) {
                app.quit(); // the blank page after the line
            }
        } catch (const lookup::PageTextError &error) {
            std::fprintf(stderr, "%s\n", error.what());
            app.exit(3);
        }
    });
    window.show();

    QTimer::singleShot(0, browser, [&] { lookup::SubmitQuery(number, *browser); });
    QTimer::singleShot(30000, &app, [&] {
        std::fprintf(stderr, "no result in time\n");
        app.exit(2);
    });
    return app.exec();
}
