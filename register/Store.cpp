#include "Store.h"

#include "PostgresStore.h"
#include "SqliteStore.h"

#include <algorithm>

namespace issuing {

// Gathers the rows in the order forEachRow gives them.
std::vector<IssueRow> Store::rows(const ListFilter& filter)
{
    std::vector<IssueRow> rows;
    forEachRow(filter, [&](const IssueRow& row) { rows.push_back(row); });
    return rows;
}

namespace {

// Lowers only ASCII A–Z, so bytes such as Windows-1251 letters stay as they are.
std::string smallLetters(std::string_view text)
{
    std::string small(text);
    for (char& c : small)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return small;
}

// The length of the address's scheme with its "://", when it is PostgreSQL's.
std::size_t serverScheme(std::string_view spec)
{
    for (const std::string_view scheme : {"postgresql://", "postgres://"})
        if (spec.size() >= scheme.size() && smallLetters(spec.substr(0, scheme.size())) == scheme)
            return scheme.size();
    return 0;
}

} // namespace

bool isServerAddress(const std::string& spec) { return serverScheme(spec) > 0; }

std::optional<std::string> misnamedRegister(const std::string& spec)
{
    if (isServerAddress(spec))
        return std::nullopt;
    // ":/" catches "postgresql:/host", and the nine-character prefix check catches mistyped names
    // such as "postgres:host".
    if (spec.find("://") != std::string::npos || spec.find(":/") != std::string::npos
        || smallLetters(spec.substr(0, 9)).starts_with("postgres"))
        return std::string("the register's name is neither a PostgreSQL URI (postgresql://host/dbname) nor a file "
                           "name");
    // "host=db dbname=morvel": a word of letters followed by '=' at its start.
    std::size_t at = spec.find_first_not_of(" \t");
    // When the name is all blanks, `at` is npos, the word is empty and the name passes.
    const std::size_t word = at;
    while (at < spec.size() && ((spec[at] >= 'a' && spec[at] <= 'z') || (spec[at] >= 'A' && spec[at] <= 'Z')
                                || spec[at] == '_'))
        ++at;
    // Refused only when a word of letters is followed by '=' or a blank, an '=' comes later, and
    // no '/' is anywhere: "host=db dbname=x" is refused, "a=b/c" passes as a file.
    if (at != word && at < spec.size() && (spec[at] == '=' || spec[at] == ' '))
        if (spec.find('=', at) != std::string::npos && spec.find('/') == std::string::npos)
            return std::string("the register's name looks like libpq's keyword form (host=... dbname=...): name a "
                               "shared register by its URI, postgresql://host/dbname, and keep any password in "
                               "~/.pgpass");
    return std::nullopt;
}

std::string shownAddress(std::string_view address)
{
    const std::size_t scheme = serverScheme(address);
    if (scheme == 0)
        return std::string(address);
    std::string shown = smallLetters(address.substr(0, scheme));
    std::string_view rest = address.substr(scheme);
    // The user-info part ends at the last '@': a password may hold '@', '/' or '?'.
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        // With no ':' before the last '@', the whole user-info part is kept: "u:p@h/db" becomes
        // "u@h/db".
        shown += std::string(rest.substr(0, std::min(rest.find(':'), at))) + "@";
        rest = rest.substr(at + 1);
    }
    const std::size_t query = rest.find('?');
    shown += rest.substr(0, query);
    if (query != std::string_view::npos) {
        std::string kept;
        std::string_view parameters = rest.substr(query + 1);
        while (!parameters.empty()) {
            // With no '&' the parameter runs to the end, and the step below then empties the view.
            const std::size_t end = std::min(parameters.find('&'), parameters.size());
            const std::string_view parameter = parameters.substr(0, end);
            // "host=x&Password=y" keeps only "host=x"; when nothing is kept, no '?' is added.
            if (!smallLetters(parameter).starts_with("password"))
                kept += (kept.empty() ? "" : "&") + std::string(parameter);
            parameters.remove_prefix(std::min(end + 1, parameters.size()));
        }
        if (!kept.empty())
            shown += "?" + kept;
    }
    return shown;
}

std::unique_ptr<Store> openStore(const std::string& spec, bool* made, int timeoutSeconds, bool forReading)
{
    // Cleared first because a server register never sets it.
    if (made)
        *made = false;
    if (const auto misnamed = misnamedRegister(spec))
        throw base::AppError(*misnamed);
    if (isServerAddress(spec))
        return openPostgresStore(spec, timeoutSeconds);
    return openSqliteStore(spec, made, timeoutSeconds, forReading);
}

std::vector<std::size_t> issuedPositions(const std::vector<IssueMark>& marks)
{
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (marks[i].isIssued())
            positions.push_back(i);
    return positions;
}

} // namespace issuing
