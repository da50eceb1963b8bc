#pragma once

#include <QString>

class BrowserFactory;

// Loads the browser module, which brings in the web engine: beside the
// program in a build, under the library folder once installed.
class BrowserLoader {
public:
    // Null, with the reason in error, when no module can be loaded.
    static BrowserFactory *Load(QString &error);
};
