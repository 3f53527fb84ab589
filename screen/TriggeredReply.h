#pragma once

#include <QDomDocument>
#include <QString>

// Texts of the TRIGGERED replies the screen handler sends, built from the reply builder's
// documents. No widgets here.
namespace TriggeredReply {

// True when the reply builder accepts the id: not empty, and every character an ASCII letter
// or digit, or a letter or decimal digit above U+007F.
bool isValidReplyId(const QString &id);

// A single reply: the document flattened, parsed again, given ENVELOPEID on its root and
// written with an indent of one (several lines when it has children). Empty for an empty
// document.
QString single(const QDomDocument &reply, int envelopeId);

// Part `cnt` of `maxCnt` of a batched reply as one line: CNT, MAXCNT and ENVELOPEID on the
// first element. Empty for an empty document.
QString batchLine(QDomDocument reply, int cnt, int maxCnt, int envelopeId);

// The message-box answer: <TRIGGERED ID="answer" ENVELOPEID="id"/>.
QString messageBoxAnswer(const QString &answer, int envelopeId);

} // namespace TriggeredReply
