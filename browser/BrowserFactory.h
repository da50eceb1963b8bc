#pragma once

#include "LookupBrowser.h"

#include <QtPlugin>

#include <chrono>
#include <memory>

// What a browser module offers the window. The window links none of the
// engines' libraries: it loads a module once it is on screen.
class BrowserFactory {
public:
    virtual ~BrowserFactory() = default;

    // Whether this module's engine can run here (a Chromium binding needs a
    // Chromium browser installed). The loader takes the first that can.
    virtual bool IsAvailable() const = 0;
    // A lookup browser of this module's engine. Nothing of it is shown and
    // nothing of it takes part in the window; it lives on the GUI thread.
    std::unique_ptr<lookup::LookupBrowser> Create() { return Create(lookup::BrowserTimes{}); }
    // The same with other times than the program's, for tests of what
    // happens at them.
    virtual std::unique_ptr<lookup::LookupBrowser> Create(const lookup::BrowserTimes &times) = 0;
};

#define BrowserFactory_iid "example.quorvane.BrowserFactory/3"
Q_DECLARE_INTERFACE(BrowserFactory, BrowserFactory_iid)
