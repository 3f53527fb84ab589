#include "HostingWindow.h"

#include "BrandingHeader.h"
#include "FglForm.h"
#include "ModuleContainer.h"
#include "ScreenHandler.h"

#include <QLabel>
#include <QSet>

void HostingWindow::showLogo(const QString &path)
{
    if (m_logoShown && path == m_logoPath)
        return;
    if (!path.isEmpty()) {
        // Only the file name counts, read from the client's own directory as the containers do:
        // a path from the server reaches nothing else.
        const QString local = ModuleContainer::customerLogoLocalPath(path);
        if (!local.isEmpty() && m_header->showLogo(QPixmap(local))) {
            m_logoPath = path;
            m_logoShown = true;
            return;
        }
    }
    if (m_logoShown && m_logoPath.isEmpty())
        return;
    m_header->showDefaultLogo();
    m_logoPath.clear();
    m_logoShown = true;
}

void HostingWindow::updateBranding()
{
    QSet<QString> companies;
    QSet<QString> logos;
    for (FglForm *form : std::as_const(m_forms)) {
        QString logo = form->customerLogoPath();
        QString company;
        QSet<ScreenHandler *> seen;
        for (ScreenHandler *walk = form->screenHandler(); walk && !seen.contains(walk); walk = parentHandlerOf(walk)) {
            seen.insert(walk);
            company = walk->contextCompanyId();
            if (logo.isEmpty()) {
                for (const QPointer<FglForm> &other : walk->forms()) {
                    if (other && !other->customerLogoPath().isEmpty()) {
                        logo = other->customerLogoPath();
                        break;
                    }
                }
            }
            if (!company.isEmpty() || !logo.isEmpty())
                break;
        }
        if (!company.isEmpty())
            companies.insert(company);
        if (!logo.isEmpty())
            logos.insert(logo);
    }
    // A customer's logo only while all forms with a company share one, and one logo is found.
    if (companies.size() > 1 || logos.size() != 1)
        showLogo(QString());
    else
        showLogo(*logos.constBegin());
}
