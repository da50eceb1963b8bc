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
    // Qt WebEngine shares its GL contexts with Qt's; set before the
    // application object, or it warns on standard error as it loads.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
    return "Quorvane 正以 root 身份运行，网页引擎在此无法启动它的沙箱。"
           "请以普通用户身份运行；如确需不用沙箱运行，请设置 QTWEBENGINE_DISABLE_SANDBOX=1。";
}

void EngineSetup::requireSandboxOptOut()
{
    if (::geteuid() != 0 || qgetenv("QTWEBENGINE_DISABLE_SANDBOX") == "1")
        return;
    std::fprintf(stderr, "%s\n", sandboxMessage());
    std::exit(EXIT_FAILURE);
}
