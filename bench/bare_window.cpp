// The floor for start-up: a plain Qt window of the program's size.
#include <QApplication>
#include <QWidget>

#ifdef BARE_WITH_TEXT
#include <QLabel>
#endif

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setFixedSize(371, 303);
#ifdef BARE_WITH_TEXT
    // What any window that shows Chinese text pays: the font set-up and a CJK face.
    QFont font = window.font();
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(13);
    window.setFont(font);
    QLabel label(QStringLiteral("手机号码"), &window);
#endif
    window.show();
    return app.exec();
}
