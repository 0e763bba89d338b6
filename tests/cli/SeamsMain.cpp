// morvel-batch as the tests build it: MORVEL_TEST_SEAM=POINT:DIR holds the program where
// it reaches POINT (base/Seams.h) until the test lets it go, through two FIFOs the test
// made in DIR: the program writes the point's name into DIR/reached, then waits for a
// byte from DIR/release. Every other point passes.
#include "Commands.h"
#include "Seams.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string heldPoint;
std::string seamDir;

void holdAt(const char* point)
{
    if (heldPoint != point)
        return;
    heldPoint.clear(); // once
    const int reached = ::open((seamDir + "/reached").c_str(), O_WRONLY | O_CLOEXEC);
    if (reached >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(reached, point, std::strlen(point));
        ::close(reached);
    }
    const int release = ::open((seamDir + "/release").c_str(), O_RDONLY | O_CLOEXEC);
    if (release >= 0) {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(release, &byte, 1);
        ::close(release);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* seam = std::getenv("MORVEL_TEST_SEAM")) {
        const std::string setting = seam;
        const std::size_t colon = setting.find(':');
        if (colon != std::string::npos) {
            heldPoint = setting.substr(0, colon);
            seamDir = setting.substr(colon + 1);
            seams::setHook(holdAt);
        }
    }
    return batchMain(argc, argv);
}
