/*
 * Opens a compound file held in memory and returns the content of its named streams. The
 * constructor reads the header, gathers the sector table into m_fat, then follows chains through
 * it to load the directory and the mini stream. That order matters, because readChain() needs the
 * table it walks to be filled already. stream() finds an entry and reads its chain from regular or
 * mini sectors, depending on its size. Structural errors go through damaged(), which throws.
 */
#include "platform/workbook/compoundfile.h"

#include "platform/workbook/workbookerror.h"

#include <QtEndian>

namespace wb {

namespace {

constexpr quint32 endOfChain = 0xFFFFFFFE;
constexpr quint32 freeSector = 0xFFFFFFFF;
constexpr quint32 maxRegular = 0xFFFFFFFA;
const char signature[8] = {char(0xD0), char(0xCF), char(0x11), char(0xE0),
                           char(0xA1), char(0xB1), char(0x1A), char(0xE1)};

quint16 u16(const QByteArray &d, qsizetype at)
{
    return qFromLittleEndian<quint16>(d.constData() + at);
}

quint32 u32(const QByteArray &d, qsizetype at)
{
    return qFromLittleEndian<quint32>(d.constData() + at);
}

[[noreturn]] void damaged(const QString &what)
{
    throw WorkbookError(ErrorCode::Damaged, QStringLiteral("compound file: ") + what);
}

} // namespace

bool CompoundFile::hasSignature(const QByteArray &head)
{
    return head.size() >= 8 && std::equal(signature, signature + 8, head.constData());
}

CompoundFile::CompoundFile(const QByteArray &data)
    : m_data(data)
{
    // The 512 bytes cover the header reads below: the last of the 109 table entries starts at 76 +
    // 108 * 4 = 508.
    if (data.size() < 512 || !hasSignature(data))
        damaged(QStringLiteral("no header"));
    const quint16 shift = u16(data, 30);
    if (shift != 9 && shift != 12)
        damaged(QStringLiteral("bad sector size"));
    m_sectorSize = 1 << shift;
    const quint16 miniShift = u16(data, 32);
    if (miniShift != 6)
        damaged(QStringLiteral("bad mini sector size"));
    const quint32 fatSectors = u32(data, 44);
    const quint32 firstDir = u32(data, 48);
    m_miniCutoff = u32(data, 56);
    const quint32 firstMiniFat = u32(data, 60);
    const quint32 miniFatSectors = u32(data, 64);
    quint32 difatSector = u32(data, 68);
    const quint32 difatSectors = u32(data, 72);
    const quint64 sectorCount = quint64(data.size() - m_sectorSize) / quint64(m_sectorSize) + 1;
    if (fatSectors > sectorCount || difatSectors > sectorCount || miniFatSectors > sectorCount)
        damaged(QStringLiteral("sector counts beyond the file"));

    // the sector allocation table, from the header's list and the DIFAT chain
    std::vector<quint32> fatList;
    for (int i = 0; i < 109 && fatList.size() < fatSectors; ++i) {
        const quint32 s = u32(data, 76 + i * 4);
        if (s == freeSector || s == endOfChain)
            break;
        fatList.push_back(s);
    }
    for (quint32 n = 0; fatList.size() < fatSectors && n < difatSectors; ++n) {
        if (difatSector > maxRegular)
            damaged(QStringLiteral("DIFAT chain ends early"));
        const QByteArray block = sector(difatSector);
        // The last number of a block points to the next block, so a 512-byte sector carries 127
        // table entries, not 128.
        const int perSector = m_sectorSize / 4 - 1;
        for (int i = 0; i < perSector && fatList.size() < fatSectors; ++i)
            fatList.push_back(u32(block, i * 4));
        difatSector = u32(block, perSector * 4);
    }
    if (fatList.size() < fatSectors)
        damaged(QStringLiteral("incomplete sector table"));
    m_fat.reserve(fatList.size() * size_t(m_sectorSize / 4));
    // The order of fatList must be kept: m_fat[n] holds the sector that follows sector n. With
    // 512-byte sectors each block gives 128 entries, so the link of sector 130 is entry 2 of the
    // second block.
    for (quint32 s : fatList) {
        const QByteArray block = sector(s);
        for (int i = 0; i < m_sectorSize / 4; ++i)
            m_fat.push_back(u32(block, i * 4));
    }

    // the directory
    const QByteArray dir = readChain(firstDir, 0, false);
    for (qsizetype at = 0; at + 128 <= dir.size(); at += 128) {
        Entry e;
        // The name field has 64 bytes and its length counts the closing zero: 10 bytes give 4
        // characters. The cap keeps a larger length from reading past the field.
        const quint16 nameBytes = std::min<quint16>(u16(dir, at + 64), 64);
        const int chars = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
        e.name = QString::fromUtf16(reinterpret_cast<const char16_t *>(dir.constData() + at), chars);
        e.type = quint8(dir.at(at + 66));
        e.start = u32(dir, at + 116);
        e.size = u32(dir, at + 120);
        if (m_sectorSize == 4096)
            e.size |= quint64(u32(dir, at + 124)) << 32;
        m_entries.push_back(e);
    }
    // The first entry has to be the root, since its chain holds the mini stream read below.
    if (m_entries.empty() || m_entries.front().type != 5)
        damaged(QStringLiteral("no root entry"));

    // the mini stream and its table, for streams under the cutoff
    if (miniFatSectors > 0 && firstMiniFat <= maxRegular) {
        const QByteArray miniFat = readChain(firstMiniFat, 0, false);
        for (qsizetype at = 0; at + 4 <= miniFat.size(); at += 4)
            m_miniFat.push_back(u32(miniFat, at));
        const Entry &root = m_entries.front();
        if (root.start <= maxRegular)
            m_miniStream = readChain(root.start, root.size, false);
    }
}

QByteArray CompoundFile::sector(quint32 index) const
{
    // The header takes the place of one sector, so with 512-byte sectors sector 0 starts at 512
    // and sector 3 at 2048.
    const qint64 at = qint64(index + 1) * m_sectorSize;
    if (at + m_sectorSize > m_data.size()) {
        // the last sector of a file may be short
        if (at < m_data.size()) {
            QByteArray block = m_data.mid(at);
            block.resize(m_sectorSize, '\0');
            return block;
        }
        damaged(QStringLiteral("sector %1 beyond the end of the file").arg(index));
    }
    // Shares the bytes of m_data without a copy, so the block must not outlive this object.
    return QByteArray::fromRawData(m_data.constData() + at, m_sectorSize);
}

// Size 0 means up to the end-of-chain mark, as for the directory and the mini table. Otherwise
// reading stops once size bytes are there and the surplus is cut: 1000 bytes take two 512-byte
// sectors, 1024 bytes, truncated to 1000.
QByteArray CompoundFile::readChain(quint32 start, quint64 size, bool mini) const
{
    const std::vector<quint32> &table = mini ? m_miniFat : m_fat;
    // Tested before reserve(), so a false size cannot ask for more memory than the file's own
    // length.
    if (size > quint64(m_data.size()))
        damaged(QStringLiteral("stream larger than the file"));
    QByteArray out;
    if (size > 0)
        out.reserve(qsizetype(size));
    quint32 s = start;
    size_t steps = 0;
    while (s != endOfChain && (size == 0 || quint64(out.size()) < size)) {
        if (s > maxRegular || s >= table.size())
            damaged(QStringLiteral("broken sector chain"));
        // A chain without repeats has at most one step per table entry; more means it runs in a
        // circle.
        if (++steps > table.size())
            damaged(QStringLiteral("looping sector chain"));
        if (mini) {
            const qint64 at = qint64(s) * 64;
            if (at + 64 > m_miniStream.size())
                damaged(QStringLiteral("mini sector beyond the mini stream"));
            out.append(m_miniStream.constData() + at, 64);
        } else {
            out.append(sector(s));
        }
        s = table[s];
    }
    if (size > 0) {
        if (quint64(out.size()) < size)
            damaged(QStringLiteral("stream shorter than its size"));
        out.truncate(qsizetype(size));
    }
    return out;
}

// Takes the first stream of that name in directory order and passes over entries of other types.
const CompoundFile::Entry *CompoundFile::find(const QString &name) const
{
    for (const Entry &e : m_entries)
        if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

bool CompoundFile::hasStream(const QString &name) const
{
    return find(name) != nullptr;
}

QByteArray CompoundFile::stream(const QString &name) const
{
    const Entry *e = find(name);
    if (!e)
        damaged(QStringLiteral("no stream %1").arg(name));
    // Needed because readChain() takes size 0 as the whole chain.
    if (e->size == 0)
        return QByteArray();
    // With a cutoff of 4096, a stream of 4095 bytes comes from mini sectors and one of 4096 bytes
    // from regular ones.
    return readChain(e->start, e->size, e->size < m_miniCutoff);
}

} // namespace wb
