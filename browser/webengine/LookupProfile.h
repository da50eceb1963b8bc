#pragma once

#include <QWebEngineProfile>

// An off-the-record profile: cache and cookies live in memory and go with
// it, so a lookup leaves nothing behind. Downloads are refused and only the
// requests a page's text depends on are made.
class LookupProfile : public QWebEngineProfile {
    Q_OBJECT

public:
    explicit LookupProfile(QObject *parent = nullptr);

private:
    void sayWhatItIs();
    void applySettings();
    void quietMedia();
};
