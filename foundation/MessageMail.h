#pragma once

#include <QString>

namespace TESK {

// Posts subject and message to the maker's message form; fire and forget.
// GUI thread only.
void emailSenden(QString subject, QString message);

// The message-form address, deployment configuration like the incident intake: the
// environment variable TESK_MESSAGE_FORM_URL wins over "intake.ini" beside the program
// (group MessageForm, key url). Empty, the default, means no mail is sent.
QString messageFormUrl();

} // namespace TESK
