#include "ChromiumPlugin.h"

#include "ChromiumBrowser.h"
#include "ChromiumLocator.h"

bool ChromiumPlugin::IsAvailable() const
{
    return !ChromiumLocator::findExecutable().isEmpty();
}

std::unique_ptr<lookup::LookupBrowser> ChromiumPlugin::Create(std::chrono::milliseconds timeLimit)
{
    return std::make_unique<ChromiumBrowser>(timeLimit);
}
