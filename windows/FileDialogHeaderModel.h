#pragma once

#include <QIdentityProxyModel>

// The file dialog's file list as its views see it. Qt's file system model answers every ask for
// its first column's header picture with a new spacer image; the header turns it into a new
// icon at each repaint, and Qt 6.4's pixmap cache keeps the name of every pixmap it scaled for
// an icon, also after clear(): each repaint of a file dialog's header left some 300 bytes for
// the rest of the run. Here equal spacers are one pixmap.
class FileDialogHeaderModel : public QIdentityProxyModel
{
    Q_OBJECT

public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};
