/*
 * Creates the HiddenBrowser, owned by its parent widget if given.
 */
#include "BrowserPlugin.h"

#include "HiddenBrowser.h"

BrowserFactory::Created BrowserPlugin::Create(QWidget *parent)
{
    auto *browser = new HiddenBrowser(parent);
    return {browser, browser};
}
