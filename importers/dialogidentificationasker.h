#pragma once

#include "importers/identificationasker.h"

class QWidget;

namespace db {
class Connection;
}

// The program's IdentificationAsker: the identification dialogs, shown modally over the
// matching window.
class DialogIdentificationAsker : public IdentificationAsker
{
public:
    DialogIdentificationAsker(db::Connection &connection, QWidget *parent);

    Reply askSupport(const SupportQuestion &question) override;
    Reply askTitle(const TitleQuestion &question) override;

private:
    db::Connection &m_connection;
    QWidget *m_parent;
};
