/*
 * Turns what the page scripts answer into values the program can use, and builds the script that
 * reads a long text in slices. A caller runs that script from 0, passes its answer to the parser
 * with the same start, and asks again from the returned next until it equals length.
 */
#include "PageScripts.h"

#include <QString>

namespace pagescripts {

PageContent bodyTextOf(const QVariantList &answer)
{
    // An empty list yields an empty kind here, matches nothing below and ends as unreadable.
    const QString kind = answer.value(0).toString();
    if (kind == QLatin1String("text") && answer.value(1).typeId() == QMetaType::QString)
        return answer.value(1).toString().toStdU16String();
    if (kind == QLatin1String("no body"))
        return lookup::PageTextError(lookup::kNoBodyReason);
    if (kind == QLatin1String("not text"))
        return lookup::PageTextError(lookup::kNotTextReason);
    return lookup::PageTextError(lookup::kUnreadableReason);
}

QString readBodyTextFrom(qsizetype from)
{
    // The three-argument arg fills all places in one pass, so a percent sign inside the inserted
    // script is left alone. If the unit at 1048575 is a high surrogate with text after it, the
    // first slice ends at 1048575 and the next starts there.
    return QStringLiteral(R"(
(() => {
    const from = %1;
    if (from === 0) {
        const read = %2;
        if (read[0] !== 'text')
            return read;
        globalThis.quorvaneBodyText = read[1];
    }
    const text = globalThis.quorvaneBodyText;
    if (typeof text !== 'string')
        return ['gone'];
    let next = Math.min(text.length, from + %3);
    if (next < text.length && (text.charCodeAt(next - 1) & 0xfc00) === 0xd800)
        --next;
    if (next === text.length)
        delete globalThis.quorvaneBodyText;
    return ['text', text.slice(from, next), next, text.length];
})()
)")
        .arg(QString::number(from), QString::fromLatin1(kReadBodyText).trimmed(), QString::number(kSliceLength));
}

TextSlice textSliceOf(const QVariant &answer, qsizetype from)
{
    const QVariantList list = answer.toList();
    const QString kind = list.value(0).toString();
    TextSlice slice;
    if (kind == QLatin1String("gone")) {
        slice.kind = TextSlice::Kind::Gone;
        return slice;
    }
    if (kind != QLatin1String("text")) {
        slice.ended = bodyTextOf(list);
        return slice;
    }
    // Script numbers come as doubles; a text's length is well inside their range.
    bool nextIsNumber = false;
    bool lengthIsNumber = false;
    const qsizetype next = qsizetype(list.value(2).toDouble(&nextIsNumber));
    const qsizetype length = qsizetype(list.value(3).toDouble(&lengthIsNumber));
    const QVariant text = list.value(1);
    // Standing still is accepted only at the end: an empty body gives next 0 and length 0, while 0
    // of 5 would repeat forever. A rejected answer returns the default slice, Ended and
    // unreadable.
    if (list.size() != 4 || text.typeId() != QMetaType::QString || !nextIsNumber || !lengthIsNumber
        || next > length || next < from || (next == from && next < length))
        return slice;
    slice.kind = TextSlice::Kind::Slice;
    slice.text = text.toString();
    slice.next = next;
    slice.length = length;
    return slice;
}

} // namespace pagescripts
