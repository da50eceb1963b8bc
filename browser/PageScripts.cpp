#include "PageScripts.h"

#include <QString>

namespace pagescripts {

PageContent bodyTextOf(const QVariantList &answer)
{
    const QString kind = answer.value(0).toString();
    if (kind == QLatin1String("text") && answer.value(1).typeId() == QMetaType::QString)
        return answer.value(1).toString().toStdU16String();
    if (kind == QLatin1String("no body"))
        return lookup::PageTextError(lookup::kNoBodyReason);
    if (kind == QLatin1String("not text"))
        return lookup::PageTextError(lookup::kNotTextReason);
    return lookup::PageTextError(lookup::kUnreadableReason);
}

} // namespace pagescripts
