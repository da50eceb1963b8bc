#pragma once

#include <QApplication>

// Shows an error that escapes an event handler instead of letting it
// unwind through the event loop, and goes on.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
