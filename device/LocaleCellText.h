#pragma once
// The user's regional settings for the text of imported workbook cells.
#include <QLocale>

#include "CellText.h"

class LocaleCellText : public records::CellTextLocale {
public:
    explicit LocaleCellText(QLocale locale = QLocale::system()) : locale_(std::move(locale)) {}

    std::u16string decimalSeparator() const override;
    std::u16string shortDate(int year, int month, int day) const override;
    std::u16string shortTime(int hour, int minute, int second) const override;

private:
    QLocale locale_;
};
