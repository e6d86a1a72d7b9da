#pragma once

#include <QIcon>
#include <QPixmap>

// The program's two image lists, at the same indexes: ilLarge (24 by 24 pixels) and ilGeneral
// (16 by 16), the small images being the large ones scaled down. The glyphs are drawn, so that
// they follow the palette's text colour on light and dark themes alike.
class TDMGlyphs
{
public:
    // The indexes the windows use.
    enum Index {
        Validate = 0,
        Insert = 2,
        Edit = 3,
        Delete = 4,
        Search = 6,
        Reset = 8,
        CustomizeColumns = 22,
        ClientCertificate = 43,
        Duplicate = 46,
        SaveLayout = 48,
        Database = 53,
        Load = 59,
        ExportToWorkbook = 65,
        OptimizeWidths = 69,
        Dormant = 81,
        // Commands of the main window.
        People = 90,
        Directory = 91,
        Artist = 92,
        Contract = 93,
        Title = 94,
        Support = 95,
        Project = 96,
        Campaign = 97,
        Mapping = 98,
        Country = 99,
        Import = 100,
        ImportList = 101,
        Sales = 102,
        Statements = 103,
        Tasks = 104,
        Configuration = 105,
        Quit = 106,
        Tabs = 107,
        Check = 108,
        Console = 109,
        Language = 110,
        Cleanup = 111,
        Sequences = 112,
        Backup = 113,
        Restore = 114,
        BulkImport = 115,
        Translations = 116,
        Ticket = 117,
        Report = 118,
        Test = 119,
        Version = 120,
    };

    static constexpr int Count = 132;
    static constexpr int LargeSize = 24;
    static constexpr int SmallSize = 16;

    static TDMGlyphs &instance();

    // The image at that index; a null icon for an index that has none.
    QIcon ilLarge(int index) const;
    QIcon ilGeneral(int index) const;
    // An icon holding both sizes, for buttons that show either.
    QIcon icon(int index) const;
    bool hasImage(int index) const;

    // Draws the glyph of `index` at `size` pixels; a null pixmap for an index that has none.
    static QPixmap draw(int index, int size);

private:
    TDMGlyphs() = default;
};
