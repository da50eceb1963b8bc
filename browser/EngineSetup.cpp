#include "EngineSetup.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

void setUnlessSet(const char *name, const char *value)
{
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, value);
}

} // namespace

void EngineSetup::prepare()
{
    requireSandboxOptOut();
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    // Read by Mesa when the first GL context is made; two names across versions.
    setUnlessSet("MESA_SHADER_CACHE_DISABLE", "true");
    setUnlessSet("MESA_GLSL_CACHE_DISABLE", "true");
}

bool EngineSetup::isPrepared()
{
    // Read off the application, not a flag: the program and its browser
    // module each hold a copy of this code.
    return QCoreApplication::testAttribute(Qt::AA_DisableShaderDiskCache);
}

const char *EngineSetup::sandboxMessage()
{
    return "Quorvane runs as root, where the web engine cannot start its sandbox. "
           "Run it as a normal user, or set QTWEBENGINE_DISABLE_SANDBOX=1 to run it "
           "without the sandbox.";
}

void EngineSetup::requireSandboxOptOut()
{
    if (::geteuid() != 0 || qgetenv("QTWEBENGINE_DISABLE_SANDBOX") == "1")
        return;
    std::fprintf(stderr, "%s\n", sandboxMessage());
    std::exit(EXIT_FAILURE);
}
