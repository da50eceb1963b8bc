// The Chromium binding's small readers, with no browser: the user's engine
// switches, a distribution's launcher script, and which requests leave.

#include "ChromiumLocator.h"
#include "ChromiumSwitches.h"
#include "RequestFilter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Checks plain input against expected output for a word splitter, a launcher script reader and a
// request filter. Qt Test runs the private slots as tests, and a slot ending in _data fills the
// table from which the slot of the same name runs once per row. The column names and types there
// must match the QFETCH lines, which look them up by name at run time. The launcher test is the
// one that touches the disk, with a fresh temporary folder for each row; the others pass values
// straight in.
class tst_ChromiumParts : public QObject {
    Q_OBJECT

private slots:
    void splitWords_data();
    void splitWords();
    void programBehind_data();
    void programBehind();
    void requestFilter_data();
    void requestFilter();
    void heldRequests();
};

void tst_ChromiumParts::splitWords_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("nothing") << "" << QStringList{};
    QTest::newRow("spaces only") << "   " << QStringList{};
    QTest::newRow("two switches") << "--a --b=1" << QStringList{"--a", "--b=1"};
    QTest::newRow("runs of spaces") << "  --a   --b  " << QStringList{"--a", "--b"};
    QTest::newRow("a quoted value keeps its spaces")
        << R"(--lang="zh CN" --b)" << QStringList{"--lang=zh CN", "--b"};
    // Quotes start a word even with nothing between them, so this gives two words, while the row
    // of bare spaces above gives none.
    QTest::newRow("an empty quoted word is a word") << R"("" --b)" << QStringList{"", "--b"};
    // Quotes switch splitting off and on without ending the word: a, then b c with its space kept,
    // then d, come out as the single word "ab cd".
    QTest::newRow("quotes inside a word join it") << R"(a"b c"d)" << QStringList{"ab cd"};
    QTest::newRow("an open quote runs to the end") << R"(--a "b c)" << QStringList{"--a", "b c"};
    QTest::newRow("tabs are no separators") << "--a\t--b" << QStringList{"--a\t--b"};
}

void tst_ChromiumParts::splitWords()
{
    QFETCH(QString, flags);
    QFETCH(QStringList, words);
    QCOMPARE(ChromiumSwitches::splitWords(flags), words);
}

namespace {

// A launcher script as a distribution writes it, naming LIBDIR/APPNAME.
QByteArray launcher(const QString &libDir, const QString &appName, const QString &exec)
{
    // The three-string arg() fills the placeholders in one pass, so a percent sign inside a value
    // is not taken for a later placeholder. Note the order: %1 is the name and %2 the folder, the
    // reverse of the parameters.
    return QStringLiteral("#!/bin/sh\nAPPNAME=%1\nLIBDIR=%2\nGDB=/usr/bin/gdb\n"
                          "if [ -f /etc/chromium.d ]; then :; fi\n%3\n")
        .arg(appName, libDir, exec)
        .toUtf8();
}

} // namespace

void tst_ChromiumParts::programBehind_data()
{
    QTest::addColumn<QByteArray>("script");   // FOLDER stands for the test's folder; empty: a program itself
    QTest::addColumn<QString>("program");     // what is in FOLDER/lib/chromium/chromium: elf, script or none
    QTest::addColumn<bool>("behind");         // whether that program is started instead of the launcher

    // The shell variables stay unexpanded in the script. With APPNAME=chromium and
    // LIBDIR=FOLDER/lib/$APPNAME, the reader has to work out FOLDER/lib/chromium/chromium by
    // itself.
    const QString exec = QStringLiteral("exec $LIBDIR/$APPNAME  \"$@\"");
    QTest::newRow("a program itself") << QByteArray() << "elf" << false;
    QTest::newRow("the launcher's program")
        << launcher("FOLDER/lib/$APPNAME", "chromium", exec) << "elf" << true;
    QTest::newRow("a folder written out in full")
        << launcher("FOLDER/lib/chromium", "chromium", exec) << "elf" << true;
    QTest::newRow("the program it names is missing")
        << launcher("FOLDER/lib/$APPNAME", "chromium", exec) << "none" << false;
    QTest::newRow("the program it names is a script too")
        << launcher("FOLDER/lib/$APPNAME", "chromium", exec) << "script" << false;
    // Without FOLDER the later replacement changes nothing, so LIBDIR stays relative and the
    // launcher's own path is expected back, although a program does exist in the test's folder.
    QTest::newRow("a folder not written out")
        << launcher("lib/$APPNAME", "chromium", exec) << "elf" << false;
    QTest::newRow("a folder made of more than the name")
        << launcher("$HOME/lib/$APPNAME", "chromium", exec) << "elf" << false;
    QTest::newRow("it does not run that program")
        << launcher("FOLDER/lib/$APPNAME", "chromium", "exec /usr/bin/other \"$@\"") << "elf" << false;
    QTest::newRow("no name for the program")
        << launcher("FOLDER/lib/$APPNAME", "", exec) << "elf" << false;
}

void tst_ChromiumParts::programBehind()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, program);
    QFETCH(bool, behind);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir().mkpath(folder.filePath("lib/chromium")));
    const QString inside = folder.filePath("lib/chromium/chromium");
    // A real system program supplies the compiled file, so the test needs "true" on the PATH and
    // stops here without it.
    const QString elf = QStandardPaths::findExecutable("true");
    QVERIFY(!elf.isEmpty());
    if (program == QLatin1String("elf")) {
        QVERIFY(QFile::copy(elf, inside));
    } else if (program == QLatin1String("script")) {
        QFile file(inside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
    }
    // The script gets the execute bit as well, so the "script" row differs from the "elf" row in
    // the file's content and not in its permissions.
    if (program != QLatin1String("none"))
        QVERIFY(QFile::setPermissions(inside, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QString path = folder.filePath("chromium");
    // An empty script means the program's own path is asked about, and the same path must come
    // back.
    if (script.isEmpty()) {
        path = inside;
    } else {
        // The block closes the file, and so flushes it, before programBehind reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The real folder is known only now, so it is put in here, encoded as file names are on
        // disk because the script is held as bytes.
        file.write(script.replace("FOLDER", QFile::encodeName(folder.path())));
    }
    QCOMPARE(ChromiumLocator::programBehind(path), behind ? inside : path);
}

void tst_ChromiumParts::requestFilter_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QJsonObject>("headers");
    QTest::addColumn<bool>("refused");

    // A public address shared by the rows below, so that a refusal there has to come from the type
    // or the headers.
    const QString search = QStringLiteral("https://www.baidu.com/s?wd=13800138000");
    // Empty headers leave the type alone to decide these rows.
    for (const char *never : {"Image", "Media", "Font", "Ping", "CSPViolationReport"})
        QTest::addRow("%s", never) << search << QString::fromLatin1(never) << QJsonObject{} << true;
    QTest::newRow("the page's own fetch") << search << "Fetch" << QJsonObject{{"Accept", "*/*"}} << false;
    QTest::newRow("a link prefetch") << search << "Fetch" << QJsonObject{{"Sec-Purpose", "prefetch"}} << true;
    QTest::newRow("a prefetch named the old way") << search << "Other" << QJsonObject{{"Purpose", "prefetch"}} << true;
    // Both the header's name in lower case and a value that goes on after "prefetch" must still be
    // recognised.
    QTest::newRow("a prerender's prefetch, in lower case")
        << search << "Fetch" << QJsonObject{{"sec-purpose", "prefetch;prerender"}} << true;
    QTest::newRow("the page icon") << search << "Other" << QJsonObject{{"Accept", "image/avif,image/webp,*/*"}}
                                   << true;
    QTest::newRow("a worker's script") << search << "Other" << QJsonObject{{"Accept", "*/*"}} << false;
    QTest::newRow("a document") << search << "Document" << QJsonObject{{"Accept", "text/html"}} << false;
    QTest::newRow("a script") << search << "Script" << QJsonObject{} << false;
    // Whatever its kind, nothing goes to this machine or its network.
    QTest::newRow("a fetch of loopback") << "http://127.0.0.1:8080/api" << "Fetch" << QJsonObject{{"Accept", "*/*"}}
                                         << true;
    QTest::newRow("a script from localhost") << "http://localhost:3000/app.js" << "Script" << QJsonObject{} << true;
    QTest::newRow("a frame on the router") << "http://192.168.1.1/" << "Document" << QJsonObject{} << true;
    QTest::newRow("a style sheet from [::1]") << "http://[::1]:8000/a.css" << "Stylesheet" << QJsonObject{} << true;
    // The counterpart to the local rows: a bare numeric address over plain http is no reason to
    // refuse.
    QTest::newRow("a public address") << "http://8.8.8.8/" << "XHR" << QJsonObject{} << false;
}

void tst_ChromiumParts::requestFilter()
{
    QFETCH(QString, url);
    QFETCH(QString, type);
    QFETCH(QJsonObject, headers);
    QFETCH(bool, refused);
    QCOMPARE(RequestFilter::refuses(url, type, headers), refused);
}

// Every request is held for a decision, whatever its kind: any of them may
// be addressed to this machine.
void tst_ChromiumParts::heldRequests()
{
    const QJsonArray patterns = RequestFilter::patterns();
    // One pattern has to cover everything, so the checks below describe the whole of what is held.
    QCOMPARE(patterns.size(), 1);
    const QJsonObject each = patterns.at(0).toObject();
    QCOMPARE(each.value("urlPattern").toString(), "*");
    // At the request stage the browser pauses before sending; at the response stage the request
    // would already have left.
    QCOMPARE(each.value("requestStage").toString(), "Request");
    // A resourceType would narrow the pattern to that one kind, and requests of other kinds would
    // go out with no decision made.
    QVERIFY(!each.contains("resourceType"));
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ChromiumParts)
#include "tst_chromiumparts.moc"
