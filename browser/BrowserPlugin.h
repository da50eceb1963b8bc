/*
 * Exposes the browser factory as a Qt plugin, which a loader can instantiate at run time.
 */
#pragma once

#include "BrowserFactory.h"

#include <QObject>

// The browser module's entry point.
class BrowserPlugin : public QObject, public BrowserFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BrowserFactory_iid)
    Q_INTERFACES(BrowserFactory)

public:
    Created Create(QWidget *parent) override;
};
