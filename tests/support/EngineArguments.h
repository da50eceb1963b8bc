#pragma once

#include "TestServer.h"

#include <QByteArray>
#include <QByteArrayList>

#include <vector>

// A program's arguments with the engine's switches appended that send the
// program's own search host to a local server, after --webEngineArgs as a
// user would pass them.
class EngineArguments {
public:
    EngineArguments(int argc, char **argv, quint16 port)
        : m_switches(TestServer::engineSwitches(port))
        , m_args(argv, argv + argc)
    {
        m_switches.prepend("--webEngineArgs");
        for (QByteArray &word : m_switches)
            m_args.push_back(word.data());
        m_argc = int(m_args.size());
        m_args.push_back(nullptr);
    }

    // For the application object, which keeps both for its lifetime.
    int &argc() { return m_argc; }
    char **argv() { return m_args.data(); }

private:
    QByteArrayList m_switches;
    std::vector<char *> m_args;
    int m_argc = 0;
};
