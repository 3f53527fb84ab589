#include "XML2Menu.h"

XML2Menu::XML2Menu(QString position, QString formName)
    : QWidget(nullptr)
{
    Q_UNUSED(position);
    Q_UNUSED(formName);
}

void XML2Menu::setForm(FglForm *form)
{
    Q_UNUSED(form);
}

void XML2Menu::readXML(QDomDocument document)
{
    Q_UNUSED(document);
}

void XML2Menu::applyExpandedFromSettings()
{
}
