// The session's road for bulk rows: a frame with array rows is parsed as a DOM without them,
// the rows are read with a stream reader into batches (from the frame's bytes when it needs no
// repair, else from its repaired text), and each batch crosses to the screen
// handler in one queued call where the DOM reader meets its ROWS element.
#include "ProtocolHandler.h"

#include "ByteSearch.h"
#include "FrameDepth.h"
#include "FrameRepair.h"
#include "FrameRows.h"
#include "HandlerCall.h"
#include "ScreenHandler.h"

#include <QMetaObject>
#include <QXmlStreamReader>

bool ProtocolHandler::parseFrame(const QString &frame, QDomDocument *document, QString *errorText, int *errorLine,
                                 int *errorColumn)
{
    if (frameRowsOfThisThread().read(frame)
        && document->setContent(FrameDepth::pruned(frameRowsOfThisThread().takeSkeleton())))
        return true;
    // Not cut (no rows, or not well-formed): the whole frame, whose errors are reported as ever.
    frameRowsOfThisThread().clear();
    return document->setContent(FrameDepth::pruned(frame), errorText, errorLine, errorColumn);
}

namespace {

// Whether the DOM reads the bytes as the text road decodes them, as UTF-8: a byte order mark or
// an XML declaration (which may name another encoding) would make the reader choose for itself.
bool readsAsUtf8(const QByteArray &frameBytes)
{
    qsizetype at = 0;
    while (at < frameBytes.size() && (frameBytes.at(at) == ' ' || frameBytes.at(at) == '\t' || frameBytes.at(at) == '\r'
                                      || frameBytes.at(at) == '\n'))
        ++at;
    return !frameBytes.startsWith("\xEF\xBB\xBF") && !QByteArrayView(frameBytes).sliced(at).startsWith("<?xml")
           && frameBytes.isValidUtf8();
}

// The DOM of bytes read with this thread's stream reader, which serves frame after frame: a fresh
// reader's set-up costs some 9,500 instructions, about as much again as the DOM of a short
// envelope, and Qt's byte-array entry makes one for every parse. A frame with a document type
// declaration gets a reader of its own: what it declares (entities, default attributes) stays
// in a reader past clear(), and reached the next frame's elements. Cleared after the parse,
// the reader keeps no memory of a large frame.
bool setContentFromBytes(QDomDocument *document, const QByteArray &bytes)
{
    if (ByteSearch::contains(bytes, "<!DOCTYPE"))
        return document->setContent(bytes);
    thread_local QXmlStreamReader reader;
    reader.clear();
    reader.setNamespaceProcessing(false);
    reader.addData(bytes);
    const bool parsed = document->setContent(&reader, false);
    reader.clear();
    return parsed;
}

} // namespace

bool ProtocolHandler::parseFrameBytes(const QByteArray &frameBytes, QDomDocument *document)
{
    if (frameNeedsRepair(frameBytes))
        return false;
    if (frameRowsOfThisThread().read(frameBytes)
        && document->setContent(FrameDepth::pruned(frameRowsOfThisThread().takeSkeleton())))
        return true;
    frameRowsOfThisThread().clear();
    // Decoded to text, searched for repairs and encoded again for the reader, the common frame
    // took three passes more than its parse; a frame that fails here takes the text road, which
    // reports its fault.
    return readsAsUtf8(frameBytes) && setContentFromBytes(document, FrameDepth::pruned(frameBytes));
}

void ProtocolHandler::sendArrayRows(const QDomElement &rows, const QString &tableName, ScreenHandler *target)
{
    const int block = FrameRows::blockOf(rows);
    QList<ArrayRowBatch> batches = block >= 0 ? frameRowsOfThisThread().takeBlock(block) : FrameRows::readRows(rows);
    if (!target)
        return;
    for (ArrayRowBatch &batch : batches) {
        batch.setTableName(tableName);
        HandlerCall::post(target, "setArrayRows", Q_ARG(ArrayRowBatch, batch));
        // The screen handler's copy is then the only one: it frees the rows once they are shown.
        batch = ArrayRowBatch();
    }
}
