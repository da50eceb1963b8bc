#pragma once

#include "JoinedThreads.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>

// Runs work on a thread of its own and then done with its result on
// context's thread, from its event loop; nothing runs once context is gone.
template <typename T>
void runOffThread(QObject *context, std::function<T()> work, std::function<void(T)> done)
{
    auto promise = std::make_shared<QPromise<T>>();
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->future().takeResult());
    });
    watcher->setFuture(promise->future());
    promise->start();
    runJoined("quorvane-work", [promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
}
