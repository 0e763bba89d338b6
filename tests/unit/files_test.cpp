/*
 * Tests the file layer. writeFileAtomically fills a private temporary file and puts it in place of
 * the target, or writes through to FIFOs, character devices, hard-linked files and files in
 * folders that refuse new files. readFileBytes reads only regular files, up to a limit. Both
 * report failures as AppError with the shown path and a reason. Each FilesDir test works in a
 * fresh folder under /tmp and clears the test hooks afterwards. The umask defined here replaces
 * the C library's in this program, so the tests can count calls to it.
 */
#include "Errors.h"
#include "Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Every call of umask() in this program comes here: the file layer must never set the
// mask to read it, as that would briefly change it for every other thread.
static int umaskCalls = 0;
// Counts the call, then does what the library call would by making the system call directly.
extern "C" mode_t umask(mode_t mask) noexcept
{
    ++umaskCalls;
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace {

class FilesDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X's in place, so the pattern must be a writable array. The folder
        // it makes has mode 0700.
        char pattern[] = "/tmp/morvel-files-XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    void TearDown() override
    {
        // Clears any hooks a test set. The folder gets its write permission back first, since a
        // test may have made it read-only, and remove_all would then fail.
        base::setFileTestHooks({});
        ::chmod(dir.c_str(), 0700);
        fs::remove_all(dir);
    }
    static struct stat statOf(const fs::path& path)
    {
        // Uses lstat, so a symbolic link is reported as itself, not as the file it names.
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // Returns the AppError message, or "<no error>" when the call succeeds, so a missing error
    // shows in the failure output. Other exceptions pass through.
    static std::string errorOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const base::AppError& e) {
            return e.what();
        }
        return "<no error>";
    }
    fs::path dir;
};

} // namespace

// The bytes hold a NUL, so their length is given explicitly. Replacing a file with mode 0640 keeps
// that mode and leaves no temporary file behind.
TEST_F(FilesDir, WriteReplacesWholeAndKeepsPermissions)
{
    const fs::path file = dir / "a.csv";
    base::writeFileAtomically(file, std::string("one\r\n\0two", 9));
    EXPECT_EQ(base::readFileBytes(file), std::string("one\r\n\0two", 9));

    ::chmod(file.c_str(), 0640);
    base::writeFileAtomically(file, "x");
    EXPECT_EQ(base::readFileBytes(file), "x");
    EXPECT_EQ(statOf(file).st_mode & 0777, 0640u);
    EXPECT_EQ(names(), std::vector<std::string> {"a.csv"});
}

// Messages name the action, the path and the system's reason in brackets.
TEST(Files, Errors)
{
    try {
        base::readFileBytes("/nonexistent/dir/list.csv");
        FAIL();
    } catch (const base::AppError& e) {
        EXPECT_STREQ(e.what(), "Cannot open file /nonexistent/dir/list.csv (No such file or directory)");
    }
    try {
        base::writeFileAtomically("/nonexistent/dir/list.csv", "x");
        FAIL();
    } catch (const base::AppError& e) {
        EXPECT_STREQ(e.what(), "Cannot create file /nonexistent/dir/list.csv (No such file or directory)");
    }
}

// ---- Where the bytes go

TEST_F(FilesDir, FifoIsWrittenThroughAndStaysAFifo)
{
    // The reader is opened non-blocking first, so opening the FIFO to write finds a reader. The
    // bytes must go into the FIFO rather than replace it with a regular file.
    const fs::path fifo = dir / "out.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    base::writeFileAtomically(fifo, "a;b\r\n");
    char got[16] {};
    EXPECT_EQ(::read(reader, got, sizeof got), 5);
    EXPECT_STREQ(got, "a;b\r\n");
    ::close(reader);
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
    EXPECT_EQ(names(), std::vector<std::string> {"out.fifo"});
}

TEST_F(FilesDir, CharacterDeviceIsWrittenThrough)
{
    // /dev/null must stay the device, whoever runs the program.
    base::writeFileAtomically("/dev/null", "a;b\r\n");
    EXPECT_TRUE(S_ISCHR(statOf("/dev/null").st_mode));
}

// Links are followed, through relative and chained names, to the final file, which gets the bytes
// while the links themselves stay links. A dangling link gets a new regular file at the path it
// names.
TEST_F(FilesDir, SymbolicLinksAreFollowedToTheFileTheyName)
{
    fs::create_directory(dir / "sub");
    base::writeFileAtomically(dir / "real.csv", "old");
    ::chmod((dir / "real.csv").c_str(), 0640);
    fs::create_symlink("real.csv", dir / "direct");          // relative, same folder
    fs::create_symlink("../direct", dir / "sub" / "chained"); // relative to its own folder
    fs::create_symlink(dir / "new.csv", dir / "dangling");    // absolute, to no file yet

    const struct {
        fs::path written;
        fs::path expectedFile;
        const char* bytes;
    } cases[] = {
        {dir / "direct", dir / "real.csv", "through one link"},
        {dir / "sub" / "chained", dir / "real.csv", "through two links"},
        {dir / "dangling", dir / "new.csv", "a new file at the link's end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        base::writeFileAtomically(c.written, c.bytes);
        EXPECT_TRUE(fs::is_symlink(c.written));
        EXPECT_EQ(base::readFileBytes(c.expectedFile), c.bytes);
        EXPECT_TRUE(S_ISREG(statOf(c.expectedFile).st_mode));
    }
    EXPECT_EQ(statOf(dir / "real.csv").st_mode & 0777, 0640u);
    EXPECT_EQ(names(), (std::vector<std::string> {"dangling", "direct", "new.csv", "real.csv", "sub"}));
}

// A directory, a socket and a loop of links each fail with the reason in brackets, and none of
// them is touched.
TEST_F(FilesDir, OtherKindsOfFileAreRefusedAndLeftAsTheyAre)
{
    fs::create_directory(dir / "folder");
    const fs::path socketPath = dir / "socket";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Copying at most one byte less than the field leaves its last byte zero, since the address
    // was zero-filled.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");

    const struct {
        fs::path path;
        std::string reason;
    } cases[] = {
        {dir / "folder", "Is a directory"},
        {socketPath, "not a regular file, a character device or a FIFO"},
        {dir / "loop1", "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { base::writeFileAtomically(c.path, "x"); }),
                  "Cannot create file " + c.path.string() + " (" + c.reason + ")");
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_socket(socketPath));
    ::close(sock);
    EXPECT_EQ(names(), (std::vector<std::string> {"folder", "loop1", "loop2", "socket"}));
}

// ---- What the replaced file keeps

TEST_F(FilesDir, ReplacedFileKeepsOwnerAndGroup)
{
    // Only root can give a file to other ids. The mode includes the set-group-ID bit (02000),
    // which must also survive the replacement.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another owner";
    const fs::path file = dir / "list.csv";
    base::writeFileAtomically(file, "old");
    ASSERT_EQ(::chown(file.c_str(), 1234, 5678), 0);
    ::chmod(file.c_str(), 02640);
    base::writeFileAtomically(file, "new");
    const struct stat st = statOf(file);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(st.st_mode & 07777, 02640u);
    EXPECT_EQ(base::readFileBytes(file), "new");
}

// With a second hard link, the same inode is rewritten, so the other name sees each content:
// longer, shorter and empty. The link count stays 2.
TEST_F(FilesDir, FileWithHardLinksIsRewrittenInPlace)
{
    const fs::path file = dir / "list.csv";
    const fs::path other = dir / "copy.csv";
    base::writeFileAtomically(file, "short");
    fs::create_hard_link(file, other);
    const ino_t inode = statOf(file).st_ino;

    for (const std::string bytes : {"a much longer text than before\r\n", "s", ""}) {
        base::writeFileAtomically(file, bytes);
        EXPECT_EQ(base::readFileBytes(other), bytes);
        EXPECT_EQ(statOf(file).st_ino, inode);
        EXPECT_EQ(statOf(file).st_nlink, 2u);
    }
    EXPECT_EQ(names(), (std::vector<std::string> {"copy.csv", "list.csv"}));
}

// ---- The temporary file

namespace {

// Writes "new" to `file`, raising `signal` once the temporary file holds it.
void writeRaising(const fs::path& file, int signal)
{
    base::FileTestHooks hooks;
    hooks.temporaryFileWritten = [signal](const fs::path&) { ::raise(signal); };
    base::setFileTestHooks(hooks);
    base::writeFileAtomically(file, "new");
}

// Used only inside a death-test child, since the size limit it sets lasts for the rest of the
// process.
void writePastFileSizeLimit(const fs::path& file)
{
    rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    base::writeFileAtomically(file, std::string(1 << 20, 'x'));
}

} // namespace

// The hook looks at the temporary file once it holds the bytes. It is 0600 at that point, and only
// the finished file takes the target's 0644.
TEST_F(FilesDir, TemporaryFileIsPrivateUntilComplete)
{
    const fs::path file = dir / "list.csv";
    base::writeFileAtomically(file, "old");
    ::chmod(file.c_str(), 0644);
    mode_t modeWhileWritten = 0;
    base::FileTestHooks hooks;
    hooks.temporaryFileWritten = [&](const fs::path& temp) { modeWhileWritten = statOf(temp).st_mode & 07777; };
    base::setFileTestHooks(hooks);
    base::writeFileAtomically(file, "new");
    EXPECT_EQ(modeWhileWritten, 0600u);
    EXPECT_EQ(statOf(file).st_mode & 07777, 0644u);
}

// Each signal raised mid-write must still end the process by that signal. The folder must then
// hold only the target, still reading "old".
TEST_F(FilesDir, TemporaryFileIsRemovedWhenASignalEndsTheProcess)
{
    const fs::path file = dir / "list.csv";
    base::writeFileAtomically(file, "old");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler == SIG_IGN)
            continue; // ignored by whatever started the tests (nohup): it stays ignored, as it should
        EXPECT_EXIT(writeRaising(file, signal), ::testing::KilledBySignal(signal), "");
        EXPECT_EQ(names(), std::vector<std::string> {"list.csv"});
        EXPECT_EQ(base::readFileBytes(file), "old");
    }

    // A write past the file size limit raises SIGXFSZ in the middle of the write.
    EXPECT_EXIT(writePastFileSizeLimit(file), ::testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_EQ(names(), std::vector<std::string> {"list.csv"});
    EXPECT_EQ(base::readFileBytes(file), "old");
}

TEST_F(FilesDir, SignalsTheProgramIgnoresStayIgnored)
{
    // With SIGHUP ignored beforehand, raising it does nothing, so the write completes and the
    // child exits with 0.
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            writeRaising(dir / "list.csv", SIGHUP);
            std::exit(base::readFileBytes(dir / "list.csv") == "new" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FilesDir, NewFileGetsTheUmaskWithoutTheMaskBeingSet)
{
    // The mask is set by the system call directly, so the count starts clean. A new file under
    // mask 027 gets 0666 & ~027 = 0640, which shows the layer learned the mask without calling
    // umask.
    const mode_t before = static_cast<mode_t>(::syscall(SYS_umask, 027));
    umaskCalls = 0;
    base::writeFileAtomically(dir / "new.csv", "x");
    EXPECT_EQ(umaskCalls, 0);
    EXPECT_EQ(statOf(dir / "new.csv").st_mode & 0777, 0640u);
    ::syscall(SYS_umask, before);
}

// ---- A folder that forbids new files

TEST_F(FilesDir, ReadOnlyFolderRewritesAWritableFileInPlace)
{
    // Skipped for root, which can create files in a 0555 folder. For others, an existing file is
    // rewritten in place on the same inode, while a new file fails with Permission denied.
    if (::geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not stop root; see the case with the test hooks";
    const fs::path file = dir / "Morvel.ini";
    base::writeFileAtomically(file, "old settings");
    const ino_t inode = statOf(file).st_ino;
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);

    base::writeFileAtomically(file, "new");
    EXPECT_EQ(base::readFileBytes(file), "new");
    EXPECT_EQ(statOf(file).st_ino, inode);
    EXPECT_EQ(errorOf([&] { base::writeFileAtomically(dir / "Dim.ini", "x"); }),
              "Cannot create file " + (dir / "Dim.ini").string() + " (Permission denied)");
    EXPECT_EQ(names(), std::vector<std::string> {"Morvel.ini"});
}

TEST_F(FilesDir, FolderForbiddingTemporaryFilesRewritesAWritableFileInPlace)
{
    const fs::path file = dir / "Morvel.ini";
    base::writeFileAtomically(file, "old settings");
    ::chmod(file.c_str(), 0640);
    const ino_t inode = statOf(file).st_ino;
    // The hook makes creating the temporary file fail with the given error. For each of these
    // three errors, the existing file is rewritten in place with its inode and mode kept, then
    // given its old bytes back for the next round.
    for (const int error : {EACCES, EPERM, EROFS}) {
        SCOPED_TRACE(error);
        base::FileTestHooks hooks;
        hooks.temporaryFileError = error;
        base::setFileTestHooks(hooks);
        base::writeFileAtomically(file, "new");
        EXPECT_EQ(base::readFileBytes(file), "new");
        EXPECT_EQ(statOf(file).st_ino, inode);
        EXPECT_EQ(statOf(file).st_mode & 0777, 0640u);
        base::writeFileAtomically(file, "old settings");
    }

    // No file to rewrite, or a failure that is not the folder's: the write fails.
    base::FileTestHooks hooks;
    hooks.temporaryFileError = EACCES;
    base::setFileTestHooks(hooks);
    EXPECT_EQ(errorOf([&] { base::writeFileAtomically(dir / "Dim.ini", "x"); }),
              "Cannot create file " + (dir / "Dim.ini").string() + " (Permission denied)");
    // ENOSPC is not the folder refusing new files, so nothing is rewritten in place: the error
    // stands and the file keeps its old bytes.
    hooks.temporaryFileError = ENOSPC;
    base::setFileTestHooks(hooks);
    EXPECT_EQ(errorOf([&] { base::writeFileAtomically(file, "new"); }),
              "Cannot create file " + file.string() + " (No space left on device)");
    EXPECT_EQ(base::readFileBytes(file), "old settings");
    EXPECT_EQ(names(), std::vector<std::string> {"Morvel.ini"});
}

// ---- Reading

TEST_F(FilesDir, ReadingTakesRegularFilesUpToTheLimit)
{
    // The refused cases cover anything but a regular file, files over the limit, a file whose
    // reported size is 0 but whose content passes the limit, and a missing file.
    const fs::path fifo = dir / "list.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path sparse = dir / "huge.csv";
    base::writeFileAtomically(sparse, "");
    fs::resize_file(sparse, base::RecordFileLimit + 1); // a hole: no disk space taken
    base::writeFileAtomically(dir / "1000.csv", std::string(1000, 'x'));
    base::writeFileAtomically(dir / "1001.csv", std::string(1001, 'x'));

    const struct {
        fs::path path;
        std::uint64_t limit;
        std::string reason;
    } refused[] = {
        {fifo, base::RecordFileLimit, "not a regular file"},      // no writer: must not wait
        {"/dev/zero", base::RecordFileLimit, "not a regular file"}, // endless
        {"/dev/null", base::RecordFileLimit, "not a regular file"},
        {dir, base::RecordFileLimit, "Is a directory"},
        {sparse, base::RecordFileLimit, "larger than 2 GB"},
        {dir / "1001.csv", 1000, "larger than 1000 bytes"},
        {"/proc/self/status", 100, "larger than 100 bytes"}, // its size says 0
        {dir / "missing.csv", base::RecordFileLimit, "No such file or directory"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(errorOf([&] { base::readFileBytes(c.path, c.limit); }),
                  "Cannot open file " + c.path.string() + " (" + c.reason + ")");
    }
    // A file of exactly the limit is read whole, so a size equal to the limit is allowed.
    EXPECT_EQ(base::readFileBytes(dir / "1000.csv", 1000).size(), 1000u);
    // Read with the default limit, /proc/self/status comes through in full although its reported
    // size is 0.
    EXPECT_NE(base::readFileBytes("/proc/self/status").find("Umask:"), std::string::npos);
}

// A name made of valid UTF-8 is shown as it is. Bytes that do not form valid UTF-8, such as
// cut-short, overlong and surrogate sequences, are shown as \x with two capital hex digits.
TEST(Files, NamesInMessagesShowBytesThatAreNoUtf8Escaped)
{
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"list.csv", "list.csv"},
        {"списък.csv", "списък.csv"},            // UTF-8
        {"\xF1\xEF\xE8\xF1\xFA\xEA.csv", "\\xF1\\xEF\\xE8\\xF1\\xFA\\xEA.csv"}, // Windows-1251
        {"a\xFF", "a\\xFF"},
        {"\xC3", "\\xC3"},                       // a sequence cut short
        {"\xC0\xAF", "\\xC0\\xAF"},              // overlong '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},     // a surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::shownPath(c.name), c.shown);
        EXPECT_EQ(base::cannotOpenFile(c.name), "Cannot open file " + c.shown);
    }
    EXPECT_EQ(base::cannotCreateFile("a\xFF", "Permission denied"), "Cannot create file a\\xFF (Permission denied)");
}
