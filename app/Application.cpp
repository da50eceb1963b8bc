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
        ShowError(activeWindow(), QString::fromUtf8(error.what()));
    } catch (...) {
        ShowError(activeWindow(), QStringLiteral("未知错误"));
    }
    return false;
}
