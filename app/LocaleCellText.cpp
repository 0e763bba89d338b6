/*
 * Formats cell values in the QLocale held by the object: its decimal separator and its short date
 * and time formats, returned as UTF-16 strings.
 */
#include "LocaleCellText.h"

#include <QDate>
#include <QTime>

std::u16string LocaleCellText::decimalSeparator() const
{
    return locale_.decimalPoint().toStdU16String();
}

std::u16string LocaleCellText::shortDate(int year, int month, int day) const
{
    return locale_.toString(QDate(year, month, day), QLocale::ShortFormat).toStdU16String();
}

std::u16string LocaleCellText::shortTime(int hour, int minute, int second) const
{
    return locale_.toString(QTime(hour, minute, second), QLocale::ShortFormat).toStdU16String();
}
