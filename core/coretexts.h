/*
 * Declares the core's texts so that other files can use them by name, while the keys and the
 * French wording stay in coretexts.cpp. The declarations follow the order of the definitions.
 * Adding a text takes an entry in both files: a declaration without a definition fails at link
 * time once it is used. The placeholders are not visible here, so look at the definition before
 * filling a text.
 */
#pragma once

#include "platform/ui/languagemanager.h"

// The texts that the core shows while the program starts and runs: progress lines, connection
// and certificate errors, prompts, file errors and notices. Each is keyed; the English ones
// are in Langs/en.lng.
namespace CoreTexts {

// Progress lines take no arguments and can be handed directly to a progress receiver.
extern const ui::ResourceString ReadingParameters;
extern const ui::ResourceString ConnectingToServer;
extern const ui::ResourceString ConnectedToServer;
// From here some texts hold %1 or more and must go through QString::arg, or the user sees the raw
// placeholder.
extern const ui::ResourceString ConnectionFailed;
extern const ui::ResourceString ServerUnreachable;
extern const ui::ResourceString LoginRefused;
extern const ui::ResourceString CreatingBlankDatabase;
extern const ui::ResourceString ImportingBlankDatabase;
extern const ui::ResourceString DefiningFunctionsCommon;
extern const ui::ResourceString DefiningFunctions1;
extern const ui::ResourceString DefiningFunctions2;
extern const ui::ResourceString LoadingDBUpgradeCode;
extern const ui::ResourceString LoadingDBUpgradeCodeForDirectory;
extern const ui::ResourceString UpgradingDB;
extern const ui::ResourceString AuditTrail;
extern const ui::ResourceString InstallingStatementsCode;
extern const ui::ResourceString InstallingStatementsCodeNew;
extern const ui::ResourceString StatementsFileRefused;
extern const ui::ResourceString OpeningGlobalTables;
extern const ui::ResourceString LoadingTranslations;
extern const ui::ResourceString LoadingImportFilters;
extern const ui::ResourceString FileNotFound;
// Takes two arguments, the path and then the error.
extern const ui::ResourceString ErrorReadingFile;
extern const ui::ResourceString Exception;
extern const ui::ResourceString ConfigurationError;
extern const ui::ResourceString SqlError;
extern const ui::ResourceString Reconnected;
// The certificate and login prompts begin here; their keys have a different prefix from the texts
// above.
extern const ui::ResourceString TitleUnlockPrivateKey;
extern const ui::ResourceString AskKeyPassword;
extern const ui::ResourceString WrongKeyPassword;
extern const ui::ResourceString AskLoginPassword;
extern const ui::ResourceString TitleLogin;
extern const ui::ResourceString CACertificateNotFound;
extern const ui::ResourceString PersonalCertificateNotFound;
extern const ui::ResourceString PrivateKeyNotFound;
extern const ui::ResourceString PrivateKeyNotDeciphered;
extern const ui::ResourceString KeyDoesNotMatch;
extern const ui::ResourceString CertificateError;
extern const ui::ResourceString TranslationsFormat;
extern const ui::ResourceString NewVersionTitle;
extern const ui::ResourceString NewVersionAvailable;
extern const ui::ResourceString CodesCleanupTitle;
extern const ui::ResourceString CodesCleanupDone;
extern const ui::ResourceString CannotOpenArchive;
extern const ui::ResourceString ArchiveLacks;
extern const ui::ResourceString CannotWrite;
// Takes three arguments: the entry, the archive and the reason.
extern const ui::ResourceString CannotReadInArchive;
extern const ui::ResourceString CannotMakeTempFolder;
extern const ui::ResourceString CannotRead;
extern const ui::ResourceString NotUtf8;
extern const ui::ResourceString AddingEanTitle;
extern const ui::ResourceString AddingRefsTitle;
extern const ui::ResourceString AddingDone;
extern const ui::ResourceString CannotMakeFolder;
extern const ui::ResourceString BackupWindowMissing;
extern const ui::ResourceString ConnectionLost;
extern const ui::ResourceString AskImportBlankDatabase;
// The three SQL error texts differ in both the number and the order of their arguments: four here,
// three for each of the next two.
extern const ui::ResourceString SqlServerError;
extern const ui::ResourceString SqlLayerError;
extern const ui::ResourceString SqlOtherError;

} // namespace CoreTexts
