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
    // What to start for the browser at path: the program a distribution's
    // launcher script runs, when path is such a script, or else path.
    static QString programBehind(const QString &path);
    // What the user is told when none is installed.
    static QString notFoundMessage();
};
