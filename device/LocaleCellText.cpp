#include "LocaleCellText.h"

#include <QDate>
#include <QTime>

std::u16string LocaleCellText::decimalSeparator() const
{
    return locale_.decimalPoint().toStdU16String();
}

std::u16string LocaleCellText::shortDate(int year, int month, int day) const
{
    // The short form with the year in full, as the system's own short date writes it
    // ("31.01.2024 г." rather than "31.01.24 г.").
    QString format = locale_.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return locale_.toString(QDate(year, month, day), format).toStdU16String();
}

std::u16string LocaleCellText::shortTime(int hour, int minute, int second) const
{
    return locale_.toString(QTime(hour, minute, second), QLocale::ShortFormat).toStdU16String();
}
