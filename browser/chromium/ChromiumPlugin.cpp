/*
 * Ties the factory interface to the PATH search and the Chromium binding.
 */
#include "ChromiumPlugin.h"

#include "ChromiumBrowser.h"
#include "ChromiumLocator.h"

bool ChromiumPlugin::IsAvailable() const
{
    return !ChromiumLocator::findExecutable().isEmpty();
}

std::unique_ptr<lookup::LookupBrowser> ChromiumPlugin::Create(const lookup::BrowserTimes &times)
{
    // The constructor already launches the browser.
    return std::make_unique<ChromiumBrowser>(times);
}
