#pragma once

#include "importers/identificationasker.h"

#include <QString>

namespace db {
class Connection;
}
class Notifier;

// What the support identification does once a support is chosen, without its widgets: the
// code list of the release described, the codes recorded for the chosen support, and the
// support's empty columns completed from the description ("Ok + Documenter").
class SupportIdentification
{
public:
    SupportIdentification(db::Connection &connection, Notifier &notifier);

    // "UPC:<ean>" when there is an EAN, then "<type>:<code>" when both are given, joined by ",".
    static QString codeList(const IdentificationAsker::SupportQuestion &q);

    // Records the codes for the support (an empty list records one "T+A" code) and, with
    // `document`, fills the support's empty name, performer, reference (only from a code of
    // type exactly "REF") and UPC. Returns the support's number. Database errors reach the
    // caller; codes recorded before one stay recorded.
    int BOkClick(const IdentificationAsker::SupportQuestion &q, int idsupport, bool document);

private:
    db::Connection &m_connection;
    Notifier &m_notifier;
};
