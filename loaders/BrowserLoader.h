#pragma once

class BrowserFactory;

// Loads a browser module, which brings in its engine: beside the program in
// a build, under the library folder once installed.
class BrowserLoader {
public:
    // The first module built in whose engine is installed here, else the
    // last one found, which says what is missing when asked for a page.
    // Null when no module loads at all; the reasons go to the log.
    static BrowserFactory *Load();
};
