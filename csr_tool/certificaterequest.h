#pragma once

#include "csr_tool/querlinconfig.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The state and rules of Querlin's window: the fields the user fills in, the proposed file
// name, and the generation of the private key and signing request with the openssl command
// line. The pass phrase reaches openssl through the environment of its process only.
class CertificateRequest : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Cancelled, Failed, Done };

    // Messages and questions go through Notifier::current().
    explicit CertificateRequest(const QuerlinConfig &config, QObject *parent = nullptr);

    QString dest() const { return m_dest; }
    void setDest(const QString &value) { m_dest = value; }
    QString societe() const { return m_societe; }
    void setSociete(const QString &value) { m_societe = value; }
    QString fullName() const { return m_fullName; }
    void setFullName(const QString &value) { m_fullName = value; }
    QString email() const { return m_email; }
    void setEmail(const QString &value) { m_email = value; }
    QString motDePasse() const { return m_motDePasse; }
    void setMotDePasse(const QString &value) { m_motDePasse = value; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &value) { m_fileName = value; }

    // The program started for each run; by default the copy beside the tool when there is
    // one, else the one on the search path.
    QString opensslProgram() const { return m_openssl; }
    void setOpensslProgram(const QString &program) { m_openssl = program; }
    // The folder the runs start in, where openssl keeps its random-seed file.
    QString workingFolder() const { return m_workingFolder; }
    void setWorkingFolder(const QString &folder) { m_workingFolder = folder; }
    // Called with the destination folder once the request is made.
    void setOpenFolder(std::function<void(const QString &)> openFolder);

    bool isGenerating() const { return m_generating; }

    // Window created: the destination is the user's desktop (home when there is none) and
    // every other field is empty.
    void formCreate();
    // Leaving the full name: accents folded, and the file name proposed from it.
    void fullNameExit();
    // The generation behind "Générer / Generate". Done means the window is to close.
    Outcome generate();

    // The destination folder with its trailing separator, and the files made there.
    QString destFolder() const;
    QString configFile() const;
    QString pemFile() const;
    QString csrFile() const;
    QString keyFile() const;
    QString logFile(int run) const;

    // The request configuration, lines ended by CR LF.
    QByteArray requestConfiguration() const;

    static QString defaultDestination();
    static QString defaultOpensslProgram(const QString &appDir);
    static QString defaultWorkingFolder();
    // The name of the environment variable that carries the pass phrase to openssl.
    static QString passPhraseVariable();

signals:
    void generatingChanged(bool generating);

private:
    // Runs openssl once; returns the message to show, empty when the run made `output`.
    QString runOpenssl(const QStringList &arguments, const QString &log, const QString &output,
                       const QString &passPhrase) const;
    bool writeConfiguration();
    void setGenerating(bool generating);

    QuerlinConfig m_config;
    QString m_dest;
    QString m_societe;
    QString m_fullName;
    QString m_email;
    QString m_motDePasse;
    QString m_fileName;
    QString m_openssl;
    QString m_workingFolder;
    std::function<void(const QString &)> m_openFolder;
    bool m_generating = false;
};
