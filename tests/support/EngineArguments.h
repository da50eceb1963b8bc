#pragma once

#include "TestServer.h"

#include <QByteArray>

#include <vector>

// A program's arguments with the engine's switches appended that send the
// program's own search host to a local server, after --webEngineArgs as a
// user would pass them.
class EngineArguments {
public:
    EngineArguments(int argc, char **argv, quint16 port)
        : m_rule("--host-resolver-rules=MAP " + TestServer::searchHost() + " 127.0.0.1:" + QByteArray::number(port))
        , m_args(argv, argv + argc)
    {
        m_args.insert(m_args.end(), {m_switches.data(), m_rule.data(), m_ignoreCertificate.data()});
        m_argc = int(m_args.size());
        m_args.push_back(nullptr);
    }

    // For the application object, which keeps both for its lifetime.
    int &argc() { return m_argc; }
    char **argv() { return m_args.data(); }

private:
    QByteArray m_switches = "--webEngineArgs";
    QByteArray m_rule;
    QByteArray m_ignoreCertificate = "--ignore-certificate-errors";
    std::vector<char *> m_args;
    int m_argc = 0;
};
