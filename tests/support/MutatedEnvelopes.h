#pragma once

// Header only: it needs the protocol engine and the screen handler, which tesk_testsupport does
// not link; the fuzz test and the fuzz benchmark do.
#include "DesktopProtocolAdapter.h"
#include "EnvelopeMutator.h"
#include "FrameRepair.h"
#include "ProtocolHandler.h"
#include "ProtocolParser.h"
#include "ScreenHandler.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace mutated {

// A non-empty ERR on an input wait ends the program with the fatal dialog by design; that
// path cannot run inside a test process, so such envelopes are counted and not dispatched.
bool carriesWaitError(const QDomElement &commands)
{
    const QDomNodeList all = commands.elementsByTagName(QStringLiteral("*"));
    for (int i = 0; i < all.size(); ++i) {
        const QDomElement element = all.at(i).toElement();
        if (element.tagName().compare(QLatin1String("WAITFOREVENT"), Qt::CaseInsensitive) == 0 &&
            !element.attribute(QStringLiteral("ERR")).isEmpty())
            return true;
    }
    return false;
}

// DISPLAY FORM of a form the session never received ends the program with the fatal dialog
// by design. Every attribute value of an envelope may end up as the form name, so each one is
// registered as a form before the envelope runs.
void registerEveryNameAsForm(ScreenHandler *handler, const QByteArray &bytes)
{
    static const QRegularExpression value(QStringLiteral("=\\s*\"([^\"]*)\""));
    const QString text = QString::fromUtf8(bytes);
    handler->handleXMLForm(QString(), QStringLiteral("<Form/>"), false);
    for (auto it = value.globalMatch(text); it.hasNext();)
        handler->handleXMLForm(it.next().captured(1), QStringLiteral("<Form/>"), false);
}

struct Counts
{
    int dispatched = 0; // parsed and dispatched command by command
    int skipped = 0;    // not well-formed after repair ("fuzz: skipped envelope ..." debug line)
    int declined = 0;   // commands the parser declined
    int fatalPath = 0;  // not run: they would end the program with the fatal dialog
};

// Runs `count` mutations of the seeds through the session's road (repair, parse, dispatch) and,
// in random pieces, through the stream entry, with a fresh screen handler every `renewEvery`
// envelopes.
inline Counts run(const QList<QByteArray> &seeds, int count, int renewEvery = 100)
{
    // Modal message boxes of mutated commands would wait for a user nobody is.
    ScreenHandler::setRecording(true);
    Counts counts;
    EnvelopeMutator mutator(0x7E5C5);
    QRandomGenerator chunking(42);
    ProtocolHandler session(nullptr);
    auto *handler = new ScreenHandler(nullptr);
    session.adapter->screenHandler = handler;
    session.p_currSH = handler;
    // The stream entry gets the same bytes in random pieces and must frame them without harm.
    ProtocolParser stream(nullptr);
    stream.setCallbacks(session.adapter.get());
    for (int i = 0; i < count; ++i) {
        const QByteArray bytes = mutator.mutate(seeds.at(i % seeds.size()));
        registerEveryNameAsForm(handler, bytes);

        // The session's road: repair, parse, dispatch command by command.
        int replaced = 0;
        qint64 firstPos = -1;
        const QString repaired = sanitizeUnescapedAmp(QString::fromUtf8(bytes));
        const QString frame = sanitizeXmlControlChars(repaired, &replaced, &firstPos);
        QDomDocument document;
        QString error;
        int line = 0;
        int column = 0;
        if (!document.setContent(frame, &error, &line, &column)) {
            qDebug("fuzz: skipped envelope %d: %s at line %d col %d", i, qPrintable(error), line, column);
            ++counts.skipped;
        } else {
            const QDomElement commands =
                document.documentElement().firstChildElement(QStringLiteral("COMMANDS"));
            if (carriesWaitError(commands)) {
                ++counts.fatalPath;
            } else {
                for (QDomElement command = commands.firstChildElement(); !command.isNull();
                     command = command.nextSiblingElement()) {
                    if (!session.parser.handleCommandElement(command))
                        ++counts.declined;
                }
                ++counts.dispatched;
            }
        }

        qsizetype offset = 0;
        while (offset < bytes.size()) {
            const qsizetype piece = 1 + qsizetype(chunking.bounded(qMax<qsizetype>(1, bytes.size() / 2)));
            stream.processData(bytes.mid(offset, piece));
            offset += piece;
        }

        // What the client's event loop delivers between two envelopes: queued calls, layouts,
        // deferred deletes. Left to pile up, every new posted event searched the whole queue.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (i % renewEvery == renewEvery - 1) {
            // A fresh handler, so windows do not pile up.
            delete handler;
            handler = new ScreenHandler(nullptr);
            session.adapter->screenHandler = handler;
            session.p_currSH = handler;
        }
    }
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    delete handler;
    return counts;
}

} // namespace mutated
