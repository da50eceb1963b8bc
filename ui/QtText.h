#pragma once

#include <QString>
#include <QStringView>

#include <string_view>

// The core's texts are UTF-16 like Qt's, so conversion is a copy.
inline QString ToQString(std::u16string_view text)
{
    return QStringView(text.data(), qsizetype(text.size())).toString();
}
