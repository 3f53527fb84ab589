/*
 * Helpers for editors that load and save text files: they settle the path, convert between text
 * and bytes, and inform or ask the user. transferPath decides whether a name may be used at all,
 * and the byte functions work in memory without touching a file. The two dialogs return at once
 * instead of waiting for an answer, so whatever depends on the user's choice has to run in the
 * callbacks given to askToSave.
 */
#include "EditorFiles.h"

#include "Dialog.h"
#include "FileTransfer.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

namespace EditorFiles {

// Returns an existing file as FileTransfer resolves it, or a path for a file still to be created.
// On refusal the result is empty and `why`, if given, holds the reason; on success `why` is not
// touched. The folder of a new file must exist already, as none is created here.
QString transferPath(const QString &name, QString *why)
{
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return QString();
    };
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name == QLatin1String("/"))
        return refuse(QStringLiteral("names no file"));
    bool outside = false;
    const QString found = FileTransfer::resolveInTransferDir(name, &outside);
    if (outside)
        return refuse(QStringLiteral("lies outside the transfer directory"));
    if (!found.isEmpty())
        return found;

    // Not there (yet): a new file in the directory or one of its folders.
    const QString dir = QDir::cleanPath(FileTransfer::transferDir());
    const QString candidate = QDir::cleanPath(QDir::isAbsolutePath(name) ? name : dir + QLatin1Char('/') + name);
    // Compared after cleaning and with a closing slash: for the directory "/t", "a/../../x"
    // becomes "/x" and "/t2/x" lacks the prefix "/t/", so both are refused.
    if (!candidate.startsWith(dir + QLatin1Char('/')))
        return refuse(QStringLiteral("lies outside the transfer directory"));
    const QFileInfo info(candidate);
    // exists() follows links and is false for one whose target is missing, so isSymLink() is asked
    // too.
    if (info.exists() || info.isSymLink())
        return refuse(QStringLiteral("is no regular file"));
    // The text comparison above can't see links. Canonical paths resolve them, so a folder inside
    // the directory that links elsewhere is refused; a folder that doesn't exist gives an empty
    // path.
    const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (canonicalDir.isEmpty() || folder.isEmpty())
        return refuse(QStringLiteral("has no folder in the transfer directory"));
    if (folder != canonicalDir && !folder.startsWith(canonicalDir + QLatin1Char('/')))
        return refuse(QStringLiteral("lies outside the transfer directory"));
    return folder + QLatin1Char('/') + info.fileName();
}

QByteArray latin1Html(const QString &html)
{
    static const QRegularExpression declared(
        QStringLiteral(R"((<meta\b[^>]*\bcharset\s*=\s*["']?)([A-Za-z0-9_.:-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression head(QStringLiteral(R"(<head\b[^>]*>)"), QRegularExpression::CaseInsensitiveOption);
    const QString charset = QStringLiteral("ISO-8859-1");
    QString text = html;
    const QRegularExpressionMatch match = declared.match(text);
    if (match.hasMatch()) {
        // Group 2 is the charset name alone, so quotes and the rest of the tag stay, also where
        // the name sits in a content value such as "text/html; charset=utf-8".
        text.replace(match.capturedStart(2), match.capturedLength(2), charset);
    } else {
        const QString meta = QStringLiteral("<meta charset=\"%1\" />").arg(charset);
        const QRegularExpressionMatch headTag = head.match(text);
        if (headTag.hasMatch())
            text.insert(headTag.capturedEnd(), meta);
        else
            text.prepend(meta);
    }

    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t code = c.unicode();
        // Code points above 0xFFFF take two units: 0xD83D and 0xDE00 combine to 0x1F600 and come
        // out as "&#128512;". An "ä" (0xE4) stays one byte, and the euro sign (0x20AC) becomes
        // "&#8364;". A lone surrogate is written under its own number.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        }
        if (code < 0x100)
            out.append(char(code));
        else
            out.append("&#" + QByteArray::number(uint(code)) + ';');
    }
    return out;
}

// A file needs the same `latin1` value here and in decode. Unlike latin1Html, this keeps no
// numeric references for characters beyond 0xFF.
QByteArray encode(const QString &text, bool latin1)
{
    return latin1 ? text.toLatin1() : text.toUtf8();
}

QString decode(const QByteArray &bytes, bool latin1)
{
    return latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

// Path and error go in through one arg call, so a "%2" inside the path isn't taken for the place
// of the error text.
void showWriteFailure(QWidget *parent, const QString &path, const QString &error)
{
    // Not modal: the window stays usable, so the user can save elsewhere or try again.
    auto *note = new Dialog(QStringLiteral("BRISEL"),
                            QStringLiteral("Die Datei %1 konnte nicht gespeichert werden (%2). "
                                           "Die Änderungen sind noch im Editor.")
                                .arg(QDir::toNativeSeparators(path), error),
                            QString(), QStringLiteral("critical"), parent, Qt::WindowStaysOnTopHint, true);
    note->setWindowModality(Qt::NonModal);
    note->createButton(1, QStringLiteral("Ok"), QStringLiteral("Ok"), QStringLiteral("ok_gruen.png"));
    QAction *ok = note->getAction(QStringLiteral("Ok"));
    ok->setShortcut(QKeySequence(Qt::Key_F12));
    QObject::connect(ok, &QAction::triggered, note, &QWidget::close);
    note->adjustSize();
    note->show();
}

void askToSave(QWidget *parent, QObject *owner, const SaveQuestion &text, const std::function<void()> &accept,
               const std::function<void()> &discard)
{
    auto *question = new Dialog(text.title, text.text, QString(), text.image, parent, Qt::WindowStaysOnTopHint, true);
    question->setWindowModality(Qt::NonModal);
    QPalette palette = question->palette();
    palette.setColor(QPalette::All, question->backgroundRole(), Qt::white);
    question->setPalette(palette);
    question->createButton(1, text.acceptText, text.acceptOption, QStringLiteral("ok_gruen.png"));
    question->createButton(2, QObject::tr("Discard"), QStringLiteral("DISCARD"), QString());
    question->createButton(text.cancelId, QObject::tr("Cancel"), QStringLiteral("CANCEL"),
                           QStringLiteral("abbrechen_rot.png"));
    QAction *ok = question->getAction(text.acceptOption);
    QAction *drop = question->getAction(QStringLiteral("DISCARD"));
    QAction *cancel = question->getAction(QStringLiteral("CANCEL"));
    ok->setShortcut(QKeySequence(Qt::Key_F12));
    // Escape discards the changes rather than cancelling; Cancel gets no shortcut here and runs
    // neither callback.
    drop->setShortcut(QKeySequence(Qt::Key_Escape));
    const QPointer<Dialog> guarded(question);
    // With `owner` as context the connection ends when it is destroyed, so the callback isn't run
    // for an owner that is gone. The question closes before the callback starts, and the QPointer
    // covers a dialog already deleted.
    QObject::connect(ok, &QAction::triggered, owner, [guarded, accept]() {
        if (guarded)
            guarded->close();
        accept();
    });
    QObject::connect(drop, &QAction::triggered, owner, [guarded, discard]() {
        if (guarded)
            guarded->close();
        discard();
    });
    QObject::connect(cancel, &QAction::triggered, question, &QWidget::close);
    question->adjustSize();
    question->show();
    question->raise();
    question->activateWindow();
}

} // namespace EditorFiles
