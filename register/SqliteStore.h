#pragma once
// The register in an SQLite file (SqliteStore.cpp).
#include "Store.h"

#include <filesystem>

namespace issuing {

// Opens the register file, or makes it (mode 0600, its missing folders 0700) when there
// is none. A file that is there but no sound register is refused with the reason and
// left as it was. `made` says whether the file was made now.
// Another program's write is waited for `timeoutSeconds` at the most.
// `readOnly` opens an existing file to be read alone (it writes nothing, unless it must
// first be upgraded).
std::unique_ptr<Store> openSqliteStore(const std::filesystem::path& file, bool* made = nullptr,
                                       int timeoutSeconds = 30, bool readOnly = false);

} // namespace issuing
