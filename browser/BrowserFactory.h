#pragma once

#include "LookupBrowser.h"

#include <QtPlugin>

class QWidget;

// What the browser module offers the window. The window links none of the
// engine's libraries: it loads the module once it is on screen.
class BrowserFactory {
public:
    struct Created {
        QWidget *view;                 // a child of the parent given
        lookup::LookupBrowser *browser; // the same object, as the core sees it
    };

    virtual ~BrowserFactory() = default;
    virtual Created Create(QWidget *parent) = 0;
};

#define BrowserFactory_iid "example.quorvane.BrowserFactory/1"
Q_DECLARE_INTERFACE(BrowserFactory, BrowserFactory_iid)
