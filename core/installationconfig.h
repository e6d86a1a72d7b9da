#pragma once

#include <QString>

// The installation's own configuration: "mirvo.conf" in the program folder, an INI file that
// ships beside the program. It holds the values an installation may change and that must not
// be compiled in: the default login password, the passphrase of the stored-text cipher and
// the online platform's, the update location's and the issue tracker's addresses, the
// collecting society's declaration namespace and schema, and the folder of the database
// server's client programs.
// A missing file or value reads as empty.
class InstallationConfig
{
public:
    static QString fileName();

    // Reads the file in `programFolder` once.
    explicit InstallationConfig(const QString &programFolder);

    QString filePath() const { return m_filePath; }
    QString defaultPassword() const { return m_defaultPassword; }
    QString encipherPassphrase() const { return m_encipherPassphrase; }
    // The online platform's base addresses (scheme and host) and, when the installation names
    // one, the file of the authority its certificate is checked against.
    QString platformV0Url() const { return m_platformV0Url; }
    QString platformV1Url() const { return m_platformV1Url; }
    QString platformCaFile() const { return m_platformCaFile; }
    // The update location: an HTTPS folder ending with "/" that holds "latest" and installers.
    QString updateBaseUrl() const { return m_updateBaseUrl; }
    // The namespace URI of the society's title declaration and the location of its schema.
    QString scppNamespaceUri() const { return m_scppNamespaceUri; }
    QString scppSchemaLocation() const { return m_scppSchemaLocation; }
    // The file of the authority the update location's certificate is checked against; empty
    // trusts the system's roots.
    QString updateCaFile() const { return m_updateCaFile; }
    // The issue tracker's base address (the issues end point lies under it), the authority of
    // its certificate (empty: the system's roots), and the documentation article that tells
    // how to get its API token.
    QString trackerBaseUrl() const { return m_trackerBaseUrl; }
    QString trackerCaFile() const { return m_trackerCaFile; }
    QString trackerTokenArticleUrl() const { return m_trackerTokenArticleUrl; }
    // The folder of the database server's dump and restore programs.
    QString pgToolsFolder() const { return m_pgToolsFolder; }
    // The sample workbook of the developer test.
    QString sampleWorkbook() const { return m_sampleWorkbook; }
    // The file of the authority the mail servers' certificates are checked against; empty
    // trusts the system's roots.
    QString mailCaFile() const { return m_mailCaFile; }

private:
    QString m_filePath;
    QString m_defaultPassword;
    QString m_encipherPassphrase;
    QString m_platformV0Url;
    QString m_platformV1Url;
    QString m_platformCaFile;
    QString m_updateBaseUrl;
    QString m_scppNamespaceUri;
    QString m_scppSchemaLocation;
    QString m_updateCaFile;
    QString m_trackerBaseUrl;
    QString m_trackerCaFile;
    QString m_trackerTokenArticleUrl;
    QString m_pgToolsFolder;
    QString m_sampleWorkbook;
    QString m_mailCaFile;
};
