// The session's road for bulk rows: a frame with array rows is parsed as a DOM without them,
// the rows are read with a stream reader into batches (from the frame's bytes when it needs no
// repair, else from its repaired text), and each batch crosses to the screen
// handler in one queued call where the DOM reader meets its ROWS element.
#include "ProtocolHandler.h"

#include "FrameDepth.h"
#include "FrameRepair.h"
#include "FrameRows.h"
#include "HandlerCall.h"
#include "ScreenHandler.h"

#include <QMetaObject>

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

bool ProtocolHandler::parseRowsFrame(const QByteArray &frameBytes, QDomDocument *document)
{
    if (!frameNeedsRepair(frameBytes) && frameRowsOfThisThread().read(frameBytes)
        && document->setContent(FrameDepth::pruned(frameRowsOfThisThread().takeSkeleton())))
        return true;
    frameRowsOfThisThread().clear();
    return false;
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
