// The offline tables, the largest part of the program, load only when a
// lookup first ends without a line: the real window against the local
// server, in a process that loads nothing of the geocoder itself.

#include "EngineArguments.h"
#include "EngineSetup.h"
#include "EngineTestTimes.h"
#include "TestServer.h"
#include "Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <memory>

namespace {

quint16 searchPort = 0;

// Whether the geocoder module is in this process, whoever loaded it.
bool tablesLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/maps");
    return maps.readAll().contains("quorvane-geocoder");
}

} // namespace

class OfflineTablesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lookupsWithALineNeverLoadThem();
    void firstLookupWithoutALineLoadsThemAndAnswers();
    void laterLookupsWithoutALineAnswerToo_data();
    void laterLookupsWithoutALineAnswerToo();

private:
    // Types the number, presses 查询 and waits for the lookup's end.
    QString lookUp(const QByteArray &number);

    TestServer m_search{TestServer::Transport::Tls};
    std::unique_ptr<TForm1> m_form;
};

void OfflineTablesTest::initTestCase()
{
    QVERIFY(m_search.listen(searchPort));
    m_search.route("/s?wd=13900139000",
                   TestServer::Reply::html("<!doctype html><div><h3>13900139000 手机归属地</h3><p>手机号码：13900139000</p>"
                                           "<p>上海 联通</p><a href=\"#\">查询更多</a></div>"));
    m_search.route("/s?wd=13800138000", TestServer::Reply::html("<!doctype html><p>没有找到相关结果</p>"));
    m_search.route("/s?wd=13500000000", TestServer::Reply::html("<!doctype html><p>没有找到相关结果</p>"));
    m_search.route("/s?wd=12345678901", TestServer::Reply::html("<!doctype html><p>没有找到相关结果</p>"));
    m_form = std::make_unique<TForm1>(enginetimes::kRoomyTimes);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(!tablesLoaded());
}

QString OfflineTablesTest::lookUp(const QByteArray &number)
{
    auto *box = m_form->findChild<QComboBox *>(QStringLiteral("ComboBox_Url"));
    auto *bar = m_form->findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
    box->clearEditText();
    box->setFocus();
    QTest::keyClicks(box, QString::fromLatin1(number));
    QTest::mouseClick(m_form->findChild<QPushButton *>(QStringLiteral("Button3")), Qt::LeftButton);
    if (!QTest::qWaitFor([bar] { return !bar->currentMessage().startsWith(u"正在查询"); }, enginetimes::kLoadTimeout))
        return QStringLiteral("(the lookup did not end)");
    return bar->currentMessage();
}

// The browser's start, a line, and the same line again: none of it asks
// for an offline answer.
void OfflineTablesTest::lookupsWithALineNeverLoadThem()
{
    QCOMPARE(lookUp("13900139000"), QStringLiteral("已添加：手机号码：13900139000 上海 联通"));
    QCOMPARE(lookUp("13900139000"), QStringLiteral("已在列表中：手机号码：13900139000 上海 联通"));
    QCOMPARE(m_form->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText(),
             QStringLiteral("手机号码：13900139000 上海 联通"));
    QVERIFY(!tablesLoaded());
}

void OfflineTablesTest::firstLookupWithoutALineLoadsThemAndAnswers()
{
    QCOMPARE(lookUp("13800138000"), QStringLiteral("页面上没有归属地信息。离线数据：北京市"));
    QVERIFY(tablesLoaded());
}

// Once loaded they stay, and each lookup without a line gets its own answer.
void OfflineTablesTest::laterLookupsWithoutALineAnswerToo_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QString>("said");
    QTest::newRow("same number") << QByteArray("13800138000")
                                 << QStringLiteral("页面上没有归属地信息。离线数据：北京市");
    QTest::newRow("another place") << QByteArray("13500000000")
                                   << QStringLiteral("页面上没有归属地信息。离线数据：广东省广州市");
    QTest::newRow("no number the tables know") << QByteArray("12345678901") << QStringLiteral("页面上没有归属地信息。");
}

void OfflineTablesTest::laterLookupsWithoutALineAnswerToo()
{
    QFETCH(QByteArray, number);
    QFETCH(QString, said);
    QCOMPARE(lookUp(number), said);
    QVERIFY(tablesLoaded());
}

int main(int argc, char **argv)
{
    EngineSetup::prepare();
    searchPort = TestServer::freeLoopbackPort();
    EngineArguments appArgs(argc, argv, searchPort);
    QApplication app(appArgs.argc(), appArgs.argv());
    QCoreApplication::setApplicationName(QStringLiteral("Ombrisel"));
    OfflineTablesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_offlinetables.moc"
