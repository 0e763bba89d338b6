/*
 * Turns the register's enums, times, days and card identities into the words the window shows.
 * Each enum's switch covers its listed values and falls back to empty text for any other value.
 * Times and days are parsed as ISO text and reformatted, or shown unchanged when they do not
 * parse. refusalWords maps changeRefusal's English reasons to Bulgarian by exact comparison, so a
 * reason worded differently passes through in English. Numbers and identities arrive in
 * Windows-1251 and are converted to UTF-8 before they become a QString.
 */
#include "RegisterWords.h"

#include "Cp1251.h"

#include <QDate>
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
    // Reached only for a value outside the listed ones, such as an integer cast to the enum; the
    // cell then stays empty.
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
    // An empty or non-ISO text fails to parse, and the text is returned as stored, so an odd value
    // still shows.
    const QDateTime utc = QDateTime::fromString(text, Qt::ISODate);
    if (!utc.isValid())
        return text;
    return utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString issuedWords(const std::string& number, const issuing::IssueMark& mark)
{
    // A mark with no card gives no words at all, rather than a sentence with empty parts.
    const issuing::CardFacts* newest = mark.newest();
    if (!newest)
        return {};
    // Only the identity is converted from Windows-1251; the time goes through shownTime, and the
    // desk and operator names are read as UTF-8.
    return QStringLiteral("карта %1, отпечатана на %2 на работно място %3 от %4, %5")
        .arg(QString::fromUtf8(cp1251::toUtf8(issuing::cardIdentity(number, newest->issue))), shownTime(newest->time),
             QString::fromStdString(newest->desk), QString::fromStdString(newest->operatorName),
             outcomeWord(newest->outcome));
}

QString stateWord(issuing::CardState state)
{
    using issuing::CardState;
    switch (state) {
    case CardState::Valid: return QStringLiteral("валидна");
    case CardState::Lost: return QStringLiteral("изгубена");
    case CardState::Stolen: return QStringLiteral("открадната");
    case CardState::Damaged: return QStringLiteral("повредена");
    case CardState::Returned: return QStringLiteral("върната");
    case CardState::Revoked: return QStringLiteral("анулирана");
    case CardState::Suspended: return QStringLiteral("спряна");
    case CardState::Replaced: return QStringLiteral("заменена");
    case CardState::Expired: return QStringLiteral("изтекла");
    case CardState::Void: return QStringLiteral("невалидна");
    }
    return {};
}

QString changeWord(issuing::Change change)
{
    using issuing::Change;
    switch (change) {
    case Change::Lost: return QStringLiteral("изгубена");
    case Change::Stolen: return QStringLiteral("открадната");
    case Change::Damaged: return QStringLiteral("повредена");
    case Change::Returned: return QStringLiteral("върната");
    case Change::Revoked: return QStringLiteral("анулирана");
    case Change::Suspended: return QStringLiteral("спряна");
    case Change::Reinstated: return QStringLiteral("възстановена");
    }
    return {};
}

QString shownDay(const std::string& day)
{
    const QString text = QString::fromStdString(day);
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // Only a text of exactly ten characters is reformatted; a longer or shorter one is returned
    // unchanged, even when Qt still parses it as a date.
    return date.isValid() && text.size() == 10 ? date.toString(QStringLiteral("dd.MM.yyyy")) : text;
}

QString cardWords(const std::string& number, int issue)
{
    // An issue of 0 or less marks a row with no issue number, so only the service number is
    // converted.
    return QString::fromUtf8(cp1251::toUtf8(issue > 0 ? issuing::cardIdentity(number, issue) : number));
}

std::optional<QString> refusalWords(issuing::CardState state, issuing::Change change)
{
    // The register decides; its reason, one of a few English texts, is said here anew.
    const std::optional<std::string> reason = issuing::changeRefusal(state, change);
    if (!reason)
        return std::nullopt;
    // The state's register name rebuilds the two reasons that embed it, e.g. "the card is " + now
    // + " already".
    const std::string now = issuing::stateName(state);
    // Each comparison must match changeRefusal's text character for character, or the reason falls
    // through to the English line below.
    if (*reason == "the card was never issued: its job did not print")
        return QStringLiteral("картата не е издадена: заданието ѝ не е отпечатано");
    if (*reason == "the card was replaced by a newer one")
        return QStringLiteral("картата е заменена с по-нова");
    if (*reason == "the card is expired")
        return QStringLiteral("картата е изтекла");
    if (*reason == "the card is " + now + " already")
        return QStringLiteral("картата вече е %1").arg(stateWord(state));
    if (*reason == "only a lost, stolen or suspended card can be reinstated, and the card is " + now)
        return QStringLiteral("само изгубена, открадната или спряна карта може да бъде възстановена, а картата е %1")
            .arg(stateWord(state));
    return QString::fromStdString(*reason); // a reason of a newer register, as it gives it
}

QString refusedChangeText(const QString& card, issuing::Change change, const QString& reason)
{
    // The three-argument arg fills %1, %2 and %3 in one pass, so a % inside the card or the reason
    // is not taken as a placeholder.
    return QStringLiteral("Картата %1 не може да бъде отбелязана като %2: %3").arg(card, changeWord(change), reason);
}
