#pragma once

#include <QString>

// The installation's own configuration: "mirvo.conf" in the program folder, an INI file that
// ships beside the program. It holds the values an installation may change and that must not
// be compiled in: the default login password and the passphrase of the stored-text cipher.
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

private:
    QString m_filePath;
    QString m_defaultPassword;
    QString m_encipherPassphrase;
};
