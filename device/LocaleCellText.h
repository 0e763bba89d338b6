#pragma once
// The user's regional settings for the text of imported workbook cells, read from the
// locale once, when the object is made (one per import).
#include <QLocale>
#include <QString>

#include "CellText.h"

// The form of an imported date cell: the locale's short date with the year in full, as
// the system's own short date writes it ("31.01.2024 г." rather than "31.01.24 г."), and
// dd.MM.yyyy under the C and POSIX locales.
QString importDateFormat(const QLocale& locale);

class LocaleCellText : public records::CellTextLocale {
public:
    explicit LocaleCellText(QLocale locale = QLocale::system());

    std::u16string decimalSeparator() const override { return separator_; }
    std::u16string shortDate(int year, int month, int day) const override;
    std::u16string shortTime(int hour, int minute, int second) const override;

private:
    QLocale locale_;
    std::u16string separator_;
    QString dateFormat_;
    QString timeFormat_;
};
