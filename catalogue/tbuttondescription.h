#pragma once

#include <QList>
#include <QString>

// One button of a list's per-row button column: its image (of the shared images) and hint.
struct TButtonDescription
{
    int ImageIndex = -1;
    QString Text;

    static TButtonDescription Create(int AImageIndex, const QString &AText)
    {
        return {AImageIndex, AText};
    }
};

using TRowButtons = QList<TButtonDescription>;
