#pragma once

#include "FglTypes.h"

#include <QDomDocument>

class FglForm;

// The TRIGGERED reply document of one event.
class Response : public QDomDocument
{
public:
    Response(Fgl::Event event, FglForm *p_currForm, bool cursorPos);

    // The whole reply for the first queued event of a form (one element, or one line per part
    // of a batched id); empty until the builder writes replies.
    static QString replyText(const Fgl::Event &event, FglForm *form, int envelopeId);
    // False, with the fatal dialog's title and text, for an id a reply cannot carry.
    static bool checkId(const QString &id, const QString &formName, QString *title, QString *text);

private:
    Fgl::Event m_event;
    FglForm *m_form;
    bool m_cursorPos;
};
