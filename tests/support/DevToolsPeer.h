#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

class QLocalServer;
class QLocalSocket;

// The browser's end of the binding's DevTools pipe, played by a test: the
// relay program (devToolsRelay), started by the binding as its browser,
// connects here, and the test takes the binding's commands and writes
// answers and events in exactly the order it wants. Nothing is sent unless
// the test says so, and all of it in the order said.
//
// Messages are JSON, each ended by a NUL byte, as on the real pipe.
class DevToolsPeer : public QObject {
    Q_OBJECT

public:
    // Long enough for a browser the binding starts under load.
    static constexpr int kWait = 15000;

    explicit DevToolsPeer(QObject *parent = nullptr);
    ~DevToolsPeer() override;

    // Listens in a folder of its own; the relay is told socketPath().
    bool listen();
    QString socketPath() const;

    // Relays that connected so far, one for each browser the binding started.
    int connections() const { return m_connections; }
    bool isConnected() const;

    // Takes the earliest command of that method not taken yet, waiting for
    // it up to msecs; an empty object when none came. Commands of other
    // methods stay for later.
    QJsonObject take(const QString &method, int msecs = kWait);
    // How many commands of that method came and were not taken.
    int pending(const QString &method) const;
    // Every method received, taken or not, in order.
    QStringList received() const { return m_received; }

    void answer(const QJsonObject &command, const QJsonObject &result = {});
    void refuse(const QJsonObject &command, int code, const QString &message);
    // An event of the browser (no session) or of a target's session.
    void event(const QString &method, const QJsonObject &params = {}, const QString &sessionId = {});
    // Bytes as they are, framed or not.
    void sendRaw(const QByteArray &bytes);
    // Holds everything sent until release(), which writes it in one go:
    // several frames merged in one write.
    void hold();
    void release();
    // Closes the browser's end; the relay ends with it.
    void close();

    // A message as it goes on the pipe, with its NUL.
    static QByteArray frame(const QJsonObject &message);
    // What Chromium run headless says of itself.
    static QString headlessUserAgent();

private:
    void connectionArrived();
    void readAvailable();
    void write(const QByteArray &bytes);

    QTemporaryDir m_folder;
    QLocalServer *m_server = nullptr;
    QLocalSocket *m_socket = nullptr;
    int m_connections = 0;
    QByteArray m_in;
    QList<QJsonObject> m_commands; // not taken yet
    QStringList m_received;
    bool m_holding = false;
    QByteArray m_held;
};
