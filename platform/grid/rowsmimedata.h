#pragma once

#include "platform/grid/rowspayload.h"

#include <QMimeData>

namespace grid {

// The mime data of a drag of rows: the payload itself within the program.
class RowsMimeData : public QMimeData
{
    Q_OBJECT

public:
    explicit RowsMimeData(RowsPayload payload);
    const RowsPayload &payload() const { return m_payload; }

private:
    RowsPayload m_payload;
};

} // namespace grid
