#include "WebEnginePlugin.h"

#include "WebEngineBrowser.h"

// The engine comes with the module.
bool WebEnginePlugin::IsAvailable() const
{
    return true;
}

std::unique_ptr<lookup::LookupBrowser> WebEnginePlugin::Create(const lookup::BrowserTimes &times)
{
    return std::make_unique<WebEngineBrowser>(times);
}
