/*
 * Turns the JSON answer of the realms request into a flat table model with three columns.
 * RefreshRealmsList fetches the text from the platform client, parseRealms makes sorted rows of
 * it, and the model methods read those rows from m_realms. The rows are replaced between
 * beginResetModel and endResetModel, so attached views drop their indexes before the data changes.
 */
#include "core/tdmtesmaro.h"

#include "core/zandorel.h"
#include "shared/rudid32.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <stdexcept>

TDMTesmaro::TDMTesmaro(QObject *parent)
    : QAbstractTableModel(parent)
{
    // The realms are there from the start when the user's credentials are stored.
    RefreshRealmsList();
}

QList<TDMTesmaro::Realm> TDMTesmaro::parseRealms(const QString &answer)
{
    QList<Realm> realms;
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8());
    if (!document.isObject())
        return realms;
    const QJsonValue data = document.object().value(QStringLiteral("data"));
    // A missing "data" key gives an undefined value and throws too, whereas text that is no JSON
    // object has already returned an empty list.
    if (!data.isArray())
        throw std::runtime_error("realms: \"data\" is not a list");
    for (const QJsonValue &element : data.toArray()) {
        const QJsonObject realm = element.toObject();
        // isNull is true for a JSON null alone, so issolo is false just for an explicit null.
        realms.append({StrToIntZero(Zandorel::unquotedText(realm.value(QStringLiteral("idrealm")))),
                       Zandorel::unquotedText(realm.value(QStringLiteral("name"))).left(100),
                       !realm.value(QStringLiteral("pricetag")).isNull()});
    }
    // A stable sort keeps realms of equal name in the order of the answer.
    std::stable_sort(realms.begin(), realms.end(),
                     [](const Realm &a, const Realm &b) { return a.Name < b.Name; });
    return realms;
}

void TDMTesmaro::RefreshRealmsList()
{
    Zandorel &client = Zandorel::instance();
    // Leaving before the reset keeps the rows and the flag of an earlier load.
    if (!client.BearerProvider || !client.BearerProvider(false))
        return;
    beginResetModel();
    m_realms.clear();
    try {
        const QString answer = client.ZD_GetRealms();
        // Set before parsing, as a throw from parseRealms also reaches the handler, which clears
        // it again; m_realms is then still empty.
        m_realmsAvailable = true;
        m_realms = parseRealms(answer);
    } catch (const std::exception &) {
        m_realmsAvailable = false;
    }
    endResetModel();
}

int TDMTesmaro::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children here.
    return parent.isValid() ? 0 : int(m_realms.size());
}

int TDMTesmaro::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TDMTesmaro::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_realms.size()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const Realm &realm = m_realms.at(index.row());
    switch (index.column()) {
    case ColIdRealm:
        return realm.idRealm;
    case ColName:
        return realm.Name;
    case ColIsSolo:
        return realm.issolo;
    default:
        return QVariant();
    }
}

QVariant TDMTesmaro::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const char *names[] = {"idRealm", "Name", "issolo"};
    // The names stand in the order of Column and must number ColumnCount.
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}
