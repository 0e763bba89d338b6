#include "LocaleCellText.h"

#include <QDate>
#include <QTime>

namespace {

// The short form with the year in full, as the system's own short date writes it
// ("31.01.2024 г." rather than "31.01.24 г.").
QString shortDateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

} // namespace

LocaleCellText::LocaleCellText(QLocale locale)
    : locale_(std::move(locale)), separator_(locale_.decimalPoint().toStdU16String()),
      dateFormat_(shortDateFormat(locale_)), timeFormat_(locale_.timeFormat(QLocale::ShortFormat))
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
