#pragma once

#include "Unit1.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <functional>

// The real window, shown and driven as its user would: the number box, the
// query button, the results list and the status bar. The benchmarks know a
// lookup has ended only from what the window shows.
class WindowDriver {
public:
    enum class Entry { Typed, Pasted };

    explicit WindowDriver(const lookup::BrowserTimes &times = {}) : m_form(times)
    {
        // No box may wait for a click nobody makes: close it and count it.
        QObject::connect(&m_modalWatch, &QTimer::timeout, &m_modalWatch, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                m_boxes.append(box->text());
                box->done(0);
            }
        });
        m_modalWatch.start(50);
        m_form.show();
    }

    QLineEdit *numberBox() const { return m_number->lineEdit(); }
    QPlainTextEdit *list() const { return m_list; }
    QString status() const { return m_status->currentMessage(); }
    QStringList lines() const
    {
        const QString text = m_list->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(u'\n');
    }
    // The texts of the message boxes that came up, each closed at once.
    const QStringList &boxes() const { return m_boxes; }

    // Puts the text into the number box as typed or as pasted, and clicks the
    // query button; the click puts the query's own status up at once.
    void query(const QString &text, Entry entry = Entry::Typed) const
    {
        numberBox()->clear();
        if (entry == Entry::Pasted) {
            QGuiApplication::clipboard()->setText(text);
            numberBox()->paste();
        } else {
            numberBox()->setText(text);
        }
        m_query->click();
    }

    // Runs the event loop until the condition holds or the time is up.
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
    {
        if (condition())
            return true;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (condition())
                loop.quit();
        });
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        poll.start(2);
        loop.exec();
        return condition();
    }

private:
    QStringList m_boxes;
    QTimer m_modalWatch;
    TForm1 m_form;
    QComboBox *m_number = m_form.findChild<QComboBox *>(QStringLiteral("ComboBox_Url"));
    QPushButton *m_query = m_form.findChild<QPushButton *>(QStringLiteral("Button3"));
    QPlainTextEdit *m_list = m_form.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    QStatusBar *m_status = m_form.findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
};
