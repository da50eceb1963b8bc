#include "Application.h"
#include "EngineSetup.h"
#ifdef Q_OS_UNIX
#include "QuitOnSignal.h"
#endif
#include "QtTranslation.h"
#include "Unit1.h"

#include <QLoggingCategory>

int main(int argc, char *argv[])
{
    EngineSetup::prepare();
    // Qt WebEngine notes on the terminal how it set up its graphics, and, as
    // root, that the user turned its sandbox off: English for its developers.
    // QT_LOGGING_RULES still shows them.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\ndefault.info=false"));
    Application app(argc, argv);
    // The application title captions message boxes; the window keeps its own caption.
    QCoreApplication::setApplicationName(QStringLiteral("Ombrisel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.quorvane.Quorvane"));
    // Before the window: the controls take Qt's texts as they are made.
    InstallQtTranslation();

#ifdef Q_OS_UNIX
    QuitOnSignal quitOnSignal;
#endif
    TForm1 Form1;
    Form1.show();
    return app.exec();
}
