#include "TestMain.h"

#include "DesktopProtocolAdapter.h"
#include "FrameRepair.h"
#include "ProtocolHandler.h"
#include "ProtocolParser.h"
#include "ScreenHandler.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>
#include <unistd.h>

static const bool s_recordScreenHandler = (ScreenHandler::setRecording(true), true);

namespace {

// The code under test writes trace lines for almost every command; thousands of envelopes
// would flood the test log, so standard error goes to /dev/null while the loop runs.
class SilencedStderr
{
public:
    SilencedStderr()
    {
        fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        FILE *sink = fopen("/dev/null", "w");
        if (sink) {
            dup2(fileno(sink), STDERR_FILENO);
            fclose(sink);
        }
    }
    ~SilencedStderr()
    {
        fflush(stderr);
        if (m_saved >= 0) {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
    }

private:
    int m_saved = -1;
};

QtMessageHandler g_previousHandler = nullptr;
int g_skipLines = 0;

void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("fuzz: skipped envelope"))) {
        ++g_skipLines;
        return;
    }
    // Warnings of the framework and the parser are expected here; keep the log readable.
    if (type == QtDebugMsg || type == QtWarningMsg || type == QtInfoMsg)
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Deterministic mutations of well-formed envelopes.
class Mutator
{
public:
    explicit Mutator(quint32 seed) : m_random(seed) {}

    QByteArray mutate(QByteArray text)
    {
        const int rounds = 1 + int(m_random.bounded(3));
        for (int i = 0; i < rounds; ++i) {
            switch (m_random.bounded(10)) {
            case 0: text = truncate(text); break;
            case 1: text = dropAttribute(text); break;
            case 2:
            case 3: text = garbleAttribute(text); break;
            case 4: text = insertUnknownTag(text); break;
            case 5: text = changeTagCase(text); break;
            case 6: text = nestDeeply(text); break;
            case 7: text = duplicateCommand(text); break;
            case 8: text = insertRawCharacters(text); break;
            default: text = dropClosingTag(text); break;
            }
        }
        return text;
    }

private:
    int position(const QByteArray &text) { return text.isEmpty() ? 0 : int(m_random.bounded(text.size())); }

    // Start offsets of every match, so one can be picked at random.
    QList<QRegularExpressionMatch> matches(const QByteArray &text, const QRegularExpression &pattern)
    {
        QList<QRegularExpressionMatch> result;
        auto it = pattern.globalMatch(QString::fromLatin1(text));
        while (it.hasNext())
            result.append(it.next());
        return result;
    }

    QByteArray truncate(const QByteArray &text) { return text.left(position(text)); }

    QByteArray dropAttribute(QByteArray text)
    {
        static const QRegularExpression attribute(QStringLiteral(" [A-Z_]+=\"[^\"]*\""));
        const auto found = matches(text, attribute);
        if (found.isEmpty())
            return text;
        const auto &match = found.at(int(m_random.bounded(found.size())));
        return text.remove(match.capturedStart(), match.capturedLength());
    }

    QByteArray garbleAttribute(QByteArray text)
    {
        static const QRegularExpression value(QStringLiteral("=\"([^\"]*)\""));
        static const QList<QByteArray> garbage{"",       "-1",     "2147483648", "-2147483648", "99999999999999",
                                               "abc",    " 7 ",    "0x10",       "1e3",         "&",
                                               "<",      "\x01\x02", "&#1;",     "&#xFFFE;",    "\xC3(",
                                               "true",   "1,,2,",  "\xEF\xBF\xBF", "..//..",    "%s%n"};
        const auto found = matches(text, value);
        if (found.isEmpty())
            return text;
        const auto &match = found.at(int(m_random.bounded(found.size())));
        return text.replace(match.capturedStart(1), match.capturedLength(1),
                            garbage.at(int(m_random.bounded(garbage.size()))));
    }

    QByteArray insertUnknownTag(QByteArray text)
    {
        static const QList<QByteArray> tags{"<ZZUNKNOWN A=\"1\"/>", "<menu/>", "<FIELD/>", "<ROWS><ROW/></ROWS>",
                                            "<VS><V/></VS>",        "<EVENTS><ONKEY_EVENT/></EVENTS>",
                                            "<FRONTCALL/>",         "<OPENMENU><MENUCOMMAND TEXT=\"x\"/></OPENMENU>"};
        const qsizetype at = text.indexOf('>', position(text));
        if (at < 0)
            return text;
        return text.insert(at + 1, tags.at(int(m_random.bounded(tags.size()))));
    }

    QByteArray changeTagCase(QByteArray text)
    {
        static const QRegularExpression tag(QStringLiteral("<(/?)([A-Z_]+)"));
        const auto found = matches(text, tag);
        if (found.isEmpty())
            return text;
        const auto &match = found.at(int(m_random.bounded(found.size())));
        return text.replace(match.capturedStart(2), match.capturedLength(2),
                            match.captured(2).toLower().toLatin1());
    }

    QByteArray nestDeeply(QByteArray text)
    {
        static const QList<QByteArray> wrappers{"MENU", "EVENTS", "INPUT", "X", "CONSTRUCT", "VS"};
        const qsizetype commands = text.indexOf("<COMMANDS>");
        if (commands < 0)
            return text;
        const QByteArray wrapper = wrappers.at(int(m_random.bounded(wrappers.size())));
        const int depth = 20 + int(m_random.bounded(300));
        QByteArray open;
        QByteArray close;
        for (int i = 0; i < depth; ++i) {
            open += '<' + wrapper + " ID=\"" + QByteArray::number(i) + "\">";
            close.prepend("</" + wrapper + '>');
        }
        const qsizetype start = commands + 10;
        const qsizetype end = text.indexOf("</COMMANDS>", start);
        if (end < 0)
            return text;
        // The nest holds a real command at its bottom.
        const QByteArray inner = text.mid(start, end - start);
        return text.left(start) + open + inner + close + text.mid(end);
    }

    QByteArray duplicateCommand(QByteArray text)
    {
        const qsizetype start = text.indexOf("<COMMANDS>");
        const qsizetype end = text.indexOf("</COMMANDS>");
        if (start < 0 || end < start)
            return text;
        const QByteArray body = text.mid(start + 10, end - start - 10);
        return text.insert(end, body);
    }

    QByteArray insertRawCharacters(QByteArray text)
    {
        static const QList<QByteArray> raw{"&", "<", ">", "\x00", "\x07", "&#0;", "&bogus;", "\"", "]]>", "\xFF"};
        const QByteArray piece = raw.at(int(m_random.bounded(raw.size())));
        return text.insert(position(text), piece.isEmpty() ? QByteArray(1, '\0') : piece);
    }

    QByteArray dropClosingTag(QByteArray text)
    {
        static const QRegularExpression closing(QStringLiteral("</[A-Za-z_]+>"));
        const auto found = matches(text, closing);
        if (found.isEmpty())
            return text;
        const auto &match = found.at(int(m_random.bounded(found.size())));
        return text.remove(match.capturedStart(), match.capturedLength());
    }

    QRandomGenerator m_random;
};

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

} // namespace

class TestFuzz : public QObject
{
    Q_OBJECT

private slots:
    void mutatedEnvelopesNeverCrash();
};

void TestFuzz::mutatedEnvelopesNeverCrash()
{
    const QString dir = QFINDTESTDATA("data/parser");
    QVERIFY(!dir.isEmpty());
    QList<QByteArray> seeds;
    for (const QString &name : QDir(dir).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile file(QDir(dir).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        seeds.append(file.readAll());
    }
    QVERIFY(seeds.size() >= 8);

    constexpr int kEnvelopes = 3000;
    Mutator mutator(0x7E5C5);
    QRandomGenerator chunking(42);
    ProtocolHandler session(nullptr);
    auto *handler = new ScreenHandler(nullptr);
    session.adapter->screenHandler = handler;
    session.p_currSH = handler;
    // The stream entry gets the same bytes in random pieces and must frame them without harm.
    ProtocolParser stream(nullptr);
    stream.setCallbacks(session.adapter);

    int dispatched = 0;
    int skipped = 0;
    int declined = 0;
    int fatalPath = 0;
    g_skipLines = 0;
    g_previousHandler = qInstallMessageHandler(countingHandler);
    QElapsedTimer timer;
    timer.start();
    {
        SilencedStderr silence;
        for (int i = 0; i < kEnvelopes; ++i) {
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
                ++skipped;
            } else {
                const QDomElement commands =
                    document.documentElement().firstChildElement(QStringLiteral("COMMANDS"));
                if (carriesWaitError(commands)) {
                    ++fatalPath;
                } else {
                    for (QDomElement command = commands.firstChildElement(); !command.isNull();
                         command = command.nextSiblingElement()) {
                        if (!session.parser.handleCommandElement(command))
                            ++declined;
                    }
                    ++dispatched;
                }
            }

            qsizetype offset = 0;
            while (offset < bytes.size()) {
                const qsizetype piece = 1 + qsizetype(chunking.bounded(qMax<qsizetype>(1, bytes.size() / 2)));
                stream.processData(bytes.mid(offset, piece));
                offset += piece;
            }

            if (i % 100 == 99) {
                // Deliver what was queued and start with a fresh handler, so windows do not pile up.
                QCoreApplication::sendPostedEvents(handler, QEvent::MetaCall);
                delete handler;
                handler = new ScreenHandler(nullptr);
                session.adapter->screenHandler = handler;
                session.p_currSH = handler;
            }
        }
        QCoreApplication::sendPostedEvents(handler, QEvent::MetaCall);
    }
    qInstallMessageHandler(g_previousHandler);
    delete handler;

    qInfo("fuzz: %d envelopes in %lld ms: %d dispatched (%d commands declined), %d skipped, %d not run (ERR)",
          kEnvelopes, timer.elapsed(), dispatched, declined, skipped, fatalPath);
    QCOMPARE(dispatched + skipped + fatalPath, kEnvelopes);
    QCOMPARE(g_skipLines, skipped);
    // Both roads must really be exercised by the mutations.
    QVERIFY(dispatched > kEnvelopes / 5);
    QVERIFY(skipped > kEnvelopes / 10);
    QVERIFY2(timer.elapsed() < 60000, "mutated envelopes took far too long: a hang or quadratic path");
}

TESK_TEST_MAIN(TestFuzz)
#include "tst_fuzz.moc"
