/*
 * Passes header data through, but answers a decoration that arrives as an image with a pixmap kept
 * between calls.
 */
#include "FileDialogHeaderModel.h"

#include <QImage>
#include <QPixmap>

QVariant FileDialogHeaderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QVariant answer = QIdentityProxyModel::headerData(section, orientation, role);
    if (role != Qt::DecorationRole || answer.typeId() != QMetaType::QImage)
        return answer;
    // Shared by every dialog: the spacer is the same in each.
    static QImage image;
    static QPixmap pixmap;
    const QImage asked = answer.value<QImage>();
    // Images compare by content, so a new but equal one keeps the pixmap.
    if (pixmap.isNull() || asked != image) {
        image = asked;
        pixmap = QPixmap::fromImage(asked);
    }
    return pixmap;
}
