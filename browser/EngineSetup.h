#pragma once

// What the web engine must be told before the application object exists.
class EngineSetup {
public:
    // Call first thing in main(), before QApplication. Turns off the shader
    // caches Qt and Mesa would write to the user's cache folder and shares
    // Qt's GL contexts, as Qt WebEngine needs. When the
    // process runs as root, where the engine cannot start its sandbox, it
    // needs the explicit opt-out QTWEBENGINE_DISABLE_SANDBOX=1; without it
    // this says so on standard error and ends the process.
    static void prepare();

    // Whether prepare() ran before the application object was made.
    static bool isPrepared();

    // The sandbox check of prepare() alone, for when prepare() was missed.
    static void requireSandboxOptOut();

    // The line printed when the sandbox opt-out is missing.
    static const char *sandboxMessage();
};
