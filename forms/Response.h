#pragma once

#include "FglTypes.h"

#include <QDomDocument>

class FglForm;

// The TRIGGERED reply document of one event.
class Response : public QDomDocument
{
public:
    Response(Fgl::Event event, FglForm *p_currForm, bool cursorPos);

private:
    Fgl::Event m_event;
    FglForm *m_form;
    bool m_cursorPos;
};
