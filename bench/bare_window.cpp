// The floor for start-up: a plain Qt window of the program's size.
#include <QApplication>
#include <QWidget>

#ifdef BARE_LINKS_WEBENGINE
#include <QWebEngineView>
#endif

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
#ifdef BARE_LINKS_WEBENGINE
    // Linked and loaded with the program, never used.
    if (argc > 99)
        QWebEngineView view;
#endif
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setFixedSize(371, 303);
    window.show();
    return app.exec();
}
