/*
 * Defines the core's user-visible texts, each as a key paired with its French wording. The code
 * that shows a text turns it into a QString and fills %1, %2 and so on with QString::arg, so the
 * number of arguments and their meaning are a contract between the wording here and each place of
 * use. Because the placeholders are numbered, a translation may put them in another order, but it
 * may not drop or add one. Including the header matters: its extern declarations give these const
 * objects external linkage, which const objects at namespace scope do not have by default.
 */
#include "core/coretexts.h"

namespace CoreTexts {

const ui::ResourceString ReadingParameters("@DataModule.msg_ReadingParameters",
                                           "Lecture des paramètres");
const ui::ResourceString ConnectingToServer("@DataModule.msg_ConnectingToServer",
                                            "Connexion au serveur");
const ui::ResourceString ConnectedToServer("@DataModule.msg_ConnectedToServer",
                                           "Connexion établie");
// Takes one argument, placed after the colon.
const ui::ResourceString ConnectionFailed("@DataModule.err_ConnectionFailed",
                                          "La connexion au serveur PostgreSQL a échoué : %1");
// %1 is the server and %2 a detail set off by blank lines. The text ends in a question, so it
// belongs in a prompt with an answer, unlike LoginRefused below.
const ui::ResourceString
    ServerUnreachable("@DataModule.err_ServerUnreachable",
                      "Le serveur PostgreSQL %1 ne répond pas.\n\n%2\n\nRéessayer la connexion ?");
// %1 is the login and %2 the detail; there is no offer to retry.
const ui::ResourceString LoginRefused("@DataModule.err_LoginRefused",
                                      "Le serveur a refusé la connexion de %1.\n\n%2");
// Shown by the database preparation once the user has accepted the blank database, before the
// restore begins.
const ui::ResourceString CreatingBlankDatabase("@DataModule.msg_CreatingBlankDatabase",
                                               "Création de la base vierge");
const ui::ResourceString ImportingBlankDatabase("@DataModule.msg_ImportingBlankDatabase",
                                                "Import de la base vierge");
const ui::ResourceString DefiningFunctionsCommon("@DataModule.Msg_DefiningFunctionsCommon",
                                                 "Définition des fonctions communes");
// The 1/2 and 2/2 lines are not shown one after the other: the first comes before both schema
// upgrades and the second after them.
const ui::ResourceString DefiningFunctions1("@DataModule.Msg_DefiningFunctions1",
                                            "Définition des fonctions SQL 1/2");
const ui::ResourceString DefiningFunctions2("@DataModule.Msg_DefiningFunctions2",
                                            "Définition des fonctions SQL 2/2");
const ui::ResourceString LoadingDBUpgradeCode("@DataModule.msg_LoadingDBUpgradeCode",
                                              "Chargement du code de mise à jour");
const ui::ResourceString
    LoadingDBUpgradeCodeForDirectory("@DataModule.msg_LoadingDBUpgradeCodeForDirectory",
                                     "Chargement du code de mise à jour de l'annuaire");
// Shown after the directory upgrade script has been loaded and just before upgradedb_annuaire() is
// called; upgradedb() has already run by then.
const ui::ResourceString UpgradingDB("@DataModule.Msg_UpgradingDB",
                                     "Mise à jour de la base de données");
const ui::ResourceString AuditTrail("@DataModule.Msg_AuditTrail", "Ajout des traces de suivi");
// This line goes with the statements file chosen by the configuration, the next one with the fixed
// second file that is loaded after it.
const ui::ResourceString InstallingStatementsCode("@DataModule.msg_InstallingStatementsCode",
                                                  "Mise en place du code des décomptes");
const ui::ResourceString InstallingStatementsCodeNew("@DataModule.msg_InstallingStatementsCodeNew",
                                                     "Mise en place du code des décomptes nouveau");
// %1 is the configured file name after trimming. Refusing it does not stop the second statements
// file from being loaded.
const ui::ResourceString StatementsFileRefused("@DataModule.Err_StatementsFileRefused",
                                               "Fichier des décomptes refusé : %1");
const ui::ResourceString OpeningGlobalTables("@DataModule.Msg_OpeningGlobalTables",
                                             "Ouverture des tables globales");
const ui::ResourceString LoadingTranslations("@DataModule.Msg_LoadingTranslations",
                                             "Lecture des traductions");
const ui::ResourceString LoadingImportFilters("@DataModule.Msg_LoadingImportFilters",
                                              "Lecture des filtres d'import");
// %1 is the full path that was looked up, not just the script's name.
const ui::ResourceString FileNotFound("@DataModule.Err_FileNotFound", "Fichier non trouvé : %1");
// %1 is the path and %2 the error on its own line. Both are passed in one arg call, so a "%1"
// inside the path or the error is not taken for a placeholder.
const ui::ResourceString ErrorReadingFile("@DataModule.Err_ErrorReadingFile",
                                          "Erreur à la lecture de %1\n%2");
// Wraps the reason why the preparation transaction was abandoned. For a failed script %1 is itself
// a filled ErrorReadingFile text, so the message then spans two lines.
const ui::ResourceString Exception("@DataModule.Err_Exception", "Exception : %1");
// Used when opening the configuration or the shared tables fails; this does not mark the start as
// failed.
const ui::ResourceString ConfigurationError("@DataModule.Err_Configuration", "Configuration: %1");
const ui::ResourceString SqlError("@DataModule.Err_SqlError", "Erreur SQL\n%1\n%2");
const ui::ResourceString Reconnected("@DataModule.Msg_Reconnected", "Reconnect !");
const ui::ResourceString TitleUnlockPrivateKey("@qorvPgConnect.title_UnlockPrivateKey",
                                               "Déchiffrer votre clé privée");
const ui::ResourceString AskKeyPassword("@qorvPgConnect.ask_EnterYourPassword",
                                        "Entrez le mot de passe de votre clé privée");
// %1 is the key that could not be deciphered; the wording invites another attempt, whereas
// PrivateKeyNotDeciphered only states the result.
const ui::ResourceString WrongKeyPassword(
    "@qorvPgConnect.Err_WrongKeyPassword",
    "Mot de passe incorrect : la clé privée « %1 » n'a pas pu être déchiffrée. Essayez encore.");
// %1 is the login and %2 the server.
const ui::ResourceString AskLoginPassword("@qorvPgConnect.ask_EnterLoginPassword",
                                          "Entrez le mot de passe de %1 sur %2");
const ui::ResourceString TitleLogin("@qorvPgConnect.title_Login", "Connexion au serveur");
const ui::ResourceString CACertificateNotFound("@qorvPgConnect.Err_CACertificateNotFound",
                                               "Certificat de la CA non trouvé : %1");
// The key is spelled with a double n and the constant with one. The key ties the text to its
// translations, so renaming the constant must leave it alone.
const ui::ResourceString
    PersonalCertificateNotFound("@qorvPgConnect.Err_PersonnalCertificateNotFound",
                                "Certificat personnel non trouvé : %1");
const ui::ResourceString PrivateKeyNotFound("@qorvPgConnect.Err_PrivateKeyNotFound",
                                            "Clé privée \"%1\" non trouvée");
const ui::ResourceString PrivateKeyNotDeciphered("@qorvPgConnect.Err_PrivateKeyNotDeciphered",
                                                 "Clé privée \"%1\" non déchiffrée");
// %2 is the certificate; %1 stands before the colon as the subject of the message.
const ui::ResourceString KeyDoesNotMatch("@qorvPgConnect.Err_KeyDoesNotMatch",
                                         "%1 : la clé privée ne correspond pas au certificat %2");
const ui::ResourceString CertificateError("@qorvPgConnect.Err_Error", "Erreur: %1");
// The file name is part of the wording, so there is nothing to fill in.
const ui::ResourceString
    TranslationsFormat("@DataModule.Err_TranslationsFormat",
                       "Le fichier translations.csv n'est pas au format attendu.");
const ui::ResourceString NewVersionTitle("@Main.Msg_NewVersionTitle", "Nouvelle version");
const ui::ResourceString NewVersionAvailable("@Main.Msg_NewVersionAvailable",
                                             "Version %1 disponible");
const ui::ResourceString CodesCleanupTitle("@DataModule.Msg_CodesCleanupTitle",
                                           "Nettoyage des codes");
const ui::ResourceString CodesCleanupDone("@DataModule.Msg_CodesCleanupDone", "Nettoyage effectué");
// %1 is the archive and %2 the reason. In ArchiveLacks below, %2 is instead the entry that was not
// found.
const ui::ResourceString CannotOpenArchive("@DataModule.Err_CannotOpenArchive",
                                           "Impossible d'ouvrir l'archive %1 : %2");
const ui::ResourceString ArchiveLacks("@DataModule.Err_ArchiveLacks",
                                      "L'archive %1 ne contient pas %2");
const ui::ResourceString CannotWrite("@DataModule.Err_CannotWrite", "Impossible d'écrire %1 : %2");
// Here the entry comes first, the archive is %2 and the reason is %3, so the arguments cannot be
// passed in the order CannotOpenArchive uses.
const ui::ResourceString CannotReadInArchive("@DataModule.Err_CannotReadInArchive",
                                             "Impossible de lire %1 dans l'archive %2 : %3");
const ui::ResourceString CannotMakeTempFolder("@DataModule.Err_CannotMakeTempFolder",
                                              "Impossible de créer un dossier temporaire : %1");
const ui::ResourceString CannotRead("@DataModule.Err_CannotRead", "Impossible de lire %1 : %2");
const ui::ResourceString NotUtf8("@DataModule.Err_NotUtf8", "%1 n'est pas un texte UTF-8");
const ui::ResourceString AddingEanTitle("@Main.Msg_AddingEanUpcTitle", "Ajout de codes EAN/UPC");
const ui::ResourceString AddingRefsTitle("@Main.Msg_AddingRefsTitle", "Ajout de références");
const ui::ResourceString AddingDone("@Main.Msg_AddingDone", "Ajout effectué");
// Takes the folder alone, with no reason, unlike CannotMakeTempFolder, whose only argument is the
// reason.
const ui::ResourceString CannotMakeFolder("@DataModule.Err_CannotMakeFolder",
                                          "Impossible de créer le dossier %1");
const ui::ResourceString BackupWindowMissing(
    "@Main.Err_BackupWindowMissing",
    "Sauvegarde impossible : la fenêtre de sauvegarde n'est pas installée dans ce programme (%1).");
const ui::ResourceString ConnectionLost("@DataModule.Err_ConnectionLost",
                                        "La connexion au serveur est perdue ou refusée.\n\n%1");
const ui::ResourceString AskImportBlankDatabase(
    "@DataModule.Ask_ImportBlankDatabase",
    "Votre base de données semble vide, voulez-vous importer une base vierge ?");
// Four arguments: the one in brackets is %1, and the last two each get a line of their own.
const ui::ResourceString SqlServerError("@DataModule.Err_SqlServerError",
                                        "Erreur SQL (%1) : %2 \n%3\n%4");
// The bracketed part is %2 here but %1 in the SQL texts around it, so the three texts cannot be
// exchanged without reordering their arguments.
const ui::ResourceString SqlLayerError("@DataModule.Err_SqlLayerError", "Erreur SQL : %1 (%2)\n%3");
const ui::ResourceString SqlOtherError("@DataModule.Err_SqlOtherError",
                                       "Erreur SQL (%1) : %2 \n%3");

} // namespace CoreTexts
