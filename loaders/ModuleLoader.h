#pragma once

#include <QString>

class QObject;

// Finds the program's modules: beside the program in a build, under the
// library folder once installed.
class ModuleLoader {
public:
    // The entry object of the first module called name (without the
    // platform's suffix) that offers the interface iid; null, with each
    // place's reason in error, when none does.
    static QObject *Load(const QString &name, const char *iid, QString &error);
};
