#include "ModuleLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QPluginLoader>

QObject *ModuleLoader::Load(const QString &name, const char *iid, QString &error)
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QStringList places = {programDir.path(), programDir.filePath(QStringLiteral(QUORVANE_MODULE_RELATIVE_DIR))};
    QStringList failures;
    for (const QString &place : places) {
        // The loader adds the platform's suffix.
        const QString path = QDir(place).filePath(name);
        QPluginLoader loader(path);
        QObject *entry = loader.instance();
        // What qobject_cast to the interface asks.
        if (entry && entry->qt_metacast(iid))
            return entry;
        // Qt's reasons do not say which file they are about.
        failures.append(path + QStringLiteral("：")
                        + (entry ? QStringLiteral("不是所需的组件（%1）").arg(QString::fromLatin1(iid))
                                 : loader.errorString()));
    }
    error = failures.join(u'\n');
    return nullptr;
}
