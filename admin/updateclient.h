#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <functional>

class Notifier;

// The client of the update location: an HTTPS folder holding the version file "latest"
// (its first line: the version, a TAB, the installer's file name and, optionally, a TAB and
// the installer's SHA-256 in hexadecimal) and the installers. The installer is downloaded
// into the temporary folder under a temporary name, renamed once complete and checked, and
// handed to the desktop to open; the program never runs it itself.
class UpdateClient
{
public:
    // Opens a downloaded installer through the desktop; false when refused.
    using Opener = std::function<bool(const QString &path)>;

    struct Latest
    {
        QString version;
        QString installer; // a bare file name, empty when the line gives none
        QString sha256;    // lower-case hexadecimal, empty when not given
    };

    UpdateClient(const QString &baseUrl, const QList<QSslCertificate> &authorities,
                 Notifier &notifier);

    void setTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }
    void setDownloadFolder(const QString &folder) { m_downloadFolder = folder; }
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    // The window's memo.
    void setLogReceiver(std::function<void(const QString &)> receiver)
    {
        m_log = std::move(receiver);
    }

    QString baseUrl() const { return m_baseUrl; }

    // The first line of "latest", or an empty text after showing why it could not be read.
    QString GetLatestVersion();

    static Latest parseLatest(const QString &line);
    // The last component of a name the server gave, empty for nothing usable.
    static QString bareFileName(const QString &name);
    // The installer's address: the base followed by the name as one percent-encoded segment.
    static QString downloadUrl(const QString &baseUrl, const QString &fileName);

    // "Mettre à jour": reads "latest" again and, when it offers a newer version than
    // `currentVersion`, downloads and opens its installer. True when the installer was handed
    // to the desktop.
    bool upgrade(const QString &currentVersion);
    // True when the last upgrade() downloaded its installer completely (whether or not the
    // desktop then opened it).
    bool installerDownloaded() const { return m_downloaded; }

private:
    void log(const QString &text);

    QString m_baseUrl;
    QList<QSslCertificate> m_authorities;
    Notifier &m_notifier;
    int m_timeoutMs = 30000;
    QString m_downloadFolder;
    Opener m_opener;
    std::function<void(const QString &)> m_log;
    bool m_downloaded = false;
};
