#include "Errors.h"
#include "Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(Files, WriteReplacesWholeAndKeepsPermissions)
{
    char pattern[] = "/tmp/morvel-files-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    const fs::path file = dir / "a.csv";
    base::writeFileAtomically(file, std::string("one\r\n\0two", 9));
    EXPECT_EQ(base::readFileBytes(file), std::string("one\r\n\0two", 9));

    ::chmod(file.c_str(), 0640);
    base::writeFileAtomically(file, "x");
    EXPECT_EQ(base::readFileBytes(file), "x");
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    fs::remove_all(dir);
}

TEST(Files, Errors)
{
    try {
        base::readFileBytes("/nonexistent/dir/list.csv");
        FAIL();
    } catch (const base::AppError& e) {
        EXPECT_STREQ(e.what(), "Cannot open file /nonexistent/dir/list.csv");
    }
    try {
        base::writeFileAtomically("/nonexistent/dir/list.csv", "x");
        FAIL();
    } catch (const base::AppError& e) {
        EXPECT_STREQ(e.what(), "Cannot create file /nonexistent/dir/list.csv");
    }
}
