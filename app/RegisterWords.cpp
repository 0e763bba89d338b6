#include "RegisterWords.h"

#include <QDateTime>

QString reasonWord(issuing::Reason reason)
{
    using issuing::Reason;
    switch (reason) {
    case Reason::First: return QStringLiteral("Първа");
    case Reason::Lost: return QStringLiteral("Изгубена");
    case Reason::Damaged: return QStringLiteral("Повредена");
    case Reason::Changed: return QStringLiteral("Променени данни");
    case Reason::Other: return QStringLiteral("Друга");
    }
    return {};
}

QString outcomeWord(issuing::Outcome outcome)
{
    using issuing::Outcome;
    switch (outcome) {
    case Outcome::Sent: return QStringLiteral("изпратена");
    case Outcome::Pending: return QStringLiteral("в опашката");
    case Outcome::Held: return QStringLiteral("задържана");
    case Outcome::Completed: return QStringLiteral("отпечатана");
    case Outcome::Cancelled: return QStringLiteral("отказана");
    case Outcome::Aborted: return QStringLiteral("прекъсната");
    case Outcome::Failed: return QStringLiteral("неуспешна");
    case Outcome::Unknown: return QStringLiteral("неизвестно");
    }
    return {};
}

QString sidesWord(issuing::Sides sides)
{
    using issuing::Sides;
    switch (sides) {
    case Sides::Front: return QStringLiteral("лице");
    case Sides::Back: return QStringLiteral("гръб");
    case Sides::Both: return QStringLiteral("двете");
    }
    return {};
}

QString shownTime(const std::string& time)
{
    const QString text = QString::fromStdString(time);
    const QDateTime utc = QDateTime::fromString(text, Qt::ISODate);
    if (!utc.isValid())
        return text;
    return utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString issuedWords(const issuing::IssueMark& mark)
{
    if (mark.completed > 0)
        return QStringLiteral("отпечатани карти: %1, последната на %2").arg(mark.completed).arg(shownTime(mark.lastCompleted));
    return mark.pending ? QStringLiteral("карта в опашката за печат")
                        : QStringLiteral("изпратена за печат, без вест дали е отпечатана");
}
