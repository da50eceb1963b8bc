#include "Unit1.h"
#include "ui_Unit1.h"

#include "BrowserFactory.h"
#include "BrowserLoader.h"
#include "MemoLines.h"
#include "MessageBoxes.h"
#include "OnDemandGeocoder.h"
#include "PublisherSettings.h"
#include "QtText.h"
#include "LookupStatus.h"
#include "QueryRules.h"
#include "ResultsBox.h"
#include "StatusBar.h"
#include "StatusBarLine.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDirIterator>
#include <QGuiApplication>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

QString SoftName;
QString SoftTitle;

namespace {

// Posted below the repaint's own priority (Qt posts its update requests at
// Qt::LowEventPriority), so it comes after the paint already asked for.
const QEvent::Type kReleaseBlankPage = static_cast<QEvent::Type>(QEvent::registerEventType());
constexpr int kAfterPaintPriority = Qt::LowEventPriority - 1;

} // namespace

TForm1::TForm1(const lookup::BrowserTimes &times, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TForm1)
    , m_afterPaint(m_browser,
                   [this] { QCoreApplication::postEvent(this, new QEvent(kReleaseBlankPage), kAfterPaintPriority); })
    , m_browserTimes(times)
    , m_geocoder(std::make_unique<OnDemandGeocoder>())
{
    // Before the controls are made: each takes the font as it is made,
    // instead of every one being laid out again when it changes.
    SetFonts();
    ui->setupUi(this);
    SetLinkFont();
    // Fixed single border: minimize and close, no maximize.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    ui->Label3->setText(QString::fromUtf8(kPublisherLinkCaption) + u' ');
    ui->Label3->adjustSize(); // labels size to their caption
    ui->Label1->setText(QString::fromUtf8(kPublisherAbout));
    SetIcon();

    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_results = std::make_unique<MemoLines>(ui->Memo1);
    m_status = std::make_unique<StatusBarLine>(ui->StatusBar1, ui->Button5);
    m_lookup = std::make_unique<lookup::Lookup>(
        m_afterPaint, *m_results,
        [this](std::u16string_view a, std::u16string_view b) {
            return m_collator.compare(ToQStringView(a), ToQStringView(b)) == 0;
        },
        *m_status);
    // The offline tables load when a lookup first ends without a line; one
    // that gives its line never needs them. Without them a lookup only lacks
    // the offline answer.
    m_lookup->SetGeocoder(m_geocoder.get());
    m_browser.SetStatusTextHandler(
        [this](std::u16string_view text) { WebBrowser1StatusTextChange(text); });

    connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(ui->Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(ui->Memo1, &ResultsBox::pasteRefused, this, &TForm1::Memo1PasteRefused);
    // The combo box takes the keys and hands them to its line edit directly;
    // mouse events go to the line edit itself.
    ui->ComboBox_Url->installEventFilter(this);
    ui->ComboBox_Url->lineEdit()->installEventFilter(this);
    ui->Label3->installEventFilter(this);

    FormCreate();
    CenterOnDesktop();
    ui->ComboBox_Url->setFocus();
}

TForm1::~TForm1() = default;

bool TForm1::event(QEvent *event)
{
    if (event->type() == kReleaseBlankPage) {
        m_afterPaint.Release();
        return true;
    }
    // The native window exists from the first show; its frame, from the
    // window manager, only once it is on screen.
    if (event->type() == QEvent::Show && !m_frameCentred && windowHandle())
        windowHandle()->installEventFilter(this);
    if (event->type() == QEvent::Paint && !m_browserRequested) {
        m_browserRequested = true;
        QTimer::singleShot(0, this, &TForm1::LoadBrowser);
    }
    return QWidget::event(event);
}

// After the first paint: the window is on screen before the engine loads.
void TForm1::LoadBrowser()
{
    BrowserFactory *factory = BrowserLoader::Load();
    if (!factory) {
        ShowError(this, QStringLiteral("无法加载浏览器组件，请重新安装 Quorvane。"));
        return;
    }
    m_engine = factory->Create(m_browserTimes);
    m_browser.Attach(*m_engine);

}

void TForm1::FormCreate()
{
    SoftName = QStringLiteral("kestrune");
    SoftTitle = QStringLiteral("Quorvane");
    setWindowTitle(SoftTitle + ui->Edit_SoftVer->text());
    ui->PageControl1->setTabText(0, SoftTitle);
}

QUrl TForm1::PublisherAddress() const
{
    return QUrl(QStringLiteral("https://") + QString::fromUtf8(kPublisherHost) + QStringLiteral("/?qq=")
                + SoftName + ui->Edit_SoftVer->text());
}

void TForm1::Button1Click()
{
    close();
}

void TForm1::Button2Click()
{
    QDesktopServices::openUrl(PublisherAddress());
}

void TForm1::Label3Click()
{
    QDesktopServices::openUrl(PublisherAddress());
}

void TForm1::Button3Click()
{
    const std::u16string number = ui->ComboBox_Url->currentText().toStdU16String();
    if (m_lookup->Query(number) == lookup::QueryOutcome::EmptyNumber) {
        ShowMessage(this, ToQString(lookup::kEmptyNumberMessage));
        // The user is to type the number now; the window would give the
        // keyboard back to 查询, where digits go nowhere.
        ui->ComboBox_Url->setFocus(Qt::OtherFocusReason);
    }
}

void TForm1::Button4Click()
{
    m_lookup->Clear();
}

void TForm1::Memo1PasteRefused(ResultsBox::TooLong why)
{
    const QString said = why == ResultsBox::TooLong::Line
        ? QStringLiteral("粘贴的内容太长，未粘贴：结果框的一行最多 %1 个字符。").arg(ResultsBox::kLongestLine)
        : QStringLiteral("粘贴的内容太长，未粘贴：结果框最多容纳 %1 个字符。").arg(ResultsBox::kLongestText);
    m_status->Show(said.toStdU16String());
}

// The search page of a lookup without a line, in the user's own browser,
// where they can read it or pass the service's verification.
void TForm1::Button5Click()
{
    const QUrl address = m_status->OfferedAddress();
    if (!address.isEmpty() && !QDesktopServices::openUrl(address))
        m_status->OpenFailed();
}

void TForm1::ComboBox_UrlDblClick()
{
    ui->ComboBox_Url->clear();
    ui->ComboBox_Url->clearEditText();
}

void TForm1::ComboBox_UrlKeyPress(char16_t &Key)
{
    Key = lookup::FilterKey(Key);
}

void TForm1::WebBrowser1StatusTextChange(std::u16string_view Text)
{
    try {
        m_lookup->StatusTextChange(Text);
    } catch (const lookup::PageTextError &error) {
        // Shown from the event loop, not from inside the browser's report.
        const QString message = ToQString(lookup::ReadErrorStatus(error));
        QMetaObject::invokeMethod(this, [this, message] { ShowError(this, message); }, Qt::QueuedConnection);
    }
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        if (event->type() == QEvent::Expose && !m_frameCentred && windowHandle()->isExposed()) {
            m_frameCentred = true;
            windowHandle()->removeEventFilter(this);
            CenterOnDesktop();
        }
        return false;
    }
    if (watched == ui->Label3) {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
            && ui->Label3->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
            Label3Click();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        // Only the left button's: the others go on to the box as usual.
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        ComboBox_UrlDblClick();
        return true;
    }
    if (watched == ui->ComboBox_Url)
        return FilterTyped(event);
    return false;
}

// True when the typed text is to be dropped.
bool TForm1::FilterTyped(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Focus moves and editing keys are not characters typed into the box.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Delete)
            return false;
        for (const QChar ch : key->text()) {
            char16_t typed = ch.unicode();
            ComboBox_UrlKeyPress(typed);
            if (typed == 0)
                return true;
        }
        return false;
    }
    if (event->type() == QEvent::InputMethod) {
        auto *input = static_cast<QInputMethodEvent *>(event);
        QString kept;
        for (const QChar ch : input->commitString()) {
            char16_t typed = ch.unicode();
            ComboBox_UrlKeyPress(typed);
            if (typed != 0)
                kept.append(QChar(typed));
        }
        if (kept != input->commitString())
            input->setCommitString(kept, input->replacementStart(), input->replacementLength());
    }
    return false;
}

void TForm1::SetFonts()
{
    QFont font = this->font();
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(13);
    setFont(font);
}

void TForm1::SetLinkFont()
{
    QFont link = font();
    link.setPixelSize(16);
    link.setUnderline(false);
    ui->Label3->setFont(link);
}

// The icon theme's, as the desktop entry names it (the program's id), so an
// installed icon or a theme's own wins; else the one built in.
void TForm1::SetIcon()
{
    QIcon builtIn;
    QDirIterator sizes(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (sizes.hasNext())
        builtIn.addFile(sizes.next());
    setWindowIcon(QIcon::fromTheme(QGuiApplication::desktopFileName(), builtIn));
}

// The window with its frame at the desktop's centre. Before it is shown it
// has no frame yet, and the window alone is centred; once a window manager
// has framed it, the frame is taken in and the window moves by half of it.
void TForm1::CenterOnDesktop()
{
    if (const QScreen *desktop = screen()) {
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        QRect framed(QPoint(), size().grownBy(frame));
        framed.moveCenter(desktop->availableGeometry().center());
        if (framed.topLeft() != frameGeometry().topLeft())
            move(framed.topLeft());
    }
}
