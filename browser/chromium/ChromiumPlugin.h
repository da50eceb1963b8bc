/*
 * Lets Qt's plugin loader hand out the Chromium binding as a BrowserFactory.
 */
#pragma once

#include "BrowserFactory.h"

#include <QObject>

// The Chromium module's entry point.
class ChromiumPlugin : public QObject, public BrowserFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BrowserFactory_iid)
    Q_INTERFACES(BrowserFactory)

public:
    // Searches PATH anew on each call and starts nothing.
    bool IsAvailable() const override;
    using BrowserFactory::Create;
    std::unique_ptr<lookup::LookupBrowser> Create(const lookup::BrowserTimes &times) override;
};
