#pragma once

#include "BlankAfterPaint.h"
#include "DeferredBrowser.h"
#include "Lookup.h"
#include "ResultsBox.h"

#include <QCollator>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
namespace Ui {
class TForm1;
}
QT_END_NAMESPACE

class MemoLines;
class StatusBarLine;

// The program's identity, set when the window is created.
extern QString SoftName;
extern QString SoftTitle;

// The main window. Its handlers are thin: the lookup rules live in lookup/.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // The browser's clocks are the program's own unless a test shortens them.
    explicit TForm1(const lookup::BrowserTimes &times = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    // The publisher's page, as the update button and the link label open it.
    QUrl PublisherAddress() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Memo1PasteRefused(ResultsBox::TooLong why);
    void ComboBox_UrlDblClick();
    void Label3Click();

private:
    void FormCreate();
    void WebBrowser1StatusTextChange(std::u16string_view Text);
    void ComboBox_UrlKeyPress(char16_t &Key);
    bool FilterTyped(QEvent *event);
    void SetFonts();
    void SetLinkFont();
    void SetIcon();
    void CenterOnDesktop();
    void LoadBrowser();

    std::unique_ptr<Ui::TForm1> ui;
    // Queries made before the engine is loaded wait here for it.
    lookup::DeferredBrowser m_browser;
    // The browser as the lookup drives it: a line is painted before the
    // browser is sent on to the blank page.
    lookup::BlankAfterPaint m_afterPaint;
    std::unique_ptr<lookup::LookupBrowser> m_engine;
    lookup::BrowserTimes m_browserTimes;
    const std::unique_ptr<lookup::OfflineGeocoder> m_geocoder;
    bool m_browserRequested = false;
    bool m_frameCentred = false;
    std::unique_ptr<MemoLines> m_results;
    std::unique_ptr<StatusBarLine> m_status;
    std::unique_ptr<lookup::Lookup> m_lookup; // before what it points at goes
    QCollator m_collator;
};
