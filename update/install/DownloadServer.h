#pragma once

#include <QString>
#include <QUrl>

// The maker's download server, "downloadBaseUrl" of settings-local.ini: manifests and
// packages lie under its path "/downloads/". Only an https address is used (plain http only
// on the loopback interface, for a local mirror).
class DownloadServer
{
public:
    // The stored base address, empty when not set.
    static QString baseUrl();
    // Its host name, empty when not set.
    static QString host();
    // base + "/downloads/" + fileName; an invalid address when the base is unusable, with
    // the reason in *refusal.
    static QUrl fileUrl(const QString &fileName, QString *refusal = nullptr);
    // base + "/downloads", the download page shown to the user.
    static QString downloadPage();
    // Whether a base address may be used, and why not.
    static bool usable(const QString &base, QString *refusal = nullptr);
    // Whether an address may be fetched from at all (a base, or where a redirect leads): https,
    // or http on the loopback interface.
    static bool allowedAddress(const QUrl &url, QString *refusal = nullptr);
};
