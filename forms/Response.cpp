#include "Response.h"

Response::Response(Fgl::Event event, FglForm *p_currForm, bool cursorPos)
    : m_event(event)
    , m_form(p_currForm)
    , m_cursorPos(cursorPos)
{
}
