#include "LocaleCellText.h"

#include <QDate>
#include <QTime>

QString importDateFormat(const QLocale& locale)
{
    // The C and POSIX locales are no regional settings: their "2 Feb 2023" is nothing an
    // office writes, and no list sorts it as a date.
    if (locale.language() == QLocale::C)
        return QStringLiteral("dd.MM.yyyy");
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

LocaleCellText::LocaleCellText(QLocale locale)
    : locale_(std::move(locale)), separator_(locale_.decimalPoint().toStdU16String()),
      dateFormat_(importDateFormat(locale_)), timeFormat_(locale_.timeFormat(QLocale::ShortFormat))
{
}

std::u16string LocaleCellText::shortDate(int year, int month, int day) const
{
    return locale_.toString(QDate(year, month, day), dateFormat_).toStdU16String();
}

std::u16string LocaleCellText::shortTime(int hour, int minute, int second) const
{
    return locale_.toString(QTime(hour, minute, second), timeFormat_).toStdU16String();
}
