/*
 * Turns down, with nobody asked, what a web document wants beyond showing itself. The engine's
 * requests arrive either as signals, answered by the constructor's connections, or as calls to the
 * overrides, whose return value is the answer. Navigations are the exception: those with a web
 * scheme pass, and main-frame ones are also announced through mainFrameNavigation.
 */
#include "LookupPage.h"

#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

LookupPage::LookupPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &LookupPage::denyPermission);
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
}

bool LookupPage::isWebAddress(const QUrl &url)
{
    // about:blank and srcdoc frames, and documents a page builds itself.
    static const QStringList kWebSchemes = {"http", "https", "about", "data", "blob"};
    // An empty or relative address has an empty scheme, so it is refused just as mailto: is.
    return kWebSchemes.contains(url.scheme(), Qt::CaseInsensitive);
}

bool LookupPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isWebAddress(url))
        return false;
    // Emitted before the engine has its answer, so a directly connected slot runs inside this call
    // and must not delete the page. Subframes pass unannounced.
    if (isMainFrame)
        emit mainFrameNavigation(url, type);
    return true;
}

QWebEnginePage *LookupPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type);
    return nullptr;
}

QStringList LookupPage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                    const QStringList &acceptedMimeTypes)
{
    Q_UNUSED(mode);
    Q_UNUSED(oldFiles);
    Q_UNUSED(acceptedMimeTypes);
    // An empty list reads as a file dialog that was cancelled.
    return {};
}

// Returning at once lets the script run on; the base class would open a message box and wait.
void LookupPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    Q_UNUSED(securityOrigin);
    Q_UNUSED(msg);
}

bool LookupPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    Q_UNUSED(securityOrigin);
    Q_UNUSED(msg);
    return false;
}

bool LookupPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                                  const QString &defaultValue, QString *result)
{
    Q_UNUSED(securityOrigin);
    Q_UNUSED(msg);
    Q_UNUSED(defaultValue);
    Q_UNUSED(result);
    // False counts as Cancel, so result is left unset and the script's prompt() gives null.
    return false;
}

void LookupPage::denyPermission(const QUrl &securityOrigin, Feature feature)
{
    setFeaturePermission(securityOrigin, feature, PermissionDeniedByUser);
}
