/*
 * Decides between a dark and a light look by asking several sources in turn. Each helper answers
 * Dark, Light or Unknown, and Unknown passes the question to the next source. The window colour of
 * the palette settles it when none has an answer, so a QApplication must exist by then.
 */
#include "LookDetection.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

namespace {

enum class Finding { Dark, Light, Unknown };

Finding fromKdeGlobals()
{
    QFile file(QDir::homePath() + QStringLiteral("/.config/kdeglobals"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return Finding::Unknown;
    static const QRegularExpression scheme(QStringLiteral("ColorScheme\\s*=\\s*(\\S+)"));
    const QRegularExpressionMatch match = scheme.match(QString::fromUtf8(file.readAll()));
    if (!match.hasMatch())
        return Finding::Unknown;
    const QString name = match.captured(1).toLower();
    std::fprintf(stderr, "[PATCHER] KDE ColorScheme: %s\n", name.toLocal8Bit().constData());
    // Tested before "breeze": the name "BreezeDark" contains both words and must come out dark.
    if (name.contains(QLatin1String("dark")))
        return Finding::Dark;
    if (name.contains(QLatin1String("light")) || name.contains(QLatin1String("breeze")))
        return Finding::Light;
    return Finding::Unknown;
}

Finding fromGsettings()
{
    QProcess gsettings;
    gsettings.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                                                  QStringLiteral("color-scheme")});
    // Also false when the program could not be started; it is then not running and needs no kill.
    if (!gsettings.waitForFinished(500)) {
        // Not left running behind the window.
        if (gsettings.state() != QProcess::NotRunning) {
            gsettings.kill();
            gsettings.waitForFinished(1000);
        }
        return Finding::Unknown;
    }
    const QString answer = QString::fromLocal8Bit(gsettings.readAllStandardOutput()).trimmed();
    std::fprintf(stderr, "[PATCHER] gsettings color-scheme: %s\n", answer.toLocal8Bit().constData());
    // The answer 'prefer-dark' gives Dark, and 'default' gives Light below.
    if (answer.contains(QLatin1String("dark")))
        return Finding::Dark;
    if (answer.contains(QLatin1String("light")) || answer.contains(QLatin1String("default")))
        return Finding::Light;
    return Finding::Unknown;
}

} // namespace

bool detectDarkLook()
{
    bool dark = false;
    Finding finding = Finding::Unknown;
    // GTK_THEME can only vote for dark, as "Adwaita:dark" does; any other value leaves the finding
    // open for the sources below.
    if (qEnvironmentVariable("GTK_THEME").toLower().contains(QLatin1String("dark")))
        finding = Finding::Dark;
    if (finding == Finding::Unknown)
        finding = fromKdeGlobals();
    if (finding == Finding::Unknown)
        finding = fromGsettings();
    if (finding == Finding::Unknown) {
        const int lightness = QApplication::palette().color(QPalette::Window).lightness();
        std::fprintf(stderr, "[PATCHER] Palette window lightness: %d\n", lightness);
        // Lightness runs from 0 to 255, so 128 is the middle: #1a1a2e has (26 + 46) / 2 = 36 and
        // is dark, #f5f5f5 has 245 and is light.
        dark = lightness < 128;
    } else {
        dark = finding == Finding::Dark;
    }
    std::fprintf(stderr, "[PATCHER] Dark mode detected: %s\n", dark ? "yes" : "no");
    std::fflush(stderr);
    return dark;
}
