/*
 * Shows the updater's window and ends an update run, either with a success message or by starting
 * the installed client again. The constructor builds the window before it writes the first log
 * line and status; later steps change the same label, bar and button. The button is tied to abort
 * whether it reads Cancel, Quit or Close, so a click ends the program in one place. Failed
 * versions are counted with the marker files, which outlive the process and so carry the count
 * from one run to the next.
 */
#include "TESKUpdate.h"

#include "Diagnostics.h"
#include "LookDetection.h"
#include "ScpConnector.h"
#include "UpdateManifest.h"
#include "UpdateMarkers.h"
#include "WorkingDirectory.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace {

QString lookStyleSheet(bool dark)
{
    const auto pick = [dark](const char *darkValue, const char *lightValue) {
        return QString::fromLatin1(dark ? darkValue : lightValue);
    };
    // The first call fills %1 to %9 and leaves %10 alone; it is then the lowest number left, which
    // the single-argument call replaces.
    return QStringLiteral("TESKUpdate { background-color: %1; }\n"
                          "QLabel { color: %2; font-size: 13px; }\n"
                          "QProgressBar { background-color: %3; border: %4; border-radius: 3px; height: 18px; "
                          "text-align: center; color: %5; font-size: 11px; font-weight: bold; }\n"
                          "QProgressBar::chunk { background-color: #c8a84e; border-radius: 2px; }\n"
                          "QPushButton { background-color: %6; color: %7; border: %8; border-radius: 3px; "
                          "padding: 6px 16px; font-size: 12px; }\n"
                          "QPushButton:hover { background-color: %9; }\n"
                          "QPushButton:disabled { color: %10; }\n")
        .arg(pick("#1a1a2e", "#f5f5f5"), pick("#e0e0e0", "#2a2a2a"), pick("#8888a8", "#e0e0e0"),
             pick("1px solid #6a6a8a", "1px solid #c0c0c0"), pick("#1a1a2e", "#2a2a2a"), pick("#2a2a4a", "#e0e0e0"),
             pick("#e0e0e0", "#2a2a2a"), pick("1px solid #3a3a5a", "1px solid #c0c0c0"), pick("#3a3a5a", "#d0d0d0"))
        .arg(pick("#606060", "#a0a0a0"));
}

} // namespace

TESKUpdate::TESKUpdate(QString user, QString password, QString server)
    : loginUser(std::move(user))
    , loginPassword(std::move(password))
    , loginServer(std::move(server))
{
    initialiseWidget();
    logMessage(QStringLiteral("[DEBUG] ###START: Initialisiere Patchlauf - %1").arg(QDate::currentDate().toString(Qt::TextDate)));
    setStatus(tr("Initialise System."));
}

TESKUpdate::~TESKUpdate()
{
    detachWebReply();
}

void TESKUpdate::initialiseWidget()
{
    setWindowTitle(QStringLiteral("TESK5 Update"));
    // 180 pixels high at first; a status of several lines makes it taller (fitStatus).
    setFixedSize(420, 180);
    darkMode = detectDarkLook();
    setStyleSheet(lookStyleSheet(darkMode));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("TESK5 Update"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: %1;")
                             .arg(darkMode ? QStringLiteral("#c8a84e") : QStringLiteral("#8a7030")));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    statusLabel = new QLabel(this);
    statusLabel->setWordWrap(true);
    statusLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(statusLabel);
    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    layout->addWidget(progressBar);
    layout->addStretch();
    actionButton = new QPushButton(tr("&Cancel"), this);
    // Set after the text, since a text with "&" brings its own shortcut and would replace Escape.
    actionButton->setShortcut(Qt::Key_Escape);
    connect(actionButton, &QPushButton::clicked, this, &TESKUpdate::abort);
    layout->addWidget(actionButton, 0, Qt::AlignRight);

    setStatus(tr("Initializing..."));
    show();
}

void TESKUpdate::logMessage(QString text)
{
    const QString dir = TESK::getTemplateDir() + QStringLiteral("/logs");
    if (!QDir().mkpath(dir))
        return;
    QFile file(dir + QStringLiteral("/patchlog.log"));
    // The first line of a run that can be written empties the old log, later ones append. The file
    // is opened and closed for each line, so what was logged is on file even when abort leaves by
    // _Exit.
    const QIODevice::OpenMode mode = logOpened ? QIODevice::Append : QIODevice::Truncate;
    if (!file.open(QIODevice::WriteOnly | mode))
        return;
    logOpened = true;
    file.write(text.toUtf8() + "\r\n");
}

void TESKUpdate::abort()
{
    detachWebReply();
    TESK::clearUpdateLock();
    std::fflush(stderr);
    // _Exit runs no destructors and need not flush streams, so the reply, the lock and standard
    // error are dealt with by hand before it.
    std::_Exit(0);
}

void TESKUpdate::setUpdateComplete()
{
    setStatus(tr("Update successfull."));
    setProgress(100);
    QTimer::singleShot(completeDelayMs, this, &TESKUpdate::refreshQuitButton);
}

void TESKUpdate::refreshQuitButton()
{
    actionButton->setEnabled(true);
    actionButton->setText(tr("&Quit"));
}

QString TESKUpdate::statusText() const
{
    return statusLabel->text();
}

int TESKUpdate::progressValue() const
{
    return progressBar->value();
}

QString TESKUpdate::buttonText() const
{
    return actionButton->text();
}

bool TESKUpdate::buttonEnabled() const
{
    return actionButton->isEnabled();
}

void TESKUpdate::setStatus(const QString &text)
{
    statusLabel->setText(text);
    fitStatus();
}

void TESKUpdate::setErrorStatus(const QString &text)
{
    const QString colour = darkMode ? QStringLiteral("#ff6b6b") : QStringLiteral("#cc0000");
    // These colours stay when setStatus is called afterwards, as it changes the text and not the
    // style.
    statusLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; }").arg(colour));
    statusLabel->setText(text);
    // The step has ended, not succeeded: a full bar without "100%", in the colour of the error.
    progressBar->setTextVisible(false);
    progressBar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: %1; border-radius: 2px; }").arg(colour));
    fitStatus();
}

void TESKUpdate::fitStatus()
{
    QLayout *box = layout();
    if (!box)
        return;
    // The style sheet's font takes effect when the label is polished, which before the first show
    // has not happened yet; the height could otherwise be measured with another font.
    statusLabel->ensurePolished();
    box->invalidate();
    const int needed = box->totalHeightForWidth(width());
    // The window only grows: a text that needs 230 pixels takes it from 180 to 230, and a shorter
    // one afterwards leaves it there.
    if (needed > height())
        setFixedHeight(needed);
}

void TESKUpdate::setProgress(int value)
{
    progressBar->setValue(value);
}

void TESKUpdate::enableClose()
{
    actionButton->setEnabled(true);
    actionButton->setText(tr("&Close"));
}

void TESKUpdate::verifyLog(const QString &line)
{
    TESK::appendDiagnosticLog(QStringLiteral("update.log"), line);
}

void TESKUpdate::showBox(QMessageBox::Icon icon, const QString &text)
{
    if (messageBoxSeam) {
        messageBoxSeam(icon, text);
        return;
    }
    // The window lives for the whole run; nothing else can close it while the box is open.
    QPointer<QMessageBox> box = new QMessageBox(icon, QStringLiteral("TESK5"), text, QMessageBox::Ok, this);
    box->exec();
    // The box is a child of this window; the QPointer turns null if the box was deleted along with
    // it, and deleting null does nothing.
    delete box.data();
}

bool TESKUpdate::startClient(const QString &startFile, const QString &libraryPath)
{
    // Cleared before the start, so the client does not meet the lock of this run.
    TESK::clearUpdateLock();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), libraryPath);
    QProcess client;
    client.setProgram(startFile);
    client.setProcessEnvironment(environment);
    client.setWorkingDirectory(QDir::currentPath());
    // Detached, so that the client outlives this program. True means that it was started, not that
    // it went on to run well.
    return client.startDetached();
}

void TESKUpdate::keepCurrentVersion(const QString &message)
{
    const QString version = UpdateManifest::normalised(targetVersion.trimmed());
    bool skipped = false;
    if (!version.isEmpty()) {
        // skipVersion is asked first and ends the counting. Say 5.2.0 fails once: failedVersion
        // holds 5.2.0. It fails again: skipVersion holds it and failedVersion is removed. A third
        // failure changes no marker. If 5.2.1 fails after the first failure of 5.2.0, it
        // overwrites failedVersion, and the count for 5.2.0 starts anew.
        if (UpdateMarkers::names(UpdateMarkers::skipVersion, version)) {
            logMessage(QStringLiteral("[UPDATE] version %1 failed again on manual retry - stays skipped").arg(version));
            skipped = true;
        } else if (UpdateMarkers::names(UpdateMarkers::failedVersion, version)) {
            // Written before the other marker is removed, so a stop in between leaves the version
            // skipped and not forgotten.
            UpdateMarkers::write(UpdateMarkers::skipVersion, version);
            UpdateMarkers::remove(UpdateMarkers::failedVersion);
            logMessage(QStringLiteral("[UPDATE] version %1 failed twice - skipped until the server offers another").arg(version));
            skipped = true;
        } else {
            UpdateMarkers::write(UpdateMarkers::failedVersion, version);
            logMessage(QStringLiteral("[UPDATE] version %1 failed once - retried at the next login").arg(version));
        }
    }

    const QString appDir = TESK::applicationDir();
    const QString startFile = appDir + QStringLiteral("/TESK5");
    // For appDir /opt/app/bin the path becomes /opt/app/bin/../lib:/opt/app/bin, as one arg fills
    // both %1.
    const bool started = startClient(startFile, QStringLiteral("%1/../lib:%1").arg(appDir));
    logMessage(QStringLiteral("[DEBUG] Restart current TESK5 after failed update: %1 (ok=%2)").arg(startFile).arg(started ? 1 : 0));

    QString text = message + QLatin1Char(' ')
                   + (started ? tr("TESK5 has been started again with your current version.")
                              : tr("Your current version is unchanged; please start TESK5 again."));
    // With a blank version no marker was written, so the text then says nothing about skipping or
    // trying again.
    if (skipped)
        text += QLatin1Char(' ')
                + tr("Version %1 is skipped at login until a newer version is available; \"Search for Update\" tries it "
                     "again.")
                      .arg(version);
    else if (!version.isEmpty())
        text += QLatin1Char(' ') + tr("The update will be tried again at the next login.");
    setErrorStatus(text);
    setProgress(100);
    enableClose();
}
