#pragma once

#include <QObject>
#include <QString>

class QUrl;

// What a form needs of its browser fields (WebView, in the web module): their names, default
// and address. Reached with qobject_cast<WebField *>, so form code never links the web engine.
class WebField
{
public:
    virtual ~WebField() = default;

    QString name;
    QString colName;
    QString defaultValue;

    // The address shown now.
    virtual QString address() const = 0;
    // Loads a field value: a file the server placed in the temporary directory is loaded
    // from there (the query kept); a map address gets its own page with local access granted
    // for this load only. Every other load starts isolated again.
    virtual void openAddress(const QString &fieldValue) = 0;
    virtual void loadAddress(const QUrl &url) = 0;
};

#define WebField_iid "tesk.WebField"
Q_DECLARE_INTERFACE(WebField, WebField_iid)
