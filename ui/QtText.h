#pragma once

#include <QString>
#include <QStringView>

#include <string_view>

// The core's texts are UTF-16 like Qt's: a view needs no conversion at all.
inline QStringView ToQStringView(std::u16string_view text)
{
    return QStringView(text.data(), qsizetype(text.size()));
}

inline QString ToQString(std::u16string_view text)
{
    return ToQStringView(text).toString();
}
