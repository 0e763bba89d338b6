#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void installTranslations(const QLocale& locale)
{
    // One of each for the run; a second call puts the new language in their place.
    static QTranslator qtbase;
    static QTranslator morvel;
    for (QTranslator* translator : {&qtbase, &morvel})
        QCoreApplication::removeTranslator(translator);
    if (qtbase.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtbase);
    if (morvel.load(locale, QStringLiteral("morvel"), QStringLiteral("_"), QStringLiteral(":/translations")))
        QCoreApplication::installTranslator(&morvel);
}
