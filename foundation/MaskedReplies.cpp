/*
 * Keeps a small mutex-guarded list of reply texts with their masked forms; remember() appends to
 * it and traceText() looks up by trimmed text.
 */
#include "MaskedReplies.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>

namespace {

struct Store
{
    QMutex mutex;
    QList<QPair<QString, QString>> entries;
};

Store &store()
{
    static Store replies;
    return replies;
}

constexpr int maskedRepliesKept = 16;

} // namespace

void MaskedReplies::remember(const QString &reply, const QString &masked)
{
    Store &replies = store();
    QMutexLocker locker(&replies.mutex);
    replies.entries.append({reply.trimmed(), masked.trimmed()});
    // The 17th entry pushes out the first.
    while (replies.entries.size() > maskedRepliesKept)
        replies.entries.removeFirst();
}

QString MaskedReplies::traceText(const QString &reply)
{
    Store &replies = store();
    QMutexLocker locker(&replies.mutex);
    if (replies.entries.isEmpty())
        return reply;
    const QString key = reply.trimmed();
    // Newest first, so a reply remembered twice yields the mask stored last.
    for (auto it = replies.entries.crbegin(); it != replies.entries.crend(); ++it) {
        if (it->first == key)
            return it->second;
    }
    return reply;
}
