#pragma once

#include <QString>

class QNetworkReply;
class QNetworkRequest;
class QUrl;

// Web requests to the download server. A redirect is followed only to an address the
// server's own base rule allows (https, or plain http on the loopback interface), so a mirror
// cannot send a manifest or a package through plain http; and a body can be bounded, the
// reply aborted as soon as it announces or brings more.
class DownloadGuard
{
public:
    // Every redirect of the request waits for the check of watch().
    static void prepare(QNetworkRequest &request);
    // Checks each redirect of the reply and, with maxBytes of 0 or more, its size; a refused
    // reply is aborted and finishes with an error.
    static void watch(QNetworkReply *reply, qint64 maxBytes = -1);
    // Why watch() stopped the reply; empty when it did not.
    static QString refusal(const QNetworkReply *reply);
};
