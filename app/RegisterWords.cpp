#include "RegisterWords.h"

#include "Cp1251.h"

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

QString issuedWords(const std::string& number, const issuing::IssueMark& mark)
{
    const issuing::CardFacts* newest = mark.newest();
    if (!newest)
        return {};
    return QStringLiteral("карта %1, отпечатана на %2 на работно място %3 от %4, %5")
        .arg(QString::fromUtf8(cp1251::toUtf8(issuing::cardIdentity(number, newest->issue))), shownTime(newest->time),
             QString::fromStdString(newest->desk), QString::fromStdString(newest->operatorName),
             outcomeWord(newest->outcome));
}
