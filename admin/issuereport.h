#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

// An issue for the maker's issue tracker, created through its REST interface (a JSON issue
// posted to its issues end point with the user's API token).
class IssueReport
{
public:
    struct Fields
    {
        QString subject;
        QString description;
        int severity = 50;
        int priority = 30;
        QString attachment; // a file path, may be empty
        bool isPrivate = false;
    };

    struct Choice
    {
        const char *caption;
        int id;
    };
    static const QList<Choice> &severities();
    static const QList<Choice> &priorities();

    // The issue's JSON text: summary, description, category, project, severity, priority,
    // view_state and, for an attachment that names an existing file, files (the file's name
    // and its content in Base64 lines of 76 characters).
    static QByteArray body(const Fields &fields, const QString &project);
    static QString base64Lines(const QByteArray &data);

    struct Result
    {
        bool created = false;
        QString error;
    };

    IssueReport(const QString &url, const QString &token,
                const QList<QSslCertificate> &authorities);
    void setTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }

    // Posts the issue; the token goes in the Authorization header as it stands.
    Result send(const Fields &fields, const QString &project) const;

private:
    QString m_url;
    QString m_token;
    QList<QSslCertificate> m_authorities;
    int m_timeoutMs = 30000;
};
