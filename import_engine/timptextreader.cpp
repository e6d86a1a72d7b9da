/*
 * Turns the bytes of a file into lines, one decoded chunk at a time. Open picks the decoder and
 * may first scan the file to choose Windows-1252 instead; ReadLine and AtEnd then draw on fill,
 * which replaces the used-up buffer with the next decoded chunk. The position, the remembered
 * carriage return and the pending line-break flag belong to the current buffer and read position,
 * so Close and Rewind reset them together. Decoders keep state between chunks, so going back in
 * the file also needs a new decoder.
 */
#include "import_engine/timptextreader.h"

#include <algorithm>

#include "import_engine/eimporterexception.h"

#include "shared/rudid32.h"
#include "shared/windows1252.h"

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;

// The codec of an encoding name; nullopt for Windows-1252, which has a table of our own.
std::optional<QStringDecoder> decoderFor(const QString &enc, bool &asciiOnly)
{
    asciiOnly = false;
    auto named = [](const char *name) -> std::optional<QStringDecoder> {
        QStringDecoder d(name);
        if (d.isValid())
            return d;
        return std::nullopt;
    };
    if (enc == QLatin1String("ANSI"))
        return std::nullopt;
    // Latin-1 maps each byte to one character, which lets decode() find those above 127 and
    // replace them.
    if (enc == QLatin1String("ASCII")) {
        asciiOnly = true;
        return QStringDecoder(QStringConverter::Latin1);
    }
    if (enc.startsWith(QLatin1String("CP"))) {
        const int cp = StrToIntZero(enc.mid(2));
        switch (cp) {
        case 65001:
            return QStringDecoder(QStringConverter::Utf8);
        case 1200:
            return QStringDecoder(QStringConverter::Utf16LE);
        case 1201:
            return QStringDecoder(QStringConverter::Utf16BE);
        case 20127:
            asciiOnly = true;
            return QStringDecoder(QStringConverter::Latin1);
        case 28591:
            return QStringDecoder(QStringConverter::Latin1);
        case 1252:
            return std::nullopt;
        default:
            break;
        }
        // Codec names vary with the platform, so three spellings are tried in turn: 850 is asked
        // for as windows-850, cp850, then ibm850. A number of zero or below matches none and ends
        // in the exception.
        for (const QString &name :
             {QStringLiteral("windows-%1").arg(cp), QStringLiteral("cp%1").arg(cp),
              QStringLiteral("ibm%1").arg(cp)}) {
            if (cp > 0) {
                if (auto d = named(name.toLatin1().constData()))
                    return d;
            }
        }
        throw EImporterException(QStringLiteral("Unknown code page: %1").arg(enc));
    }
    if (enc.startsWith(QLatin1String("UNICODE")))
        return QStringDecoder(QStringConverter::Utf16LE);
    return QStringDecoder(QStringConverter::Utf8);
}

} // namespace

bool TImpTextReader::IsUtf8Encoding(const QString &AEncoding)
{
    if (AEncoding == QLatin1String("ANSI") || AEncoding == QLatin1String("ASCII") ||
        AEncoding.startsWith(QLatin1String("UNICODE")))
        return false;
    if (AEncoding.startsWith(QLatin1String("CP")))
        return StrToIntZero(AEncoding.mid(2)) == 65001;
    return true;
}

bool TImpTextReader::IsValidUtf8(QByteArrayView ABytes)
{
    // One decoder serves all slices, so a multi-byte character split between two of them still
    // counts as valid. The conversion to QString is what runs the decoding; without it hasError()
    // would not change.
    QStringDecoder decoder(QStringConverter::Utf8);
    constexpr qsizetype chunk = 1 << 20;
    for (qsizetype at = 0; at < ABytes.size() && !decoder.hasError(); at += chunk)
        (void)QString(decoder(ABytes.sliced(at, std::min(chunk, ABytes.size() - at))));
    return !decoder.hasError();
}

void TImpTextReader::Open(const QString &AFileName, const QString &AEncoding, bool AFallBack)
{
    Close();
    // The decoder is chosen before the file is opened, so an unknown code page raises with no file
    // open. m_fellBack must be cleared first, because resetDecoder() obeys it.
    m_encoding = AEncoding;
    m_fellBack = false;
    resetDecoder();
    m_file.setFileName(AFileName);
    if (!m_file.open(QIODevice::ReadOnly))
        throw EImporterException(
            QStringLiteral("Cannot open %1: %2").arg(AFileName, m_file.errorString()));
    // A file with a UTF-16 or UTF-32 byte-order mark is not mistaken for Windows-1252.
    const QByteArray head = m_file.peek(4);
    // The length is given explicitly because the mark begins with zero bytes, which would end a
    // plain C string. peek() leaves the read position at the start.
    const bool wideBom = head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff") ||
                         head.startsWith(QByteArray("\x00\x00\xfe\xff", 4));
    if (AFallBack && !wideBom && IsUtf8Encoding(AEncoding)) {
        QStringDecoder utf8(QStringConverter::Utf8);
        // The scan stops at the first error, so only a valid file is read through twice. It uses a
        // decoder of its own.
        while (!utf8.hasError()) {
            const QByteArray chunk = m_file.read(kChunkBytes);
            if (chunk.isEmpty())
                break;
            (void)QString(utf8(chunk));
        }
        // The verdict must be stored before resetDecoder(), which drops the codec when it is true.
        m_fellBack = utf8.hasError();
        m_file.seek(0);
        resetDecoder();
    }
}

// m_fellBack is left alone, so FellBack() still answers after the file is closed.
void TImpTextReader::Close()
{
    if (m_file.isOpen())
        m_file.close();
    m_buffer.clear();
    m_pos = 0;
    m_nextCr = -1;
    m_pendingCr = false;
    m_eof = false;
}

void TImpTextReader::resetDecoder()
{
    if (m_fellBack) {
        m_decoder.reset();
        m_asciiOnly = false;
        return;
    }
    m_decoder = decoderFor(m_encoding, m_asciiOnly);
}

QString TImpTextReader::decode(const QByteArray &bytes)
{
    if (!m_decoder)
        return DecodeWindows1252(bytes);
    QString s = (*m_decoder)(bytes);
    // For example, byte E9 is decoded as U+00E9 and becomes a question mark.
    if (m_asciiOnly) {
        for (QChar &c : s) {
            if (c.unicode() > 127)
                c = QLatin1Char('?');
        }
    }
    return s;
}

QString TImpTextReader::DecodeCp1252(const QByteArray &ABytes)
{
    return DecodeWindows1252(ABytes);
}

QString TImpTextReader::Decode(const QByteArray &ABytes, const QString &AEncoding)
{
    TImpTextReader r;
    r.m_encoding = AEncoding;
    r.resetDecoder();
    return r.decode(ABytes);
}

// Makes sure that an unread character stands at m_pos; false means the end of the file. It loops
// because a chunk may decode to nothing, for instance when it holds only a byte-order mark.
// m_nextCr is an index into the old buffer, hence its reset.
bool TImpTextReader::fill()
{
    while (!m_eof && m_pos >= m_buffer.size()) {
        const QByteArray chunk = m_file.read(kChunkBytes);
        if (chunk.isEmpty()) {
            m_eof = true;
            break;
        }
        m_buffer = decode(chunk);
        m_pos = 0;
        m_nextCr = -1;
    }
    return m_pos < m_buffer.size();
}

bool TImpTextReader::ReadLine(QString &ALine)
{
    ALine.clear();
    if (!m_file.isOpen())
        return false;
    // Tells an empty line from the end of the file: it becomes true once a piece of the line has
    // been taken, even one of no length.
    bool any = false;
    for (;;) {
        if (!fill())
            return any;
        // The two halves of a CR LF pair may lie in different buffers, so the line feed is dropped
        // on the next call. That may use up the buffer, so the loop goes back to fill() before
        // reading on.
        if (m_pendingCr) {
            m_pendingCr = false;
            if (m_buffer.at(m_pos) == QLatin1Char('\n')) {
                ++m_pos;
                continue;
            }
        }
        const QChar *data = m_buffer.constData();
        const qsizetype n = m_buffer.size();
        // The line ends at the first line feed or carriage return; the next carriage return
        // of the buffer is kept, so that a file without any is not searched again per line.
        qsizetype lf = m_buffer.indexOf(QLatin1Char('\n'), m_pos);
        if (lf < 0)
            lf = n;
        if (m_nextCr < m_pos) {
            const qsizetype cr = m_buffer.indexOf(QLatin1Char('\r'), m_pos);
            m_nextCr = cr < 0 ? n : cr;
        }
        // With "ab\r\ncd", lf is 3 and m_nextCr is 2, so the line is "ab" and m_pos becomes 3. The
        // next call drops the line feed, finds no further break and takes "cd" up to n.
        const qsizetype i = std::min(lf, m_nextCr);
        // A line within one buffer is made at its size at once.
        if (any)
            ALine.append(QStringView(data + m_pos, i - m_pos));
        else
            ALine = QString(data + m_pos, i - m_pos);
        any = true;
        if (i < n) {
            m_pendingCr = data[i] == QLatin1Char('\r');
            m_pos = i + 1;
            return true;
        }
        m_pos = n;
    }
}

// A line feed still owed to the last carriage return is consumed first; otherwise a file ending in
// CR LF would seem to hold one more line.
bool TImpTextReader::AtEnd()
{
    if (!m_file.isOpen())
        return true;
    if (m_pendingCr && fill() && m_buffer.at(m_pos) == QLatin1Char('\n')) {
        m_pendingCr = false;
        ++m_pos;
    }
    return !fill();
}

// m_fellBack survives, so the second pass uses the same encoding as the first without another
// scan.
void TImpTextReader::Rewind()
{
    if (!m_file.isOpen())
        return;
    m_file.seek(0);
    m_buffer.clear();
    m_pos = 0;
    m_nextCr = -1;
    m_pendingCr = false;
    m_eof = false;
    resetDecoder();
}
