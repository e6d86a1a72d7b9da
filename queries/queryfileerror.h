#pragma once

#include <QString>

#include <stdexcept>

// A query file or a check list that cannot be read: missing, or not well-formed (the message
// names the file and the line).
class QueryFileError : public std::runtime_error
{
public:
    explicit QueryFileError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

    // "file, ligne n : what" for a parse error at a byte offset of the file's contents.
    static QueryFileError atOffset(const QString &file, const QByteArray &contents, qint64 offset,
                                   const QString &what)
    {
        const int line = int(contents.left(offset).count('\n')) + 1;
        return QueryFileError(QStringLiteral("%1, ligne %2 : %3").arg(file).arg(line).arg(what));
    }

private:
    QString m_message;
};
