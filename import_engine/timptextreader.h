#pragma once

#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <optional>

// Reads a text file forward, line by line, in one of the encodings a filter names, without
// loading it whole. Lines end at a carriage return, a line feed or both; a last line break
// makes no empty line after it. A byte-order mark of the file's encoding at its start is
// removed.
//
// Encodings, as TImporter::Encoding holds them: "ANSI" (Windows-1252), "ASCII", "CP" followed
// by a code page number, a text beginning with "UNICODE" (UTF-16 little-endian), anything else
// UTF-8.
class TImpTextReader
{
public:
    TImpTextReader() = default;
    TImpTextReader(const TImpTextReader &) = delete;
    TImpTextReader &operator=(const TImpTextReader &) = delete;

    // Raises EImporterException when the file cannot be opened or the code page is unknown.
    // With AFallBack, a file that the encoding names UTF-8 but that is no valid UTF-8 is read
    // as Windows-1252 instead (FellBack() tells it), so that its accents survive.
    void Open(const QString &AFileName, const QString &AEncoding, bool AFallBack = false);
    bool FellBack() const { return m_fellBack; }
    // Whether the encoding name stands for UTF-8 (the default, "CP65001").
    static bool IsUtf8Encoding(const QString &AEncoding);
    // Whether the bytes are valid UTF-8.
    static bool IsValidUtf8(QByteArrayView ABytes);
    void Close();
    bool IsOpen() const { return m_file.isOpen(); }

    // The next line; false at the end of the file.
    bool ReadLine(QString &ALine);
    bool AtEnd();
    // Back to the start of the file.
    void Rewind();

    // A whole text in the encoding (for small texts and tests).
    static QString Decode(const QByteArray &ABytes, const QString &AEncoding);
    // Windows-1252 by the reader's own table, used when the text codecs lack it.
    static QString DecodeCp1252(const QByteArray &ABytes);

private:
    bool fill();
    QString decode(const QByteArray &bytes);
    void resetDecoder();

    QFile m_file;
    QString m_encoding;
    std::optional<QStringDecoder> m_decoder; // none: the own Windows-1252 table
    bool m_asciiOnly = false;
    bool m_fellBack = false; // read as Windows-1252: the file is no valid UTF-8
    QString m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_nextCr = -1; // the buffer's first carriage return from m_pos; -1: not looked for
    bool m_pendingCr = false; // a carriage return ended the last line; drop a following LF
    bool m_eof = false;
};
