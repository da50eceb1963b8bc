#pragma once

#include "PageScripts.h"

#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

// Turns pictures, page icons and media back on in a lookup profile, as a
// plain embedded browser has them; the request blocker is left to the caller.
inline void LoadEverything(QWebEngineProfile *profile)
{
    profile->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    profile->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, true);
    for (const QWebEngineScript &script : profile->scripts()->find(QString::fromLatin1(pagescripts::kQuietMediaName)))
        profile->scripts()->remove(script);
}
