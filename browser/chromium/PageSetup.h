#pragma once

#include "DevToolsConnection.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

// Brings a browser's one page to where it takes loads, and keeps it there:
// an off-the-record browser context that refuses downloads and denies every
// permission, the request filter over every request of the browser, a
// blank page made in that context and attached, its events and identity
// set, and every other target held before it runs.
//
// It reports to its owner, which runs the lookups in the page: ready() once
// the page is set up, and failed() when the browser refuses a step or drops
// the page's session, after which it is of no use. Each browser's
// connection gets one, which goes with it.
class PageSetup : public QObject {
    Q_OBJECT

public:
    // A child of the connection; nothing is sent before start().
    explicit PageSetup(DevToolsConnection *connection);

    void start();
    // Closes the page, which ends its renderer, and makes a fresh one in the
    // same context, ready() again once it is set up. Only a ready page.
    void replacePage();

    // The page's session from its attachment on; null between a closed page
    // and its successor.
    DevToolsSession *page() const { return m_page; }
    // The page, which is also its main frame's id; empty until it is made.
    QString targetId() const { return m_targetId; }
    bool isReady() const { return m_ready; }

    // The script world the program's own scripts run in, apart from the page's.
    static QString worldName();

signals:
    void ready();
    void failed(const QString &message);
    // The page's events, from its attachment on, set up or not.
    void pageEvent(const QString &method, const QJsonObject &params);

private:
    void command(const QString &method, const QJsonObject &params = {}, DevToolsConnection::Reply reply = {});
    DevToolsConnection::Reply unlessFailed(std::function<void(const QJsonObject &)> next);

    void makePage();
    void attachPage();
    void setUpPage();
    void setUpIdentity(const DevToolsConnection::Reply &done);
    void guardBrowser();

    void browserEvent(const QString &method, const QJsonObject &params);
    void targetAttached(const QJsonObject &params);
    void requestPaused(const QJsonObject &params);

    DevToolsConnection *m_connection;
    DevToolsSession *m_page = nullptr;
    QString m_contextId; // the browser context the page lives in
    QString m_targetId;
    bool m_ready = false;
};
