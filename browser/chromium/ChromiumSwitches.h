#pragma once

#include <QString>
#include <QStringList>

// The command line the browser is started with: the switches this binding
// always needs, then the engine switches the user gave, taken the way
// Qt WebEngine takes them so one setting serves either binding.
class ChromiumSwitches {
public:
    // Everything after the program name, for a browser keeping its data in
    // userDataDir, with the on-device models' manifest read from the file
    // modelManifest, which holds kEmptyModelManifest.
    static QStringList arguments(const QString &userDataDir, const QString &modelManifest);
    // A manifest that lists no model.
    static constexpr char kEmptyModelManifest[] = "{}\n";
    // The profile's settings, its Default/Preferences: preloading off. The
    // browser connects ahead to where a frame is going as the frame starts
    // to, before any request of it can be refused, and to this machine as
    // well; no switch turns that off.
    static constexpr char kPreferences[] = R"({"net":{"network_prediction_options":2}})"
                                           "\n";

    // The user's engine switches: the words of QTWEBENGINE_CHROMIUM_FLAGS,
    // then every application argument after --webEngineArgs.
    static QStringList userSwitches();

    // Splits at spaces outside double quotes and drops the quotes.
    static QStringList splitWords(const QString &flags);

    // Chromium cannot start its sandbox as root; only the program's explicit
    // opt-out (QTWEBENGINE_DISABLE_SANDBOX=1) turns it off, and only there.
    static bool needsNoSandbox();
};
