#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

// The libraries whose file names `names` matches (its first group) that process `pid` maps now
// ("self" for this one), each once.
inline QStringList librariesMapped(const QRegularExpression &names, const QString &pid = QStringLiteral("self"))
{
    QStringList found;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(maps unreadable)")};
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QRegularExpressionMatch match = names.match(QString::fromLocal8Bit(line.trimmed()));
        if (match.hasMatch() && !found.contains(match.captured(1)))
            found << match.captured(1);
    }
    return found;
}

// The web engine's, Qt Quick's and QML's libraries, the GL drivers, Qt's OpenGL, Charts and Pdf
// libraries, Qt Multimedia and the sound server's client library, and the client's modules that
// hold them, that process `pid` maps now ("self" for this one). The GL dispatch stubs every Qt
// GUI program maps do not count.
inline QStringList webLibrariesMapped(const QString &pid = QStringLiteral("self"))
{
    static const QRegularExpression heavy(
        QStringLiteral("/(libQt6WebEngine[^/]*|libQt6Quick[^/]*|libQt6Qml[^/]*|libLLVM[^/]*|lib[^/]*_mesa[^/]*"
                       "|[^/]*_dri\\.so[^/]*|libgallium[^/]*|libQt6OpenGL[^/]*|libQt6Charts[^/]*"
                       "|libQt6Multimedia[^/]*|libpulse[^/]*|libtesk_webviews\\.so|libtesk_sounds\\.so"
                       "|libQt6Pdf[^/]*|libtesk_charts\\.so|libtesk_pdfviews\\.so)$"));
    return librariesMapped(heavy, pid);
}
