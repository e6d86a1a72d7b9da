#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

// For the developer: MIRVO_SHOT_DIR names a folder where tests save the windows they build as
// pictures, to look at them.
inline void viewShot(QWidget &window, const char *name)
{
    const QString folder = qEnvironmentVariable("MIRVO_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QTest::qWait(100); // the layouts settle
    window.grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}
