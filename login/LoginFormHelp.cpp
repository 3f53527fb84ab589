// The login window's About window with the installation check, and the user guide.
#include "LoginForm.h"
#include "LoginLogging.h"

#include "ButtonStyle.h"
#include "FileHelpers.h"
#include "InstallCheckReport.h"
#include "InstallVerifier.h"
#include "Incidents.h"
#include "MainFrame.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"
#include "Settings.h"
#include "StoreNames.h"
#include "ThemeColors.h"
#include "UserGuidePage.h"
#include "WebBrowser.h"

#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>
#include <QtGlobal>

#include <cstdio>

namespace {

// The build date shown beside the version.
const QString buildDate = QStringLiteral("2026-12-03");

// Looks the text up in the "QWidget" context, so the free functions here and the LoginForm members
// draw on the same translations. A text without a translation comes back unchanged.
QString translated(const char *source)
{
    return QCoreApplication::translate("QWidget", source);
}

// Reads the theme on each call. Dark mode gets a fixed light grey instead of the theme's disabled
// colour; callers bake the result into a style sheet or markup.
QColor greyText()
{
    return ThemeColors::isDarkMode() ? QColor(QStringLiteral("#b0b0b0")) : ThemeColors::textColorDisabled();
}

QFrame *goldSeparator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(2);
    line->setStyleSheet(QStringLiteral("background-color: %1;").arg(ThemeColors::brandingGold().name()));
    return line;
}

// The runtime's versions as the newest program reported them, else as the last one did.
QString reportedVersion(const QString &environmentName, const QString &settingsKey)
{
    // Three sources in falling order: the last handler of the snapshot, the stored setting, then
    // "?". An empty answer counts as none, so a running program that has not reported its version
    // yet still shows the stored one. The list entry itself is tested too, as it may be null.
    QString value;
    const QList<ScreenHandler *> handlers = MainFrame::screenHandlerSnapshot();
    if (!handlers.isEmpty() && handlers.constLast())
        value = handlers.constLast()->envValue(environmentName);
    if (value.isEmpty())
        value = TESK::readSettingsFromIni(QString(), settingsKey);
    return value.isEmpty() ? QStringLiteral("?") : value;
}

// The row comes from the number of labels already in the grid: after three facts it holds 6, so
// the next goes to row 3. That lets callers leave out facts freely, but it holds only while
// everything in this grid is added in pairs through this function.
void addFact(QGridLayout *grid, QWidget *window, const QString &label, const QString &value)
{
    // Two labels a row, rows without gaps.
    const int row = grid->count() / 2;
    auto *name = new QLabel(label, window);
    name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(greyText().name()));
    auto *text = new QLabel(value, window);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(ThemeColors::textColor().name()));
    grid->addWidget(name, row, 0);
    grid->addWidget(text, row, 1);
}

void verifyInstallation(QWidget *about)
{
    // Blocks the GUI thread for the check, as the user asked for it and waits for the answer.
    const InstallVerifier::Result result = InstallVerifier::run();
    // Held in a QPointer because the box is a child of the About window: if that window is
    // destroyed while exec() runs its own event loop, the box goes with it and the pointer becomes
    // null.
    QPointer<QMessageBox> box = new QMessageBox(InstallCheckReport::needsWarning(result) ? QMessageBox::Warning
                                                                                        : QMessageBox::Information,
                                                translated("Verify Installation"),
                                                InstallCheckReport::verifyText(result), QMessageBox::Ok, about);
    box->setObjectName(QStringLiteral("verifyInstallationBox"));
    box->exec();
    if (box)
        box->deleteLater();
}

} // namespace

// Builds a new window on each call and shows it without blocking. Its height is fixed last, since
// the rows for the server and the installation check appear only when there is something to show.
void LoginForm::aboutTESK(QWidget *parent)
{
    auto *about = new QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    about->setObjectName(QStringLiteral("aboutDialog"));
    // Closing destroys the window with all its labels and buttons, so no pointer to it may be kept
    // without a guard.
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setWindowTitle(translated("About TESK5"));
    about->setFixedWidth(450);
    // With a parent, Qt's ownership ends the window's life; without one it would outlive the login
    // window, so it is registered there.
    if (!parent)
        keepWindow(about);

    // Both colours are fixed into the labels' markup here, so these labels keep the theme the
    // window was opened with.
    const QString text = ThemeColors::textColor().name();
    const QString grey = greyText().name();

    auto *outer = new QVBoxLayout(about);
    outer->setContentsMargins(0, 0, 0, 16);
    outer->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 8);
    auto *logo = new QLabel(about);
    // Scaled so that the title beside it fits into the fixed width.
    const QPixmap picture(QStringLiteral(":pics/BRISEL_11_logo-about.png"));
    // A picture that cannot be loaded leaves an empty label, and the titles move to the left.
    // Scaling to a height of 60 keeps the proportions.
    if (!picture.isNull())
        logo->setPixmap(picture.scaledToHeight(60, Qt::SmoothTransformation));
    header->addWidget(logo, 0, Qt::AlignTop);
    header->addSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->addWidget(new QLabel(
        QStringLiteral("<span style='font-size:16px; font-weight:bold; color:%1;'>TESK5 - BRISEL Desktop Client</span>").arg(text),
        about));
    titles->addWidget(new QLabel(
        QStringLiteral("<span style='font-size:12px; color:%1;'>Version %2</span>").arg(text, TESK::clientVersion()), about));
    titles->addWidget(
        new QLabel(QStringLiteral("<span style='font-size:12px; color:%1;'>Build: %2</span>").arg(grey, buildDate), about));
    header->addLayout(titles);
    header->addStretch();
    outer->addLayout(header);

    outer->addSpacing(4);
    outer->addWidget(goldSeparator(about));
    outer->addSpacing(8);

    auto *facts = new QGridLayout;
    facts->setContentsMargins(20, 0, 20, 0);
    facts->setHorizontalSpacing(12);
    facts->setVerticalSpacing(4);
    // The framework the client was compiled against.
    addFact(facts, about, translated("Qt Version:"), QStringLiteral(QT_VERSION_STR));
    addFact(facts, about, translated("A4GL Version:"), reportedVersion(QStringLiteral("A4GL_VERSION"), QStringLiteral("a4gl_version")));
    addFact(facts, about, translated("XML Protocol:"), reportedVersion(QStringLiteral("XML_VERSION"), QStringLiteral("xml_version")));
    const ProtocolHandler::ServerVersionFacts server = ProtocolHandler::serverVersionFacts();
    // Facts the server has not supplied get no row, unlike the versions above, which fall back to
    // "?".
    if (!server.briselVersion.isEmpty())
        addFact(facts, about, translated("BRISEL Version:"), server.briselVersion);
    // One row at most for the package: if both values are present, the generated text wins and the
    // package date is not shown.
    if (!server.generated.isEmpty())
        addFact(facts, about, translated("Package:"), server.generated);
    else if (!server.packageDate.isEmpty())
        addFact(facts, about, translated("Package Date:"), server.packageDate);
    if (!server.dbAenderung.isEmpty())
        addFact(facts, about, translated("DB Change Nr:"), server.dbAenderung);
    outer->addLayout(facts);

    outer->addSpacing(8);
    outer->addWidget(goldSeparator(about));
    outer->addSpacing(8);

    const QString link = ThemeColors::isDarkMode() ? QStringLiteral("#6bbfff") : ThemeColors::linkColor().name();
    auto *footer = new QLabel(
        QStringLiteral("<span style='font-size:10px; color:%1;'>&copy; %2 BRISEL AG. All rights reserved.<br>"
                       "<a style='color:%3;' href='https://www.brisel.de'>www.brisel.de</a></span>")
            .arg(grey, QString::number(QDate::currentDate().year()), link),
        about);
    footer->setObjectName(QStringLiteral("aboutFooter"));
    footer->setAlignment(Qt::AlignCenter);
    footer->setTextFormat(Qt::RichText);
    footer->setOpenExternalLinks(true);
    outer->addWidget(footer);

    // This line repeats the recorded result of the start-up check. The button below runs a check
    // of its own and shows that result in a box, leaving this line as it is.
    QSettings install(TESK::storeOrganisation(TESK::SettingsStore::Install),
                      TESK::storeApplication(TESK::SettingsStore::Install));
    const InstallCheckReport::Status status = InstallCheckReport::lastStartupCheck(install);
    if (status.recorded) {
        const QString colour = status.failed ? ThemeColors::highlightOrange().name() : text;
        // The text is escaped because the label reads it as markup: "a<b" must arrive as "a&lt;b"
        // to be shown literally. Both values go into one arg() call, so a "%1" inside the status
        // text is not replaced in turn.
        auto *line = new QLabel(QStringLiteral("<span style='font-size:10px; color:%1;'>%2</span>")
                                    .arg(colour, status.text.toHtmlEscaped()),
                                about);
        line->setObjectName(QStringLiteral("installStatus"));
        line->setAlignment(Qt::AlignCenter);
        outer->addSpacing(6);
        outer->addWidget(line);
    }

    outer->addSpacing(12);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    buttons->addStretch();
    auto *verify = new QPushButton(translated("&Verify Installation"), about);
    verify->setObjectName(QStringLiteral("verifyButton"));
    ButtonStyle::applyStyle(verify, ButtonStyle::Cancel, QStringLiteral(":pics/svg/info.svg"), 160);
    // The About window is the connection's context object, so the connection ends with it and the
    // captured pointer is not used after its destruction.
    connect(verify, &QPushButton::clicked, about, [about] { verifyInstallation(about); });
    buttons->addWidget(verify);
    auto *ok = new QPushButton(QStringLiteral("&OK"), about);
    ok->setObjectName(QStringLiteral("okButton"));
    ButtonStyle::applyStyle(ok, ButtonStyle::Ok, QStringLiteral(":pics/svg/ja.svg"), 100);
    // The action carries the keys only and the button the mouse click, hence two connections to
    // close(). Key_Enter is the key of the number pad, Key_Return the main one. Escape has to be
    // listed because a plain QWidget, unlike a QDialog, does not close on it.
    auto *okAction = new QAction(translated("&OK"), about);
    okAction->setShortcuts({QKeySequence(Qt::Key_F12), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return),
                            QKeySequence(Qt::Key_Escape)});
    ok->addAction(okAction);
    connect(okAction, &QAction::triggered, about, &QWidget::close);
    connect(ok, &QPushButton::clicked, about, &QWidget::close);
    buttons->addWidget(ok);
    buttons->addStretch();
    outer->addLayout(buttons);

    // The selector must match the object name set above. It limits the background to the window
    // itself; a rule without it would pass to the child widgets as well.
    about->setStyleSheet(QStringLiteral("#aboutDialog { background-color: %1; }").arg(ThemeColors::backgroundColor().name()));
    about->adjustSize();
    // Has to follow the last row and the style sheet, as both enter into the size hint: a window
    // without server facts comes out shorter.
    about->setFixedHeight(about->sizeHint().height());
    about->show();
}

// Renders the guide for the current theme, writes it to a file and shows that file in a browser
// window. The file is written anew on each call, so it follows a change of theme.
void LoginForm::showDocumentation()
{
    QFile source(QString::fromLatin1(UserGuidePage::resource));
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QString page = UserGuidePage::page(QString::fromUtf8(source.readAll()), ThemeColors::isDarkMode());

    // The client's own folder, not the shared temporary directory where another user could
    // read or swap the page; written whole or not at all.
    const QString dir = TESK::privateDirectory(QStringLiteral("guide"));
    // With an empty folder name this would point to the root directory; the test of dir below
    // comes first and keeps such a path from being opened.
    const QString path = dir + QLatin1Char('/') + QString::fromLatin1(UserGuidePage::fileName);
    QSaveFile file(path);
    const QByteArray bytes = page.toUtf8();
    // The order matters, as the first failure skips the rest. Without a successful commit()
    // QSaveFile discards its temporary file and an earlier guide stays untouched. The commit must
    // also be done before the browser loads the path.
    if (dir.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // An empty folder name needs its own text, because the file was not opened then and has no
        // error to report.
        qCWarning(lcLogin, "LoginForm::showDocumentation: cannot write %s: %s", qPrintable(path),
                  qPrintable(dir.isEmpty() ? QStringLiteral("no private folder") : file.errorString()));
        fflush(stderr);
        return;
    }

    WebBrowser *browser = WebBrowser::create();
    if (!browser)
        return;
    // The browser window is created without a parent here, so the login window takes charge of its
    // end.
    keepWindow(browser);
    browser->createBrowser();
    browser->closeOnEscape();
    // fromLocalFile gives the path its file scheme; parsed as a plain URL, the drive letter of
    // "C:/guide" would be taken for the scheme.
    browser->loadUrl(QUrl::fromLocalFile(path));
    browser->show();
}
