// Desktop services for the 4GL program: mails, sounds, the clipboard, local files, and the
// request to end the program. File names the server sends are kept inside their directory.
#include "ScreenHandler.h"

#include "FileOpener.h"
#include "FileTransfer.h"
#include "FglForm.h"
#include "MainFrame.h"

#include <QAudioOutput>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QUrl>

#include <cstdio>

namespace {

ScreenHandler::ProgramStarter s_programStarter;

bool startProgram(const QString &program, const QStringList &arguments)
{
    if (s_programStarter)
        return s_programStarter(program, arguments);
    return FileOpener::startDetachedWithCleanDesktopEnv(program, arguments);
}

const char *const thunderbird = "/usr/bin/thunderbird";

void refused(const char *what, const QString &name)
{
    fprintf(stderr, ">>> %s: '%s' lies outside the transfer directory - refused\n", what, qPrintable(name));
    fflush(stderr);
}

// The transfer directory's file that `name` means, or empty when the name leads outside it.
QString insideTransferDir(const QString &name)
{
    bool outside = false;
    const QString resolved = FileTransfer::resolveInTransferDir(name, &outside);
    if (outside)
        return QString();
    if (!resolved.isEmpty())
        return resolved;
    // A file not (yet) there keeps its plain place, as long as it stays inside.
    const QString dir = QDir::cleanPath(FileTransfer::transferDir());
    const QString plain = QDir::cleanPath(dir + QLatin1Char('/') + name);
    return plain.startsWith(dir + QLatin1Char('/')) ? plain : QString();
}

// Puts the transfer directory in front of every attachment name after `marker`. False when a
// name leads outside the directory; `text` is then left as it was.
bool anchorAttachments(QString *text, const QString &marker, const QChar separator, const char *what)
{
    QString out;
    int from = 0;
    for (int at = text->indexOf(marker); at >= 0; at = text->indexOf(marker, from)) {
        int start = at + marker.size();
        out += text->mid(from, start - from);
        QChar quote;
        if (start < text->size() && (text->at(start) == QLatin1Char('\'') || text->at(start) == QLatin1Char('"'))) {
            quote = text->at(start);
            out += quote;
            ++start;
        }
        int end = start;
        while (end < text->size() && text->at(end) != separator && (quote.isNull() || text->at(end) != quote))
            ++end;
        const QString name = text->mid(start, end - start);
        const QString path = insideTransferDir(name);
        if (path.isEmpty()) {
            refused(what, name);
            return false;
        }
        out += QDir::toNativeSeparators(path);
        from = end;
    }
    out += text->mid(from);
    *text = out;
    return true;
}

} // namespace

void ScreenHandler::setProgramStarter(ProgramStarter starter)
{
    s_programStarter = std::move(starter);
}

void ScreenHandler::openEmail(QString target)
{
    const RecordScope recordScope = record("openEmail", {target});
    MainFrame::teskdebug("ScreenHandler", "openEmail", "QString target");
    const QUrl url(target, QUrl::TolerantMode);
    // Only a mail link; any other address would start whatever program handles it.
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0) {
        fprintf(stderr, ">>> openEmail: '%s' is no mailto link - refused\n", qPrintable(target));
        fflush(stderr);
        return;
    }
    QDesktopServices::openUrl(url);
}

void ScreenHandler::openEmailWithAttach(QString target)
{
    const RecordScope recordScope = record("openEmailWithAttach", {target});
    MainFrame::teskdebug("ScreenHandler", "openEmailWithAttach", "QString target");
    QString text = target;
    if (!anchorAttachments(&text, QStringLiteral("attachment="), QLatin1Char(','), "openEmailWithAttach"))
        return;
    if (!QFileInfo::exists(QString::fromLatin1(thunderbird))) {
        displayError(tr("Cannot find Thunderbird installation."));
        return;
    }
    MainFrame::teskdebug(QStringLiteral("ScreenHandler"), QStringLiteral("openEmailWithAttach"),
                         QStringLiteral("prog:%1 -compose \"%2\"").arg(QString::fromLatin1(thunderbird), text));
    // Detached: the GUI goes on while the mail program starts.
    startProgram(QString::fromLatin1(thunderbird), {QStringLiteral("-compose"), text});
}

void ScreenHandler::openEmailWithTobit(QString target)
{
    const RecordScope recordScope = record("openEmailWithTobit", {target});
    MainFrame::teskdebug("ScreenHandler", "openEmailWithTobit", "QString target");
    QString text = target;
    if (!anchorAttachments(&text, QStringLiteral("&attachment="), QLatin1Char('&'), "openEmailWithTobit"))
        return;
    MainFrame::teskdebug(QStringLiteral("ScreenHandler"), QStringLiteral("openEmailWithTobit"),
                         QStringLiteral("runtxt: ") + text);
    startProgram(QStringLiteral("rundll32"), {QStringLiteral("url.dll,FileProtocolHandler"), text});
}

void ScreenHandler::openLocalFile(QString name)
{
    const RecordScope recordScope = record("openLocalFile", {name});
    MainFrame::teskdebug("ScreenHandler", "openLocalFile", "QString name");
    const QString path = insideTransferDir(name);
    if (path.isEmpty()) {
        refused("openLocalFile", name);
        return;
    }
    FileOpener::openLocalFileWithDesktop(QFileInfo(path).absoluteFilePath());
}

void ScreenHandler::playSound(QString file)
{
    const RecordScope recordScope = record("playSound", {file});
    MainFrame::teskdebug("ScreenHandler", "playSound", "QString file");
    QDir soundDir(QCoreApplication::applicationDirPath() + QStringLiteral("/media"));
    if (!soundDir.exists())
        soundDir = QDir(QCoreApplication::applicationDirPath());
    const QString dir = QDir::cleanPath(soundDir.absolutePath());
    const QString path = QDir::cleanPath(dir + QLatin1Char('/') + file);
    int result = 0;
    if (!path.startsWith(dir + QLatin1Char('/'))) {
        fprintf(stderr, ">>> playSound: '%s' lies outside the sound directory - refused\n", qPrintable(file));
        fflush(stderr);
    } else if (QFileInfo(path).isFile()) {
        auto *player = new QMediaPlayer(this);
        auto *output = new QAudioOutput(player);
        output->setVolume(1.0);
        player->setAudioOutput(output);
        player->setSource(QUrl::fromLocalFile(path));
        player->play();
        result = player->error() == QMediaPlayer::NoError ? 1 : 0;
        // One player per sound; it goes when the sound has ended or failed.
        connect(player, &QMediaPlayer::mediaStatusChanged, player, [player](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
                player->deleteLater();
        });
        connect(player, &QMediaPlayer::errorOccurred, player, &QObject::deleteLater);
    }
    answerFrontCall(QString::number(result));
}

void ScreenHandler::setClipboard(QString text)
{
    const RecordScope recordScope = record("setClipboard", {text});
    MainFrame::teskdebug("ScreenHandler", "setClipboard", "QString text");
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        gui->clipboard()->setText(text, QClipboard::Clipboard);
}

void ScreenHandler::dial(QString number)
{
    const RecordScope recordScope = record("dial", {number});
}

void ScreenHandler::printpdf(QString file)
{
    const RecordScope recordScope = record("printpdf", {file});
}

void ScreenHandler::getOpenWithProgram(QString ignored)
{
    const RecordScope recordScope = record("getOpenWithProgram", {ignored});
    answerFrontCall(QStringLiteral("libreoffice"));
}

void ScreenHandler::closeProgramm()
{
    const RecordScope recordScope = record("closeProgramm");
    MainFrame::teskdebug("ScreenHandler", "closeProgramm", "");
    if (!p_fglform)
        return;
    makeFglFormResponse(QStringLiteral("<TRIGGERED ID=\"-999\" ENVELOPEID=\"") + QString::number(pid)
                        + QStringLiteral("\"/>"));
}
