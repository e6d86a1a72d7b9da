#include "platform/grid/rowsmimedata.h"

namespace grid {

RowsMimeData::RowsMimeData(RowsPayload payload)
    : m_payload(std::move(payload))
{
    // The format is announced so that targets can tell the drag apart; its data stays in
    // the process.
    setData(RowsPayload::MimeType, QByteArray::number(m_payload.rowCount()));
}

} // namespace grid
