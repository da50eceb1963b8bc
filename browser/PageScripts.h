#pragma once

#include "LookupBrowser.h"

#include <QString>
#include <QVariantList>

#include <string>
#include <variant>

// Scripts every lookup browser runs in a script world of its own, which
// shares the document but not the page's scripts: page scripts can neither
// see them nor replace what they read.
namespace pagescripts {

// What a lookup's page gave: its body text, or why there is none.
using PageContent = std::variant<std::u16string, lookup::PageTextError, lookup::BrowserError>;

// Reads the body's text. Answers ['text', TEXT], ['no body'] or ['not text'].
inline constexpr char kReadBodyText[] = R"(
(() => {
    const body = document.body;
    // An XML document without a style sheet is shown in the engine's own
    // tree view, whose body repeats the source as text: the page has none.
    const treeView = document.contentType !== 'text/html'
        && document.getElementById('webkit-xml-viewer-source-xml') !== null;
    if (!body || treeView)
        return ['no body'];
    const text = body.innerText;
    return typeof text === 'string' ? ['text', text] : ['not text'];
})()
)";

// The read's answer as the page's content; any other answer is unreadable.
PageContent bodyTextOf(const QVariantList &answer);

// The same read in slices, for an engine that converts a script's answer on
// the window's thread, where a 50 MB text would hold the window for most of
// a second. The first slice reads the body and keeps its text in the
// script world; each slice hands over at most kSliceLength characters of
// it, never half a surrogate pair. Answers ['text', SLICE, NEXT, LENGTH],
// where NEXT is where the next slice starts and equals LENGTH after the
// last, or the whole read's other answers; ['gone'] when the document that
// held the text has been replaced since.
inline constexpr qsizetype kSliceLength = qsizetype(1) << 20;
QString readBodyTextFrom(qsizetype from);

// One answer of the sliced read.
struct TextSlice {
    enum class Kind { Slice, Ended, Gone };
    Kind kind = Kind::Ended;
    QString text;      // for Slice
    qsizetype next = 0; // for Slice: where the next one starts; nothing is left at length
    qsizetype length = 0;
    PageContent ended = lookup::PageTextError(lookup::kUnreadableReason); // for Ended
};
// A slice must start where it was asked to and move on, or the read is unreadable.
TextSlice textSliceOf(const QVariant &answer, qsizetype from);

// The name the media script goes by where an engine lists its scripts.
inline constexpr char kQuietMediaName[] = "quorvane-quiet-media";

// A media element told to preload nothing makes no request and does not
// hold up the page's load; one whose request is refused still starts a
// player and waits for it to fail. Set as the parser inserts each element,
// before the engine starts loading it. Run at document creation.
inline constexpr char kQuietMedia[] = R"(
(() => {
    const quiet = (media) => { media.preload = 'none'; media.autoplay = false; };
    new MutationObserver((records) => {
        for (const record of records) {
            for (const node of record.addedNodes) {
                if (node instanceof HTMLMediaElement)
                    quiet(node);
                else if (node.querySelectorAll)
                    node.querySelectorAll('audio, video').forEach(quiet);
            }
        }
    }).observe(document, {childList: true, subtree: true});
})();
)";

} // namespace pagescripts
