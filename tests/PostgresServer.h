#pragma once
// A PostgreSQL server for the register's tests (tests/postgres-server). Under ctest one
// server serves every test, started and stopped around them (MORVEL_TEST_POSTGRES names
// its folder); a test program run by hand starts one of its own, stopped when it ends.
// Each test gets a new database of its own.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace postgres_test {

inline std::string quoted(const std::string& text) { return "'" + text + "'"; }

class Server {
public:
    enum class Which { Shared, Own };

    // The server of ctest, or one of its own in a new folder: always with Own, for a test
    // that stops it.
    explicit Server(Which which = Which::Shared)
    {
        if (const char* shared = std::getenv("MORVEL_TEST_POSTGRES"); shared && *shared && which == Which::Shared) {
            dir_ = shared;
            return;
        }
        static int made = 0;
        dir_ = "/tmp/morvel-postgres-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
        own_ = true;
        start();
    }
    ~Server()
    {
        if (own_)
            stop();
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Whether it runs; why not otherwise.
    bool running() const { return failure_.empty(); }
    const std::string& failure() const { return failure_; }
    const std::string& dir() const { return dir_; }

    // A server of its own can be stopped and started again (its databases are lost).
    void start()
    {
        failure_.clear();
        if (std::system((script() + " start " + dir_ + " >/dev/null").c_str()) != 0)
            failure_ = "tests/postgres-server could not start a server in " + dir_;
    }
    void stop() { std::system((script() + " stop " + dir_ + " >/dev/null 2>&1").c_str()); }
    // Stops the server, and starts it again with its databases.
    void halt() { std::system((script() + " halt " + dir_ + " >/dev/null").c_str()); }
    void resume() { std::system((script() + " resume " + dir_ + " >/dev/null").c_str()); }

    // The address of a database as a user reaches it.
    std::string uri(const std::string& database, const std::string& user = "postgres") const
    {
        return "postgresql://" + user + "@/" + database + "?host=" + dir_;
    }

    // Runs SQL as the server's superuser in `database`; the error, empty when none.
    std::string run(const std::string& sql, const std::string& database = "postgres") const
    {
        PGconn* connection = PQconnectdb(uri(database).c_str());
        std::string error;
        if (PQstatus(connection) != CONNECTION_OK) {
            error = PQerrorMessage(connection);
        } else {
            PGresult* result = PQexec(connection, sql.c_str());
            if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK)
                error = PQresultErrorMessage(result);
            PQclear(result);
        }
        PQfinish(connection);
        return error;
    }

    // The first value a query gives, as text.
    std::string value(const std::string& sql, const std::string& database) const
    {
        PGconn* connection = PQconnectdb(uri(database).c_str());
        std::string value;
        PGresult* result = PQexec(connection, sql.c_str());
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0)
            value = PQgetvalue(result, 0, 0);
        PQclear(result);
        PQfinish(connection);
        return value;
    }

    // A new empty database of a name no other test of any process has.
    std::string newDatabase()
    {
        static int made = 0;
        const std::string name = "test_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
        const std::string error = run("CREATE DATABASE " + name);
        return error.empty() ? name : std::string();
    }

    // The server's psql.
    static std::string psql()
    {
        for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql"))
            if (std::filesystem::exists(version.path() / "bin/psql"))
                return (version.path() / "bin/psql").string();
        return "psql";
    }

private:
    static std::string script() { return std::string(MORVEL_SOURCE_DIR) + "/tests/postgres-server"; }

    std::string dir_;
    bool own_ = false;
    std::string failure_;
};

// Ends the test that names it when the server does not run: skipped, or failed under
// CI, where it must run.
#define SKIP_WITHOUT_POSTGRES(server)                                                                                  \
    if (!(server).running()) {                                                                                         \
        if (std::getenv("CI"))                                                                                         \
            FAIL() << (server).failure();                                                                              \
        GTEST_SKIP() << (server).failure();                                                                            \
    }

// The one server of a test program.
inline Server& server()
{
    static Server server;
    return server;
}

} // namespace postgres_test
