#pragma once

#include "ScriptedPane.h"

#include <QString>

class FglForm;

// The screen array s_olap_result shown as a cross table, heatmap or 3D view of one slice of
// a cube. Clicks on members and the up and reset buttons reach the 4GL program as the drill
// fields od_dim, od_ebene, od_member and the ON ACTION events olap_drill, olap_drillup and
// olap_reset.
class OlapWidget : public ScriptedPane
{
    Q_OBJECT

public:
    OlapWidget(TableView *view, QWidget *parent = nullptr);

    // The setOlap call for the slice as it is now; empty without result columns or rows.
    QString buildOlapCall();
    void resolveSlice();

    // The axes and drill directions of the last rebuild.
    QString rowDim() const { return m_rowDim; }
    QString rowLevel() const { return m_rowLevel; }
    QString colDim() const { return m_colDim; }
    QString colLevel() const { return m_colLevel; }
    bool drillRow() const { return m_drillRow; }
    bool drillCol() const { return m_drillCol; }
    bool upRow() const { return m_upRow; }
    bool upCol() const { return m_upCol; }

public slots:
    void rebuildFromModel() override;

private slots:
    void onTitleChanged(const QString &title);

private:
    void resolveColumns();
    FglForm *form() const;
    QString fieldText(const QString &name) const;
    void setField(const QString &name, const QString &value);

    int m_dim1Column = -1;
    int m_dim2Column = -1;
    int m_wert1Column = -1;

    QString m_rowDim;
    QString m_rowLevel;
    QString m_colDim;
    QString m_colLevel;
    bool m_drillRow = false;
    bool m_drillCol = false;
    bool m_upRow = false;
    bool m_upCol = false;
    QString m_grandTotal;
};
