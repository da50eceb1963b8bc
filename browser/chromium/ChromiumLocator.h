#pragma once

#include <QString>
#include <QStringList>

// Which Chromium browser this binding runs: the first of the known names
// found on PATH.
class ChromiumLocator {
public:
    // In order of preference.
    static QStringList executableNames();
    // The full path of the browser to run; empty when none is installed.
    static QString findExecutable();
    // What the user is told when none is installed.
    static QString notFoundMessage();
};
