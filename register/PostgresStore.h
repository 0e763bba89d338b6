#pragma once
// The register in a PostgreSQL database (PostgresStore.cpp).
#include "Store.h"

namespace issuing {

// Connects to the database of a libpq connection URI and makes the register's tables
// there when it has none and the role may. An address holding a password is refused.
// Every statement, and every wait for a lock, is given up after `timeoutSeconds`.
std::unique_ptr<Store> openPostgresStore(const std::string& address, int timeoutSeconds);

} // namespace issuing
