#pragma once

#include <QWebEnginePage>

// A page that only shows web documents: it opens no windows, grants no
// permissions, registers no protocol handlers, shows no dialogs and does not
// follow links to local files or other programs.
class LookupPage : public QWebEnginePage {
    Q_OBJECT

public:
    explicit LookupPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    static bool isWebAddress(const QUrl &url);

signals:
    // A navigation of the main frame is going ahead, whoever asked for it.
    void mainFrameNavigation(const QUrl &url, QWebEnginePage::NavigationType type);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;

private:
    void denyPermission(const QUrl &securityOrigin, Feature feature);
};
