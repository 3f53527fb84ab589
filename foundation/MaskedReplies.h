#pragma once

#include <QString>

// Replies built with password values, by their text, and the same with those values masked;
// the newest few, since the protocol engine records a reply right after it was built. The
// reply builders (forms/Response) remember them; the engine's traces ask for the masked form.
namespace MaskedReplies {

void remember(const QString &reply, const QString &masked);
// The reply with its password values masked when a builder remembered it, else unchanged.
QString traceText(const QString &reply);

} // namespace MaskedReplies
