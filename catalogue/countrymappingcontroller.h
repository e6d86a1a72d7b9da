#pragma once

class Notifier;

namespace db {
class Connection;
class Result;
} // namespace db

// The state and rules of the country-mapping window, without widgets: the saved mappings of
// `corresppays` newest first, and the deletion of one after the user's confirmation.
class CountryMappingController
{
public:
    CountryMappingController(db::Connection &connection, Notifier &notifier);

    // id_corresppays, cor_pays (the text of the sales files), pays (the country's name).
    db::Result mappings() const;
    // Asks "Supprimer cette correspondance ?"; any answer but Yes keeps the row silently.
    // True when the row was deleted.
    bool deleteMapping(int idCorrespPays);

private:
    db::Connection &m_connection;
    Notifier &m_notifier;
};
