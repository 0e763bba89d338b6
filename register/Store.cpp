#include "Store.h"

#include "PostgresStore.h"
#include "SqliteStore.h"

namespace issuing {

std::vector<IssueRow> Store::rows(const ListFilter& filter)
{
    std::vector<IssueRow> rows;
    forEachRow(filter, [&](const IssueRow& row) { rows.push_back(row); });
    return rows;
}

bool isServerAddress(const std::string& spec)
{
    return spec.starts_with("postgresql://") || spec.starts_with("postgres://");
}

std::unique_ptr<Store> openStore(const std::string& spec)
{
    if (isServerAddress(spec))
        return openPostgresStore(spec);
    return openSqliteStore(spec);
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
