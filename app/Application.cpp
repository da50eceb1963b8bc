/*
 * Delivers events as Qt does, but catches whatever a handler throws, shows a message box over the
 * active window and returns.
 */
#include "Application.h"

#include "MessageBoxes.h"

#include <exception>

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        // Library texts are English and mean nothing to the user.
        qWarning("Unhandled error: %s", error.what());
        ShowError(activeWindow(), QStringLiteral("程序内部出错，操作未完成。"));
    } catch (...) {
        ShowError(activeWindow(), QStringLiteral("程序内部出错，操作未完成。"));
    }
    // Reached only after a caught exception; a normal delivery has returned Qt's own answer.
    return false;
}
