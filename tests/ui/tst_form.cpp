#include "EngineArguments.h"
#include "EngineSetup.h"
#include "EngineTestTimes.h"
#include "GeocoderFactory.h"
#include "GeocoderLoader.h"
#include "LookupStatus.h"
#include "MessageBoxes.h"
#include "PublisherSettings.h"
#include "QtTranslation.h"
#include "ResultsBox.h"
#include "StatusBar.h"
#include "StatusBarLine.h"
#include "TestServer.h"
#include "Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

// Records what the program asks the desktop to open, instead of opening it.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// The engine's switches map the program's own search host to this port.
quint16 searchPort = 0;

// What the window did, in order: the line painted, and each page Chromium
// was sent to (its DevTools log names them).
QStringList *windowOrder = nullptr;
QtMessageHandler chainedHandler = nullptr;

void recordNavigations(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, "quorvane.devtools") == 0) {
        if (windowOrder && message.contains(u" -> ") && message.contains(u"\"Page.navigate\""))
            windowOrder->append(message.contains(u"about:blank") ? QStringLiteral("blank page")
                                                                 : QStringLiteral("search page"));
        return;
    }
    chainedHandler(type, context, message);
}

// Notes the first paint of the list that shows the line.
class LinePaintWatch : public QObject {
public:
    LinePaintWatch(QPlainTextEdit *list, QString line)
        : m_list(list)
        , m_line(std::move(line))
    {
        m_list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && windowOrder && !m_seen && m_list->toPlainText().contains(m_line)) {
            m_seen = true;
            windowOrder->append(QStringLiteral("line painted"));
        }
        return false;
    }

private:
    QPlainTextEdit *m_list;
    QString m_line;
    bool m_seen = false;
};

class FormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void captionsAtStart();
    void fixedSizeWithoutMaximize();
    void browserExistsButIsNeverSeen();
    void keyFilter_data();
    void keyFilter();
    void tabMovesFocusFromBoxes();
    void enterStartsNothing();
    void doubleClickEmptiesNumberBox_data();
    void doubleClickEmptiesNumberBox();
    void tabChainHoldsOnlyVisibleControls_data();
    void tabChainHoldsOnlyVisibleControls();
    void emptyQueryShowsMessageAndLeavesBrowser();
    void publisherLinkFromBothControls();
    void lookupAppendsOneLinePerNumber();
    void lineIsPaintedBeforeTheBrowserMovesOn();
    void clearThenLookUpAgain();
    void pageWithoutBodyShowsErrorAndGoesOn();
    void queryBeforeEngineLoadsWaitsForIt();
    void pastedTextIsSentAsOneValue_data();
    void pastedTextIsSentAsOneValue();
    void repeatCheckFollowsEditedList();
    void resultsCopyAsPlainTextOnly();
    void resultsTakeNoHugePaste_data();
    void resultsTakeNoHugePaste();
    void resultFollowsTheLastTypedLine_data();
    void resultFollowsTheLastTypedLine();
    void accessibleNames_data();
    void accessibleNames();
    void keyboardAloneRunsALookup();
    void statusLineSaysHowALookupEnded_data();
    void statusLineSaysHowALookupEnded();
    void onlyTheLatestQueryIsReported();
    void openInBrowserOpensTheQueryItSpeaksOf();
    void textsFitTheirControls();
    void keyboardBackInNumberBoxAfterEmptyBox();
    void qtTextsAreChinese_data();
    void qtTextsAreChinese();
    void statusLineFitsBesideItsButton_data();
    void statusLineFitsBesideItsButton();
    void statusLineOfARealLookupShowsReasonAndPlace();
    void unopenableAddressIsSaid();
    void addressOfferedUpToWhatTheDesktopPasses_data();
    void addressOfferedUpToWhatTheDesktopPasses();

private:
    template <typename T> T *child(const char *name) const
    {
        T *widget = m_form->findChild<T *>(QString::fromLatin1(name));
        Q_ASSERT(widget);
        return widget;
    }
    // A window shown and exposed, its browser started by a lookup that gave
    // its line, then emptied; null when none did.
    std::unique_ptr<TForm1> startedForm(const lookup::BrowserTimes &times = enginetimes::kRoomyTimes);
    // The shared window as the next row expects it: the lookup page, both
    // boxes empty, the status line after a line was added (so nothing is
    // offered) and the box's search server listening.
    void resetForm();
    // Runs the check on the next modal box and closes it; fails if none comes.
    void expectModal(const std::function<void(QMessageBox *)> &check, const std::function<void()> &trigger);

    // Types the number and presses 查询, as a user does.
    void query(const QByteArray &number);
    QStringList resultLines() const;
    // What the status line adds for a number the offline tables know; empty
    // when they do not, or when they are not installed.
    QString offlineAnswer(const QByteArray &number) const;

    // One window for every row that does not test a window's own start.
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<lookup::OfflineGeocoder> m_geocoder;
    TestServer m_search{TestServer::Transport::Tls};
    // A box nobody waits for would block the test; it is closed and reported.
    QTimer m_modalWatch;
    bool m_expectingModal = false;
    QStringList m_unexpectedBoxes;
};

QByteArray ResultsPage(const QByteArray &number, const QByteArray &place)
{
    return "<!doctype html><html><head><title>" + number + "</title></head><body>"
           "<div><h3>" + number + " 手机归属地</h3><p>手机号码：" + number + "</p><p>" + place
        + "</p><a href=\"#\">查询更多</a></div></body></html>";
}

void FormTest::initTestCase()
{
    connect(&m_modalWatch, &QTimer::timeout, this, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && !m_expectingModal) {
            m_unexpectedBoxes.append(box->text());
            box->button(QMessageBox::Ok)->click();
        }
    });
    QVERIFY(m_search.listen(searchPort));
    // The window's own offline tables, as it loads them, if they are installed.
    QString noGeocoder;
    if (GeocoderFactory *geocoders = GeocoderLoader::Load(noGeocoder))
        m_geocoder = geocoders->Create();
    else
        qWarning("no offline geocoder, so no offline answers: %s", qPrintable(noGeocoder));
    m_search.route("/s?wd=13800138000", TestServer::Reply::html(ResultsPage("13800138000", "广东 广州 移动")));
    m_search.route("/s?wd=13900139000", TestServer::Reply::html(ResultsPage("13900139000", "上海 联通")));
    // Pages that end a lookup without a line, and a server that never answers.
    m_search.route("/s?wd=13700137001", TestServer::Reply::html("<!doctype html><p>没有找到相关结果</p>"));
    m_search.route("/s?wd=13600136002", TestServer::Reply::html("<!doctype html><div><h3>13600136002 手机归属地</h3>"
                                                                "<p>广东 深圳 移动</p><a href=\"#\">查询更多</a></div>"));
    TestServer::Reply serverError = TestServer::Reply::html("<!doctype html><p>服务器内部错误</p>");
    serverError.status = 500;
    m_search.route("/s?wd=13400134004", serverError);
    m_search.route("/s?wd=13300133005", TestServer::Reply::neverAnswer());
    // The service sends the browser to its verification page, on a host of its own.
    m_search.route("/s?wd=13200132006",
                   TestServer::Reply::redirect("https://" + TestServer::verificationHost()
                                               + "/static/captcha/tuxing.html?ak=1&backurl=https%3A%2F%2F"
                                               + TestServer::searchHost() + "%2Fs%3Fwd%3D13200132006"));
    m_search.route("/static/captcha/tuxing.html",
                   TestServer::Reply::html("<!doctype html><title>百度安全验证</title><p>网络不给力，请稍后重试</p>"
                                           "<p>手机归属地 手机号码：13200132006 火星 伪造 查询</p>"));
    // A picture document: no body to read a text from.
    m_search.route("/s?wd=1.5", TestServer::Reply::content("image/svg+xml",
                                                           "<svg xmlns='http://www.w3.org/2000/svg'><text y='20'>"
                                                           "手机归属地 手机号码 1.5 甲地 查</text></svg>"));
    // What the window's own start-up and warm-up look up.
    m_search.route("/s?wd=19999999999", TestServer::Reply::html(ResultsPage("19999999999", "测试 地区")));

    m_modalWatch.start(50);
    m_form = startedForm();
    QVERIFY(m_form);
}

std::unique_ptr<TForm1> FormTest::startedForm(const lookup::BrowserTimes &times)
{
    auto form = std::make_unique<TForm1>(times);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    auto *box = form->findChild<QComboBox *>("ComboBox_Url");
    auto *memo = form->findChild<QPlainTextEdit *>("Memo1");
    auto *bar = form->findChild<QStatusBar *>("StatusBar1");
    // A cold browser on a loaded machine may take longer to start than a
    // short time limit: that lookup ends without its line, and the next one
    // meets the browser it started.
    for (int attempt = 0; attempt < 4 && memo->toPlainText().isEmpty(); ++attempt) {
        box->setEditText(QStringLiteral("19999999999"));
        form->findChild<QPushButton *>("Button3")->click();
        (void)QTest::qWaitFor([bar] { return !bar->currentMessage().startsWith(u"正在查询"); },
                              enginetimes::kLoadTimeout);
    }
    if (memo->toPlainText().isEmpty())
        return nullptr;
    form->findChild<QPushButton *>("Button4")->click();
    box->clearEditText();
    return form;
}

void FormTest::resetForm()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            box->button(QMessageBox::Ok)->click();
    }
    child<QTabWidget>("PageControl1")->setCurrentIndex(0);
    auto *box = child<QComboBox>("ComboBox_Url");
    // A lookup that adds its line hides what an earlier one offered.
    if (child<QPushButton>("Button5")->isVisible() || !child<QStatusBar>("StatusBar1")->currentMessage().startsWith(u"已")) {
        child<QPlainTextEdit>("Memo1")->clear();
        box->setEditText(QStringLiteral("19999999999"));
        child<QPushButton>("Button3")->click();
        QTRY_VERIFY_WITH_TIMEOUT(child<QStatusBar>("StatusBar1")->currentMessage().startsWith(u"已添加"),
                                 enginetimes::kLoadTimeout);
    }
    child<QPushButton>("Button4")->click();
    // Only what needs it: on a Wayland display without a keyboard, Qt's
    // input method falls over an edit of a box that has the focus.
    if (box->count() > 0)
        box->clear();
    if (!box->currentText().isEmpty())
        box->clearEditText();
    // Boxes and windows of other rows may have taken the keyboard; the rows
    // that need it check that they have it. A Wayland display without a
    // keyboard has none to give, and Qt's plugin there falls over the
    // cursor of an active box.
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        QApplication::setActiveWindow(m_form.get());
        (void)QTest::qWaitForWindowActive(m_form.get());
        box->setFocus();
    }
    m_search.clearRequests();
}

void FormTest::query(const QByteArray &number)
{
    auto *box = child<QComboBox>("ComboBox_Url");
    QTest::mouseDClick(box->lineEdit(), Qt::LeftButton);
    box->setFocus();
    QTest::keyClicks(box, number);
    QTest::mouseClick(child<QPushButton>("Button3"), Qt::LeftButton);
}

QStringList FormTest::resultLines() const
{
    const QString text = m_form->findChild<QPlainTextEdit *>("Memo1")->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QString FormTest::offlineAnswer(const QByteArray &number) const
{
    if (!m_geocoder)
        return {};
    const QString place = QString::fromStdU16String(m_geocoder->Describe(QString::fromLatin1(number).toStdU16String()));
    return place.isEmpty() ? QString() : QStringLiteral("离线数据：") + place;
}

void FormTest::init()
{
    QVERIFY(m_form);
    m_unexpectedBoxes.clear();
    m_expectingModal = false;
    m_modalWatch.start(50);
    m_search.clearRequests();
}

void FormTest::cleanup()
{
    m_modalWatch.stop();
    const QStringList unexpected = m_unexpectedBoxes;
    if (m_form)
        resetForm();
    QVERIFY2(unexpected.isEmpty(), qPrintable(QStringLiteral("unexpected box: ") + unexpected.join(u'|')));
}

void FormTest::expectModal(const std::function<void(QMessageBox *)> &check, const std::function<void()> &trigger)
{
    bool seen = false;
    m_expectingModal = true;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            poll.stop();
            seen = true;
            check(box);
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(20);
    trigger();
    QTRY_VERIFY_WITH_TIMEOUT(seen, 10000);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    m_expectingModal = false;
}

void FormTest::captionsAtStart()
{
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Quorvane1.0.20140801"));
    auto *tabs = child<QTabWidget>("PageControl1");
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Quorvane"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("关于"));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(SoftName, QStringLiteral("kestrune"));
    QCOMPARE(child<QLineEdit>("Edit_SoftVer")->isVisible(), false);
    QCOMPARE(child<QLabel>("Label3")->text().back(), QChar(u' '));
}

void FormTest::fixedSizeWithoutMaximize()
{
    QCOMPARE(m_form->size(), QSize(371, 303));
    QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
    const Qt::WindowFlags flags = m_form->windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    m_form->resize(600, 500);
    QCOMPARE(m_form->size(), QSize(371, 303));
}

void FormTest::browserExistsButIsNeverSeen()
{
    // The window's own widgets, before the browser has loaded.
    TForm1 fresh;
    const QList<QWidget *> own = fresh.findChildren<QWidget *>();
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    const WId window = fresh.winId();
    m_search.clearRequests();
    auto *box = fresh.findChild<QComboBox *>("ComboBox_Url");
    box->setEditText(QStringLiteral("13800138000"));
    fresh.findChild<QPushButton *>("Button3")->click();
    auto *memo = fresh.findChild<QPlainTextEdit *>("Memo1");
    QTRY_COMPARE_WITH_TIMEOUT(memo->toPlainText(), QStringLiteral("手机号码：13800138000 广东 广州 移动"), 20000);

    // The page loaded with nothing of the engine in the window, which is
    // still the native window it was.
    QCOMPARE(fresh.findChildren<QWidget *>(), own);
    QCOMPARE(fresh.winId(), window);
    QVERIFY(!fresh.rect().intersects(fresh.findChild<QWidget *>("GroupBox1")->geometry()));
}

void FormTest::keyFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("letters and minus dropped") << "1a3.-5" << "13.5";
    QTest::newRow("digits and dots") << "0123456789.." << "0123456789..";
    QTest::newRow("space, CJK and signs") << "1 手&#%2" << "12";
}

void FormTest::keyFilter()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    auto *box = child<QComboBox>("ComboBox_Url");
    box->setFocus();
    for (const QChar ch : typed) {
        // keyClicks takes Latin-1 only; other characters come as key events with their text.
        const Qt::Key code = ch.unicode() < 128 ? QTest::asciiToKey(char(ch.unicode())) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, box, code, QString(ch), Qt::NoModifier);
    }
    QCOMPARE(box->currentText(), kept);

    // Backspace is let through; control shortcuts are characters too and are dropped.
    QTest::keyClick(box, Qt::Key_Backspace);
    kept.chop(1);
    QCOMPARE(box->currentText(), kept);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(box->currentText(), kept);

    // Committed by an input method: filtered the same way.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("7手8"));
    QApplication::sendEvent(box, &commit);
    QCOMPARE(box->currentText(), kept + QStringLiteral("78"));
}

void FormTest::tabMovesFocusFromBoxes()
{
    auto *box = child<QComboBox>("ComboBox_Url");
    auto *memo = child<QPlainTextEdit>("Memo1");
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key_Tab);
    QTRY_VERIFY(child<QPushButton>("Button3")->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(memo->hasFocus());
    QTest::keyClick(memo, Qt::Key_Tab);
    QTRY_VERIFY(child<QPushButton>("Button4")->hasFocus());
    QCOMPARE(memo->toPlainText(), QString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTRY_VERIFY(memo->hasFocus());
    QTest::keyClick(memo, Qt::Key_Backtab);
    QTRY_VERIFY(child<QPushButton>("Button3")->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTRY_VERIFY(box->hasFocus());
}

void FormTest::enterStartsNothing()
{
    auto *box = child<QComboBox>("ComboBox_Url");
    m_search.clearRequests();
    box->setFocus();
    QTest::keyClicks(box, "138");
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Enter);
    QTest::qWait(200);
    QCOMPARE(box->count(), 0);
    QCOMPARE(box->currentText(), QStringLiteral("138"));
    QCOMPARE(m_search.requests().size(), 0);
}

void FormTest::doubleClickEmptiesNumberBox_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("empties");
    QTest::newRow("left") << Qt::LeftButton << true;
    QTest::newRow("middle") << Qt::MiddleButton << false;
    QTest::newRow("right") << Qt::RightButton << false;
}

void FormTest::doubleClickEmptiesNumberBox()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, empties);
    auto *box = child<QComboBox>("ComboBox_Url");
    box->setFocus();
    QTest::keyClicks(box, "13800");
    QTest::mouseDClick(box->lineEdit(), button);
    QCOMPARE(box->currentText(), empties ? QString() : QStringLiteral("13800"));
    QCOMPARE(box->count(), 0);
    if (!empties)
        return;

    // A query right after shows the empty-number message.
    expectModal([](QMessageBox *message) { QCOMPARE(message->text(), QStringLiteral("请输入手机号码.")); },
                [this] { child<QPushButton>("Button3")->click(); });
}

void FormTest::tabChainHoldsOnlyVisibleControls_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("inBrowserPlace"); // a control put where the browser's view once was
    QTest::newRow("lookup page") << 0 << false;
    // The lookup page's controls are hidden behind the other page.
    QTest::newRow("about page") << 1 << false;
    QTest::newRow("control in the browser's place") << 0 << true;
}

// From every control that takes the keyboard, Tab and Shift+Tab only ever
// reach controls the user can see, and reach all of them.
void FormTest::tabChainHoldsOnlyVisibleControls()
{
    QFETCH(int, page);
    QFETCH(bool, inBrowserPlace);
    std::unique_ptr<QLineEdit> placed;
    if (inBrowserPlace) {
        placed = std::make_unique<QLineEdit>(child<QWidget>("WebBrowser1"));
        placed->show();
    }
    child<QTabWidget>("PageControl1")->setCurrentIndex(page);
    QApplication::setActiveWindow(m_form.get());
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));

    auto seen = [this](const QWidget *widget) {
        return widget && widget->isVisible() && widget->window() == m_form.get()
            && m_form->rect().contains(QRect(widget->mapTo(m_form.get(), QPoint(0, 0)), widget->size()));
    };
    QList<QWidget *> controls;
    for (QWidget *widget : m_form->findChildren<QWidget *>()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && seen(widget) && !widget->focusProxy())
            controls.append(widget);
    }
    QVERIFY(controls.size() >= 3); // the pages' tabs, 软件更新 and 退出 at least

    for (QWidget *start : std::as_const(controls)) {
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            start->setFocus(Qt::OtherFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), start);
            QSet<QWidget *> reached;
            for (int press = 1; press <= 20; ++press) {
                QTest::keyClick(QApplication::focusWidget(), key,
                                key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                QWidget *focus = QApplication::focusWidget();
                QVERIFY2(seen(focus), qPrintable(QStringLiteral("press %1 from %2 reached %3")
                                                     .arg(press)
                                                     .arg(start->objectName(),
                                                          focus ? focus->objectName() + u' '
                                                                      + QString::fromLatin1(focus->metaObject()->className())
                                                                : QStringLiteral("nothing"))));
                reached.insert(focus);
            }
            QCOMPARE(reached, QSet<QWidget *>(controls.begin(), controls.end()));
        }
    }
}

void FormTest::emptyQueryShowsMessageAndLeavesBrowser()
{
    m_search.clearRequests();
    expectModal(
        [](QMessageBox *message) {
            QCOMPARE(message->text(), QStringLiteral("请输入手机号码."));
            QCOMPARE(message->windowTitle(), QStringLiteral("Ombrisel"));
            QCOMPARE(message->icon(), QMessageBox::NoIcon);
            QCOMPARE(message->buttons().size(), 1);
            QVERIFY(message->button(QMessageBox::Ok));
        },
        [this] { QTest::mouseClick(child<QPushButton>("Button3"), Qt::LeftButton); });
    QTest::qWait(200);
    QCOMPARE(m_search.requests().size(), 0);
}

void FormTest::publisherLinkFromBothControls()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QTest::mouseClick(child<QPushButton>("Button2"), Qt::LeftButton);
    QTest::mouseClick(child<QLabel>("Label3"), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    const QUrl expected(QStringLiteral("https://%1/?qq=kestrune1.0.20140801").arg(kPublisherHost));
    QCOMPARE(catcher.opened, (QList<QUrl>{expected, expected}));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Quorvane1.0.20140801"));
}

void FormTest::lookupAppendsOneLinePerNumber()
{
    m_search.clearRequests();
    query("13800138000");
    const QStringList first{QStringLiteral("手机号码：13800138000 广东 广州 移动")};
    QTRY_COMPARE_WITH_TIMEOUT(resultLines(), first, 20000);
    QCOMPARE(m_search.requestsFor("/s").size(), 1);
    QCOMPARE(m_search.requestsFor("/s").first().target, QByteArray("/s?wd=13800138000"));

    // Seen before: no second line.
    query("13800138000");
    QTRY_COMPARE_WITH_TIMEOUT(m_search.requestsFor("/s").size(), 2, 20000);
    QTest::qWait(1000);
    QCOMPARE(resultLines(), first);

    query("13900139000");
    QTRY_COMPARE_WITH_TIMEOUT(resultLines().size(), 2, 20000);
    QCOMPARE(resultLines().last(), QStringLiteral("手机号码：13900139000 上海 联通"));
}

// The browser's work for the blank page after a line would take the cores
// from the line's paint: it is sent there only once the line is painted.
void FormTest::lineIsPaintedBeforeTheBrowserMovesOn()
{
    QStringList order;
    const LinePaintWatch watch(child<QPlainTextEdit>("Memo1"), QStringLiteral("手机号码：13800138000 广东 广州 移动"));
    windowOrder = &order;
    chainedHandler = qInstallMessageHandler(recordNavigations);
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.devtools.debug=true"));
    const auto restore = qScopeGuard([] {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(chainedHandler);
        windowOrder = nullptr;
    });
    query("13800138000");
    QTRY_VERIFY_WITH_TIMEOUT(order.contains(u"line painted"), 20000);
    if (!order.contains(u"search page"))
        QSKIP("only Chromium's DevTools log says when the browser is sent to a page");
    QTRY_VERIFY_WITH_TIMEOUT(order.contains(u"blank page"), 20000);
    const QStringList expected{QStringLiteral("search page"), QStringLiteral("line painted"), QStringLiteral("blank page")};
    QCOMPARE(order, expected);
}

void FormTest::clearThenLookUpAgain()
{
    query("13800138000");
    QTRY_COMPARE_WITH_TIMEOUT(resultLines().size(), 1, 20000);
    QTest::mouseClick(child<QPushButton>("Button4"), Qt::LeftButton);
    QCOMPARE(resultLines(), QStringList());
    QCOMPARE(child<QComboBox>("ComboBox_Url")->currentText(), QStringLiteral("13800138000"));
    QTest::mouseClick(child<QPushButton>("Button3"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(resultLines(), QStringList{QStringLiteral("手机号码：13800138000 广东 广州 移动")}, 20000);
}

void FormTest::pageWithoutBodyShowsErrorAndGoesOn()
{
    expectModal(
        [](QMessageBox *error) {
            QCOMPARE(error->windowTitle(), QStringLiteral("Ombrisel"));
            QCOMPARE(error->icon(), QMessageBox::Critical);
            QVERIFY(!error->text().isEmpty());
        },
        [this] { query("1.5"); });
    QCOMPARE(resultLines(), QStringList());

    query("13900139000");
    QTRY_COMPARE_WITH_TIMEOUT(resultLines(), QStringList{QStringLiteral("手机号码：13900139000 上海 联通")}, 20000);
}

void FormTest::queryBeforeEngineLoadsWaitsForIt()
{
    // A window of its own that has not been painted yet, so no engine yet.
    TForm1 early;
    m_search.clearRequests();
    auto *box = early.findChild<QComboBox *>("ComboBox_Url");
    box->setEditText(QStringLiteral("13900139000"));
    early.findChild<QPushButton *>("Button3")->click();
    QTest::qWait(200);
    QCOMPARE(m_search.requestsFor("/s").size(), 0);

    early.show();
    auto *memo = early.findChild<QPlainTextEdit *>("Memo1");
    QTRY_COMPARE_WITH_TIMEOUT(memo->toPlainText(), QStringLiteral("手机号码：13900139000 上海 联通"), 20000);
}

void FormTest::pastedTextIsSentAsOneValue_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::newRow("a megabyte of digits") << QString(1 << 20, u'8');
    QTest::newRow("CJK") << QStringLiteral("手机号码一三八");
    QTest::newRow("control characters") << QStringLiteral("1\u0001\u0007\u001b2\t3");
    QTest::newRow("query syntax") << QStringLiteral("1&wd=2#frag%41+/?x=y");
    QTest::newRow("spaces and line breaks") << QStringLiteral(" 138 0013\r\n8000 \n");
}

// Paste is not filtered, as on the original; whatever the box then holds must
// arrive as the one value of the query, and nothing else.
void FormTest::pastedTextIsSentAsOneValue()
{
    QFETCH(QString, pasted);
    auto *box = child<QComboBox>("ComboBox_Url");
    box->setFocus();
    QGuiApplication::clipboard()->setText(pasted);
    box->lineEdit()->paste();
    const QString held = box->currentText();
    // A line edit holds at most maxLength characters; the rest of a huge paste is dropped.
    QCOMPARE(held, pasted.left(box->lineEdit()->maxLength()));

    m_search.clearRequests();
    QTest::mouseClick(child<QPushButton>("Button3"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_search.requests().size(), 1, 20000);
    const TestServer::Request request = m_search.requests().first();
    QCOMPARE(request.path(), QByteArray("/s"));
    QCOMPARE(request.target, "/s?wd=" + QUrl::toPercentEncoding(held));
    QCOMPARE(resultLines(), QStringList());
}

void FormTest::repeatCheckFollowsEditedList()
{
    const QString line = QStringLiteral("手机号码：13800138000 广东 广州 移动");
    query("13800138000");
    QTRY_COMPARE_WITH_TIMEOUT(resultLines(), QStringList{line}, 20000);

    // The user rewrites the line: the same lookup is new again.
    child<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("我的备注"));
    QTest::mouseClick(child<QPushButton>("Button3"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(resultLines(), (QStringList{QStringLiteral("我的备注"), line}), 20000);

    // Lines deleted by hand are gone for the check too.
    child<QPlainTextEdit>("Memo1")->clear();
    QTest::mouseClick(child<QPushButton>("Button3"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(resultLines(), QStringList{line}, 20000);
}

// Whatever the box holds, a copy offers plain text and nothing else: the
// box's own HTML and Markdown would be rendered from the whole selection on
// request. A line as long as a page can make it copies whole; what fits the
// box pastes back whole.
void FormTest::resultsCopyAsPlainTextOnly()
{
    auto *memo = child<QPlainTextEdit>("Memo1");
    const QString lines = QStringLiteral("手机号码：13800138000 广东 广州 移动\u00a0\n**备注** <b>x</b>\n");
    const QString longLine = QStringLiteral("手机号码 ") + QString(2000000, u'甲');
    const auto copyAll = [memo] {
        // A no-break space a result ends in is kept on the way out too.
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->mimeData();
    };
    memo->setPlainText(lines + longLine);
    memo->setFocus();
    const QMimeData *copied = copyAll();
    QVERIFY(copied);
    QCOMPARE(copied->formats(), QStringList{QStringLiteral("text/plain")});
    QCOMPARE(copied->text(), lines + longLine);

    memo->setPlainText(lines + longLine.left(500));
    copyAll();
    memo->clear();
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    // Raw: the box's plain text would show the no-break space as a space.
    QCOMPARE(memo->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'), lines + longLine.left(500));
}

void FormTest::resultsTakeNoHugePaste_data()
{
    QTest::addColumn<bool>("middleClick"); // the desktop's selection, else the clipboard by keyboard
    QTest::addColumn<QString>("held");
    QTest::addColumn<bool>("allSelected"); // the paste replaces what the box holds
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("refusal"); // the status line's; none when the paste goes in

    const QString result = QStringLiteral("手机号码：13800138000 广东 广州 移动");
    const QString line = result + u'\n';
    const QString lineTooLong = QStringLiteral("粘贴的内容太长，未粘贴：结果框的一行最多 10000 个字符。");
    const QString textTooLong = QStringLiteral("粘贴的内容太长，未粘贴：结果框最多容纳 200000 个字符。");
    const qsizetype lines = ResultsBox::kLongestText / line.size();
    for (const bool middle : {false, true}) {
        const char *how = middle ? "middle click" : "keyboard";
        QTest::addRow("%s: a line up to the limit", how)
            << middle << line << false << QString(ResultsBox::kLongestLine, u'y') << QString();
        QTest::addRow("%s: a line one over it", how)
            << middle << line << false << QString(ResultsBox::kLongestLine + 1, u'y') << lineTooLong;
        // The text's first line goes on from the last one held.
        QTest::addRow("%s: a line over it once joined", how)
            << middle << result << false << QString(ResultsBox::kLongestLine - result.size() + 1, u'y')
            << lineTooLong;
        QTest::addRow("%s: lines up to the whole's limit", how)
            << middle << line << false << line.repeated(lines - 1) << QString();
        QTest::addRow("%s: lines over it", how) << middle << line << false << line.repeated(lines + 1) << textTooLong;
        QTest::addRow("%s: 2,000,000 characters", how)
            << middle << QString() << false << QString(2000000, u'y') << textTooLong;
    }
    // What it replaces makes room.
    QTest::newRow("keyboard: a full box in place of a full box")
        << false << QString(line.repeated(lines)) << true << QString(line.repeated(lines)).replace(u'8', u'9')
        << QString();
}

// A paste that would leave the box holding more than it can lay out at
// once is refused whole, and the status line says why; anything else goes
// in whole.
void FormTest::resultsTakeNoHugePaste()
{
    QFETCH(bool, middleClick);
    QFETCH(QString, held);
    QFETCH(bool, allSelected);
    QFETCH(QString, pasted);
    QFETCH(QString, refusal);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (middleClick && !clipboard->supportsSelection())
        QSKIP("the platform has no selection to paste with a middle click");

    auto *memo = child<QPlainTextEdit>("Memo1");
    memo->setPlainText(held);
    memo->setFocus();
    QTest::keyClick(memo, allSelected ? Qt::Key_A : Qt::Key_End, Qt::ControlModifier);
    const QString before = child<QStatusBar>("StatusBar1")->currentMessage();
    if (middleClick) {
        clipboard->setText(pasted, QClipboard::Selection);
        // Below the last line: the end of the text.
        QTest::mouseClick(memo->viewport(), Qt::MiddleButton, {}, memo->viewport()->rect().bottomLeft() + QPoint(4, -4));
    } else {
        clipboard->setText(pasted);
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    }

    const QString status = child<QStatusBar>("StatusBar1")->currentMessage();
    if (refusal.isEmpty()) {
        QCOMPARE(memo->toPlainText().size(), (allSelected ? pasted : held + pasted).size());
        QVERIFY(memo->toPlainText() == (allSelected ? pasted : held + pasted));
        QCOMPARE(status, before);
    } else {
        QCOMPARE(memo->toPlainText().size(), held.size());
        QVERIFY(memo->toPlainText() == held);
        QCOMPARE(status, refusal);
    }
}

void FormTest::resultFollowsTheLastTypedLine_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("kept"); // the user's lines, as they stay
    const QString note = QStringLiteral("我的备注");
    QTest::newRow("empty box") << QString() << QStringList();
    QTest::newRow("no break at the end") << note << QStringList{note};
    QTest::newRow("a break at the end") << note + u'\n' << QStringList{note};
    QTest::newRow("two breaks at the end") << note + QStringLiteral("\n\n") << QStringList{note};
    QTest::newRow("CRLF at the end") << note + QStringLiteral("\r\n") << QStringList{note};
    QTest::newRow("two CRLF at the end") << note + QStringLiteral("\r\n\r\n") << QStringList{note};
    QTest::newRow("CR at the end") << note + u'\r' << QStringList{note};
    QTest::newRow("line separator at the end") << note + QChar(QChar::LineSeparator) << QStringList{note};
    QTest::newRow("only breaks") << QStringLiteral("\n\r\n\n") << QStringList();
    QTest::newRow("empty line between typed lines") << QStringLiteral("备注一\n\n备注二\n")
                                                    << QStringList{QStringLiteral("备注一"), QString(),
                                                                   QStringLiteral("备注二")};
    QTest::newRow("spaces on the last line") << note + QStringLiteral("\n  ") << QStringList{note, QStringLiteral("  ")};
}

void FormTest::resultFollowsTheLastTypedLine()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, kept);
    const QString first = QStringLiteral("手机号码：13800138000 广东 广州 移动");
    const QString second = QStringLiteral("手机号码：13900139000 上海 联通");
    auto *memo = child<QPlainTextEdit>("Memo1");
    memo->setPlainText(typed);
    query("13800138000");
    QTRY_COMPARE_WITH_TIMEOUT(resultLines(), kept + QStringList{first}, 20000);

    // Return pressed after the result, as a user might before the next lookup.
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
    query("13900139000");
    QTRY_COMPARE_WITH_TIMEOUT(resultLines(), kept + QStringList({first, second}), 20000);
}

void FormTest::accessibleNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("number box") << "ComboBox_Url" << "手机号码";
    QTest::newRow("results box") << "Memo1" << "查询结果";
    QTest::newRow("query") << "Button3" << "查询";
    QTest::newRow("clear") << "Button4" << "清空";
    QTest::newRow("update") << "Button2" << "软件更新";
    QTest::newRow("exit") << "Button1" << "退出";
    QTest::newRow("link") << "Label3" << QString::fromUtf8(kPublisherLinkCaption) + u' ';
}

void FormTest::accessibleNames()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(child<QWidget>(control.toLatin1()));
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
}

void FormTest::keyboardAloneRunsALookup()
{
    auto *box = child<QComboBox>("ComboBox_Url");
    box->setFocus();
    QTest::keyClicks(box, "13900139000");
    QTest::keyClick(box, Qt::Key_Tab);
    QTRY_VERIFY(child<QPushButton>("Button3")->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(resultLines(), QStringList{QStringLiteral("手机号码：13900139000 上海 联通")}, 20000);
}

void FormTest::statusLineSaysHowALookupEnded_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<bool>("refused");      // the search server's port is closed
    QTest::addColumn<QStringList>("listed"); // in the results box before the query
    QTest::addColumn<QString>("said");       // the status line, without the offline answer
    QTest::addColumn<bool>("offline");       // the offline answer follows
    QTest::addColumn<bool>("errorBox");
    QTest::addColumn<QStringList>("lines"); // the results box afterwards
    QTest::addColumn<int>("wait");          // ms for the lookup to end
    QTest::addColumn<int>("timeLimit");     // ms; 0: the program's own

    const QString line = QStringLiteral("手机号码：13800138000 广东 广州 移动");
    QTest::newRow("appended") << QByteArray("13800138000") << false << QStringList() << "已添加：" + line << false
                              << false << QStringList{line} << 10000 << 0;
    QTest::newRow("repeat") << QByteArray("13800138000") << false << QStringList{line} << "已在列表中：" + line
                            << false << false << QStringList{line} << 10000 << 0;
    QTest::newRow("no location marker") << QByteArray("13700137001") << false << QStringList()
                                        << QStringLiteral("页面上没有归属地信息。") << true << false << QStringList()
                                        << 10000 << 0;
    QTest::newRow("candidate without 手机号码") << QByteArray("13600136002") << false << QStringList()
                                            << QStringLiteral("页面上没有归属地信息。") << true << false
                                            << QStringList() << 10000 << 0;
    QTest::newRow("connection refused") << QByteArray("13500135003") << true << QStringList()
                                        << QStringLiteral("无法打开查询页面：连接被拒绝。") << true << false
                                        << QStringList() << 10000 << 0;
    QTest::newRow("HTTP 500") << QByteArray("13400134004") << false << QStringList()
                              << QStringLiteral("无法打开查询页面：HTTP 状态 500。") << true << false << QStringList()
                              << 10000 << 0;
    QTest::newRow("page without a body") << QByteArray("1.5") << false << QStringList()
                                         << QStringLiteral("无法读取页面：页面没有正文") << false << true
                                         << QStringList() << 10000 << 0;
    // Stopped at the time limit, here a window's of its own with a short one.
    QTest::newRow("server never answers") << QByteArray("13300133005") << false << QStringList()
                                          << QStringLiteral("无法打开查询页面：连接超时。") << true << false
                                          << QStringList() << int(enginetimes::kShortTimeLimit.count()) + 15000
                                          << int(enginetimes::kShortTimeLimit.count());
    QTest::newRow("sent to the verification page")
        << QByteArray("13200132006") << false << QStringList{line}
        << QStringLiteral("查询页面被转到 wappass.baidu.com，可能需要安全验证。") << true << false << QStringList{line}
        << 10000 << 0;
}

// The status bar's message after each way a lookup can end, as the user and a
// screen reader meet it. The offline answer is whatever the installed tables
// give for the number.
void FormTest::statusLineSaysHowALookupEnded()
{
    QFETCH(QByteArray, number);
    QFETCH(bool, refused);
    QFETCH(QStringList, listed);
    QFETCH(QString, said);
    QFETCH(bool, offline);
    QFETCH(bool, errorBox);
    QFETCH(QStringList, lines);
    QFETCH(int, wait);
    QFETCH(int, timeLimit);
    std::unique_ptr<TForm1> shared;
    if (timeLimit > 0) {
        // Only the time limit is short: a fresh browser under the sanitizers on
        // loaded cores may take longer than the program's answer limit to start.
        lookup::BrowserTimes times = enginetimes::kRoomyTimes;
        times.loadTimeLimit = std::chrono::milliseconds(timeLimit);
        std::unique_ptr<TForm1> limited = startedForm(times);
        QVERIFY(limited);
        shared = std::exchange(m_form, std::move(limited));
    }
    const auto restore = qScopeGuard([&] {
        if (shared)
            m_form = std::move(shared);
    });
    const QString expected = said + (offline ? offlineAnswer(number) : QString());
    // Every lookup that ends without its line offers its page.
    const bool offers = !said.startsWith(u"已");
    auto *open = child<QPushButton>("Button5");

    auto *bar = child<QStatusBar>("StatusBar1");
    QSignalSpy shown(bar, &QStatusBar::messageChanged);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(accessible);
    const QString loading = QStringLiteral("正在查询 ") + QString::fromLatin1(number) + u'…';
    const auto reopen = qScopeGuard([&] {
        if (refused && !m_search.listen(searchPort))
            qWarning("the search server could not listen again");
    });

    child<QPlainTextEdit>("Memo1")->setPlainText(listed.join(u'\n'));
    if (refused)
        m_search.close();
    if (errorBox) {
        QString boxText;
        expectModal([&](QMessageBox *error) { boxText = error->text(); }, [&] { query(number); });
        QCOMPARE(boxText, expected);
    } else {
        query(number);
        QCOMPARE(bar->currentMessage(), loading);
        QCOMPARE(accessible->text(QAccessible::Name), loading);
        QVERIFY(!open->isVisible());
    }
    QTRY_COMPARE_WITH_TIMEOUT(bar->currentMessage(), expected, wait);
    QCOMPARE(open->isVisible(), offers);
    QTest::qWait(300); // nothing more comes, not even for the blank page after a line

    QStringList messages;
    for (const QList<QVariant> &arguments : std::as_const(shown))
        messages.append(arguments.at(0).toString());
    QCOMPARE(messages, QStringList({loading, expected}));
    QCOMPARE(bar->currentMessage(), expected);
    QCOMPARE(accessible->text(QAccessible::Name), expected);
    QCOMPARE(resultLines(), lines);
}

// The user asks again before the first page is in: the first lookup's page,
// answered late, says nothing.
void FormTest::onlyTheLatestQueryIsReported()
{
    using namespace std::chrono_literals;
    m_search.route("/s?wd=13700137009",
                   TestServer::Reply::html(ResultsPage("13700137009", "北京 移动")).delayed(1500ms));
    auto *bar = child<QStatusBar>("StatusBar1");
    QSignalSpy shown(bar, &QStatusBar::messageChanged);
    m_search.clearRequests();

    query("13700137009");
    QTRY_COMPARE_WITH_TIMEOUT(m_search.requestsFor("/s").size(), 1, 20000);
    query("13900139000");
    const QString line = QStringLiteral("手机号码：13900139000 上海 联通");
    QTRY_COMPARE_WITH_TIMEOUT(resultLines(), QStringList{line}, 20000);
    QTest::qWait(2500); // past the first page's answer

    QStringList messages;
    for (const QList<QVariant> &arguments : std::as_const(shown))
        messages.append(arguments.at(0).toString());
    const QStringList history{QStringLiteral("正在查询 13700137009…"), QStringLiteral("正在查询 13900139000…"),
                              "已添加：" + line};
    QCOMPARE(messages, history);
    QCOMPARE(resultLines(), QStringList{line});
}

// The control beside the status line opens exactly the address the query
// the line speaks of sent, percent-encoded as sent, in the user's browser.
void FormTest::openInBrowserOpensTheQueryItSpeaksOf()
{
    auto *open = child<QPushButton>("Button5");
    auto *bar = child<QStatusBar>("StatusBar1");
    QCOMPARE(open->text(), QStringLiteral("在浏览器中打开"));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(open);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("在浏览器中打开"));
    QVERIFY(!open->isVisible());

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });
    const QString search = QStringLiteral("https://") + QString::fromLatin1(TestServer::searchHost());

    query("13700137001");
    QTRY_VERIFY_WITH_TIMEOUT(bar->currentMessage().startsWith(u"页面上没有归属地信息"), 10000);
    QVERIFY(open->isVisible());
    // The button may cut the line short; its whole text is the bar's tip.
    QCOMPARE(bar->toolTip(), bar->currentMessage());
    // At the bar's right end, and in the tab order after the lookup page.
    QCOMPARE(open->parentWidget(), bar);
    QVERIFY(open->geometry().right() >= bar->width() - 8);
    child<QPushButton>("Button4")->setFocus();
    QTest::keyClick(child<QPushButton>("Button4"), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), open);
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl(search + "/s?wd=13700137001")});

    // A second query: hidden while it loads, then its own address.
    m_search.route("/s?wd=1.50", TestServer::Reply::html("<!doctype html><p>没有找到相关结果</p>"));
    query("1.50");
    QVERIFY(!open->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(bar->currentMessage().startsWith(u"页面上没有归属地信息"), 10000);
    QVERIFY(open->isVisible());
    QTest::keyClick(open, Qt::Key_Space);
    QCOMPARE(catcher.opened, (QList<QUrl>{QUrl(search + "/s?wd=13700137001"), QUrl(search + "/s?wd=1.50")}));
    QCOMPARE(catcher.opened.last().toEncoded(), (search + "/s?wd=1.50").toLatin1());

    // A lookup that adds its line offers nothing.
    query("13800138000");
    QTRY_VERIFY_WITH_TIMEOUT(bar->currentMessage().startsWith(u"已添加"), 10000);
    QVERIFY(!open->isVisible());
    QCOMPARE(catcher.opened.size(), 2);
}

// At any device-pixel ratio the fixed layout scales as one, so every caption
// must fit the control it was laid out for.
void FormTest::textsFitTheirControls()
{
    const auto captioned = m_form->findChildren<QWidget *>();
    int checked = 0;
    for (QWidget *widget : captioned) {
        QString text;
        int padding = 0;
        if (auto *button = qobject_cast<QPushButton *>(widget)) {
            text = button->text();
            padding = 8;
        } else if (auto *label = qobject_cast<QLabel *>(widget); label && !label->wordWrap()) {
            text = label->text();
        }
        if (text.isEmpty() || !widget->isVisibleTo(m_form.get()))
            continue;
        const QRect needed = widget->fontMetrics().boundingRect(text);
        QVERIFY2(needed.width() + padding <= widget->width() && needed.height() <= widget->height(),
                 qPrintable(widget->objectName() + QStringLiteral(" clips its caption")));
        ++checked;
    }
    QCOMPARE(checked, 6); // four buttons and two labels
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
    QCOMPARE(m_form->devicePixelRatio(), scale);
    QCOMPARE(m_form->size(), QSize(371, 303));
}

// Pressed with the mouse, 查询 takes the keyboard; once the empty-number box
// is closed with Return, what the user types goes into the number box, and
// Space there opens nothing.
void FormTest::keyboardBackInNumberBoxAfterEmptyBox()
{
    auto *box = child<QComboBox>("ComboBox_Url");
    box->clearEditText();
    QApplication::setActiveWindow(m_form.get());
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    bool closed = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto *message = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            poll.stop();
            QTest::keyClick(message, Qt::Key_Return);
            closed = true;
        }
    });
    poll.start(20);
    m_expectingModal = true;
    QTest::mouseClick(child<QPushButton>("Button3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    m_expectingModal = false;
    // The window gets the keyboard back, as a window manager gives it.
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));

    QTRY_COMPARE(QApplication::focusWidget(), box);
    QTest::keyClicks(QApplication::focusWidget(), "139");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(box->currentText(), QStringLiteral("139"));
    QCOMPARE(m_unexpectedBoxes, QStringList());
}

void FormTest::qtTextsAreChinese_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("texts");
    const QStringList menu{QStringLiteral("撤消"), QStringLiteral("重做"), QStringLiteral("剪切"),
                           QStringLiteral("复制"), QStringLiteral("粘贴"), QStringLiteral("删除"),
                           QStringLiteral("全选")};
    QTest::newRow("number box's context menu") << "ComboBox_Url" << menu;
    QTest::newRow("results box's context menu") << "Memo1" << menu;
    QTest::newRow("empty-input box's button") << "MessageBox" << QStringList{QStringLiteral("确定")};
    QTest::newRow("error box's button") << "ErrorBox" << QStringList{QStringLiteral("确定")};
    // Hidden until the tabs outgrow the bar, but named to a screen reader.
    QTest::newRow("tab bar's scroll buttons") << "PageControl1"
                                              << QStringList{QStringLiteral("向左滚动"), QStringLiteral("向右滚动")};
}

// Qt's own texts in the window, whatever the locale, as Qt's translation
// gives them; a menu's accelerators and shortcuts left aside.
void FormTest::qtTextsAreChinese()
{
    QFETCH(QString, where);
    QFETCH(QStringList, texts);
    QStringList shown;
    if (where == u"MessageBox" || where == u"ErrorBox") {
        child<QComboBox>("ComboBox_Url")->clearEditText();
        expectModal([&](QMessageBox *box) { shown.append(box->button(QMessageBox::Ok)->text()); },
                    [&] {
                        if (where == u"MessageBox")
                            QTest::mouseClick(child<QPushButton>("Button3"), Qt::LeftButton);
                        else
                            ShowError(m_form.get(), QStringLiteral("程序内部出错，操作未完成。"));
                    });
    } else if (where == u"PageControl1") {
        for (const QToolButton *scroll : child<QTabWidget>("PageControl1")->tabBar()->findChildren<QToolButton *>())
            shown.append(scroll->accessibleName());
    } else {
        // Right-clicked, as a user opens it.
        QWidget *box = where == u"Memo1" ? child<QPlainTextEdit>("Memo1")->viewport()
                                        : child<QComboBox>("ComboBox_Url")->lineEdit();
        const QPoint inside = box->rect().center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, inside, box->mapToGlobal(inside));
        QApplication::sendEvent(box, &click);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        const QRegularExpression accelerator(QStringLiteral("\\(&.\\)|&"));
        for (const QAction *action : menu->actions()) {
            if (!action->isSeparator())
                shown.append(action->text().section(u'\t', 0, 0).remove(accelerator));
        }
        menu->close();
    }
    QCOMPARE(shown, texts);
}

// The longest places the offline tables give a Chinese mobile number, as
// found by asking the geocoder module for every block of numbers from 130
// to 199 (of 343 places, one has 14 characters, eight have 13).
const QString kLongestPlace = QStringLiteral("贵州省黔西南布依族苗族自治州"); // 1301705
const QByteArray kLongestPlaceNumber = "13017050003";

void FormTest::statusLineFitsBesideItsButton_data()
{
    using lookup::CaptureOutcome;
    using lookup::LoadFailure;
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("failure"); // a LoadFailure::Kind, or -1 for none
    QTest::addColumn<QString>("place");
    const QStringList places{kLongestPlace, QStringLiteral("新疆克孜勒苏柯尔克孜自治州"),
                             QStringLiteral("湖北省恩施土家族苗族自治州"), QStringLiteral("北京市"), QString()};
    const std::pair<const char *, int> reasons[] = {
        {"no location", -1},
        {"refused", int(LoadFailure::Kind::Refused)},
        {"host not found", int(LoadFailure::Kind::HostNotFound)},
        {"timed out", int(LoadFailure::Kind::TimedOut)},
        {"unresponsive", int(LoadFailure::Kind::Unresponsive)},
        {"certificate", int(LoadFailure::Kind::Certificate)},
        {"HTTP 503", int(LoadFailure::Kind::HttpStatus)},
        {"network", int(LoadFailure::Kind::Network)},
    };
    for (const QString &place : places) {
        for (const auto &[name, failure] : reasons)
            QTest::addRow("%s, %s", name, qPrintable(place.isEmpty() ? QStringLiteral("no place") : place))
                << int(CaptureOutcome::NoCandidate) << failure << place;
        QTest::addRow("detour, %s", qPrintable(place.isEmpty() ? QStringLiteral("no place") : place))
            << int(CaptureOutcome::Detour) << -1 << place;
    }
}

// Every line of a lookup without a line, with the longest places, as the bar
// paints it beside 在浏览器中打开: its reason and its place, whole, in
// the room left of the button, the button whole in the bar.
void FormTest::statusLineFitsBesideItsButton()
{
    QFETCH(int, outcome);
    QFETCH(int, failure);
    QFETCH(QString, place);
    std::optional<lookup::LoadFailure> failed;
    if (failure >= 0)
        failed = lookup::LoadFailure{lookup::LoadFailure::Kind(failure), 503};
    const auto ended = lookup::CaptureOutcome(outcome);
    const QString line = QString::fromStdU16String(lookup::OutcomeStatus(
        ended, u"", "https://wappass.baidu.com/static/captcha/tuxing.html", failed, place.toStdU16String()));
    const QString reason = QString::fromStdU16String(lookup::ShortReason(ended, failed));
    const QString kept = place.isEmpty() ? QString() : QString::fromStdU16String(std::u16string(lookup::kShortOfflineLabel)) + place;

    auto *bar = child<StatusBar>("StatusBar1");
    auto *open = child<QPushButton>("Button5");
    open->show();
    bar->showMessage(line);
    bar->setAbridged(reason, kept);
    bar->repaint();
    const StatusBar::Painted &painted = bar->painted();

    QVERIFY2(painted.text == line || (painted.text.contains(reason) && painted.text.endsWith(kept)),
             qPrintable(painted.text));
    QVERIFY(painted.font.pixelSize() >= StatusBar::kSmallestPixelSize);
    QVERIFY(QFontMetrics(painted.font).horizontalAdvance(painted.text) <= painted.room.width());
    QVERIFY(painted.room.right() < open->geometry().left());
    QVERIFY(bar->rect().contains(open->geometry()));
    QVERIFY(open->fontMetrics().horizontalAdvance(open->text()) <= open->width());
    // tools/status-lines.sh stacks these into the README's picture.
    if (const QString pictures = qEnvironmentVariable("QUORVANE_STATUS_PICTURES");
        !pictures.isEmpty() && place == kLongestPlace)
        QVERIFY(bar->grab().save(QStringLiteral("%1/%2.png").arg(pictures, QTest::currentDataTag())));
    bar->clearMessage();
    open->hide();
}

// From the lookup to the paint: the bar paints the few words for the line
// the lookup gave, a screen reader and the tooltip get the whole line, and
// the next line, which fits, is painted as it is.
void FormTest::statusLineOfARealLookupShowsReasonAndPlace()
{
    if (!m_geocoder)
        QSKIP("no offline tables installed");
    QCOMPARE(offlineAnswer(kLongestPlaceNumber), QStringLiteral("离线数据：") + kLongestPlace);
    auto *bar = child<StatusBar>("StatusBar1");
    const QString line = QStringLiteral("无法打开查询页面：连接被拒绝。离线数据：") + kLongestPlace;
    {
        const auto reopen = qScopeGuard([&] {
            if (!m_search.listen(searchPort))
                qWarning("the search server could not listen again");
        });
        m_search.close();
        query(kLongestPlaceNumber);
        QTRY_COMPARE_WITH_TIMEOUT(bar->currentMessage(), line, 10000);
    }
    QVERIFY(child<QPushButton>("Button5")->isVisible());
    bar->repaint();
    QCOMPARE(bar->painted().text, QStringLiteral("连接被拒绝。离线：") + kLongestPlace);
    QCOMPARE(bar->toolTip(), line);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), line);

    query("13800138000");
    const QString added = QStringLiteral("已添加：手机号码：13800138000 广东 广州 移动");
    QTRY_COMPARE_WITH_TIMEOUT(bar->currentMessage(), added, 10000);
    bar->repaint();
    QCOMPARE(bar->painted().text, added);
    QCOMPARE(bar->painted().font.pixelSize(), m_form->font().pixelSize());
}

// A search address no browser can be handed is not offered, and the line
// says so; one the desktop fails to open is said too, once.
void FormTest::unopenableAddressIsSaid()
{
    auto *bar = child<StatusBar>("StatusBar1");
    auto *open = child<QPushButton>("Button5");
    const QString cut = QStringLiteral("查询地址过长，不能在浏览器中打开。");

    // The longest paste the box takes, of CJK: nine bytes a character once encoded.
    auto *box = child<QComboBox>("ComboBox_Url");
    box->clearEditText();
    box->setFocus();
    QGuiApplication::clipboard()->setText(QString(box->lineEdit()->maxLength(), u'手'));
    box->lineEdit()->paste();
    QTest::mouseClick(child<QPushButton>("Button3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(bar->currentMessage().endsWith(cut), 20000);
    // However the page ended (the server may refuse a request that long).
    QVERIFY2(bar->currentMessage().startsWith(u"无法打开查询页面") || bar->currentMessage().startsWith(u"页面上没有"),
             qPrintable(bar->currentMessage()));
    QVERIFY(!open->isVisible());
    bar->repaint();
    QVERIFY2(bar->painted().text.contains(QStringLiteral("地址过长，不能在浏览器中打开")), qPrintable(bar->painted().text));

    // The desktop cannot open it: no program takes the address.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "missing");
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });
    query("13700137001");
    QTRY_VERIFY_WITH_TIMEOUT(bar->currentMessage().startsWith(u"页面上没有归属地信息"), 10000);
    QVERIFY(open->isVisible());
    const QString said = bar->currentMessage();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such method")));
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(bar->currentMessage(), said + QStringLiteral("未能在浏览器中打开。"));
    QCOMPARE(bar->toolTip(), bar->currentMessage());
    bar->repaint();
    QVERIFY2(bar->painted().text.startsWith(QStringLiteral("未能在浏览器中打开")), qPrintable(bar->painted().text));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such method")));
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(bar->currentMessage(), said + QStringLiteral("未能在浏览器中打开。"));
}

void FormTest::addressOfferedUpToWhatTheDesktopPasses_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("offered");
#ifdef Q_OS_LINUX
    // One argument of the desktop's opener: 128 KiB with its final zero.
    QTest::newRow("128 KiB less one") << 128 * 1024 - 1 << true;
    QTest::newRow("128 KiB") << 128 * 1024 << false;
#else
    QTest::newRow("2 MB") << 2 * 1024 * 1024 << true;
    QTest::newRow("2 MB and one") << 2 * 1024 * 1024 + 1 << false;
#endif
    QTest::newRow("a real query's") << 40 << true;
}

// A bar of its own: nothing but the line and its button.
void FormTest::addressOfferedUpToWhatTheDesktopPasses()
{
    QFETCH(int, length);
    QFETCH(bool, offered);
    StatusBar bar;
    auto *open = new QPushButton(QStringLiteral("在浏览器中打开"));
    StatusBarLine line(&bar, open);
    const std::string prefix = "https://www.baidu.com/s?wd=";
    const std::string address = prefix + std::string(std::size_t(length) - prefix.size(), '1');
    line.Show(u"页面上没有归属地信息。");
    line.OfferAddress(address);
    QCOMPARE(open->isVisibleTo(&bar), offered);
    QCOMPARE(line.OfferedAddress().isEmpty(), !offered);
    QCOMPARE(bar.currentMessage().endsWith(u"查询地址过长，不能在浏览器中打开。"), !offered);
}

int main(int argc, char **argv)
{
    EngineSetup::prepare();
    searchPort = TestServer::freeLoopbackPort();
    EngineArguments appArgs(argc, argv, searchPort);
    QApplication app(appArgs.argc(), appArgs.argv());
    QCoreApplication::setApplicationName(QStringLiteral("Ombrisel"));
    // As the program does, before its window.
    InstallQtTranslation();
    FormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form.moc"
