/*
 * Talks to CUPS over one HTTP connection per call. lookUpPrinter and requirePrinter resolve a
 * queue name, with an optional instance after a slash, to a CUPS destination. submitPdf creates a
 * job, streams the PDF file into it, and cancels the job if any later step fails. jobStates asks
 * for each job's state by its id. Failures become base::AppError, worded by notAnswering when the
 * server cannot be reached and by refused when a job is not taken. The unique_ptr deleters free
 * connections and destinations when they leave scope, also when an exception is thrown.
 */
#include "PrintSystem.h"

#include "Errors.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace print_system {

namespace {

// Closes the connection when the owning Connection goes out of scope.
struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct DestFree {
    // cupsGetNamedDest returns a single destination, so one entry is freed.
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

// Waits this long for the print system to answer a connection.
constexpr int ConnectMilliseconds = 30000;

std::string lastError()
{
    const char* text = cupsLastErrorString();
    // When libcups gives no text, the name of the last IPP status stands in its place.
    return text && *text ? text : ippErrorString(cupsLastError());
}

// The print server as a user names it: its socket, or its host and port.
std::string serverName()
{
    const std::string server = cupsServer();
    // A server starting with '/' is a local socket and is shown as it is; otherwise the port is
    // added, as in "localhost:631".
    return server.starts_with('/') ? server : server + ":" + std::to_string(ippPort());
}

// A connection to the print system; the reason it could not be made otherwise (as
// libcups tells it: errno is no longer the connect's by then).
Connection connect(std::string& reason)
{
    // Connects to the user's configured server and port with their encryption setting, in blocking
    // mode, giving up after ConnectMilliseconds.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                ConnectMilliseconds, nullptr);
    if (!http)
        reason = serverName() + ": " + lastError();
    return Connection(http);
}

[[noreturn]] void notAnswering(const std::string& reason)
{
    throw base::AppError("the print system does not answer (" + reason + ")");
}

// A connection to the print system; throws when it does not answer.
Connection requireConnection()
{
    std::string reason;
    Connection http = connect(reason);
    if (!http)
        notAnswering(reason);
    return http;
}

// The queue and the instance of a name such as "Office/duplex".
std::pair<std::string, std::string> queueAndInstance(const std::string& printer)
{
    // "Office/duplex" gives ("Office", "duplex"); "Office" gives ("Office", "").
    const auto slash = printer.find('/');
    if (slash == std::string::npos)
        return {printer, {}};
    return {printer.substr(0, slash), printer.substr(slash + 1)};
}

// The printer as the print system describes it, or nothing with the lookup's outcome.
Dest findDest(http_t* http, const std::string& printer, PrinterLookup& lookup)
{
    const auto [queue, instance] = queueAndInstance(printer);
    // An empty instance is passed as null, which asks for the queue itself.
    Dest dest(cupsGetNamedDest(http, queue.c_str(), instance.empty() ? nullptr : instance.c_str()));
    if (dest) {
        lookup.found = PrinterFound::Yes;
    } else if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND || cupsLastError() <= IPP_STATUS_OK_CONFLICTING) {
        lookup.found = PrinterFound::NoSuchPrinter;
    } else {
        lookup.found = PrinterFound::NotAnswering;
        lookup.reason = lastError();
    }
    return dest;
}

std::string destOption(const cups_dest_t& dest, const char* name)
{
    const char* value = cupsGetOption(name, dest.num_options, dest.options);
    // A missing option reads as an empty string.
    return value ? value : "";
}

// The printer as the print system describes it; throws when there is none or the
// print system does not answer.
Dest requireDest(http_t* http, const std::string& printer)
{
    PrinterLookup lookup;
    Dest dest = findDest(http, printer, lookup);
    // The unreachable server is checked first, so that it is not reported as a missing printer.
    if (lookup.found == PrinterFound::NotAnswering)
        notAnswering(lookup.reason);
    if (!dest)
        throw base::AppError("there is no printer named '" + printer + "'");
    return dest;
}

[[noreturn]] void refused(const std::string& printer, const std::string& reason)
{
    throw base::AppError("the print system did not take the job for printer '" + printer + "' (" + reason + ")");
}

} // namespace

PrinterLookup lookUpPrinter(const std::string& printer)
{
    PrinterLookup lookup;
    // If no connection can be made, connect has already filled in the reason, and found keeps its
    // default of NotAnswering.
    const Connection http = connect(lookup.reason);
    if (!http)
        return lookup;
    // Only the lookup's outcome is wanted; the destination is freed at once.
    findDest(http.get(), printer, lookup);
    return lookup;
}

void requirePrinter(const std::string& printer)
{
    requireDest(requireConnection().get(), printer);
}

SubmittedJob submitPdf(const std::string& printer, const std::string& pdfPath, const JobOptions& options)
{
    const Connection http = requireConnection();
    const Dest dest = requireDest(http.get(), printer);

    int count = 0;
    cups_option_t* cupsOptions = nullptr;
    // Copies are always sent; Collate is sent only when there is more than one copy, where it has
    // an effect.
    count = cupsAddOption("copies", std::to_string(options.copies).c_str(), count, &cupsOptions);
    if (options.copies > 1)
        count = cupsAddOption("Collate", options.collate ? "True" : "False", count, &cupsOptions);
    // Empty sides or media are left out, so the printer's own defaults apply.
    if (!options.sides.empty())
        count = cupsAddOption("sides", options.sides.c_str(), count, &cupsOptions);
    if (!options.media.empty())
        count = cupsAddOption("media", options.media.c_str(), count, &cupsOptions);

    // The destination's name is the queue without the instance, and it is used for every later
    // request.
    const std::string queue = dest->name;
    const int job = cupsCreateJob(http.get(), queue.c_str(), options.title.c_str(), count, cupsOptions);
    // The options are freed whether or not the job was created.
    cupsFreeOptions(count, cupsOptions);
    // Job id 0 means nothing was created, so there is nothing to cancel before throwing.
    if (job == 0)
        refused(printer, lastError());

    // From here a failure cancels the job the print system holds, so no part prints.
    auto fail = [&](const std::string& why) {
        // Cancels the held job; refused then throws, so no step after a failure runs.
        cupsCancelJob2(http.get(), queue.c_str(), job, 0);
        refused(printer, why);
    };
    // The final argument marks this PDF as the job's last and only document.
    if (cupsStartDocument(http.get(), queue.c_str(), job, options.title.c_str(), CUPS_FORMAT_PDF, 1)
        != HTTP_STATUS_CONTINUE)
        fail(lastError());
    const int fd = ::open(pdfPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(std::strerror(errno));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // errno is saved before close, which may change it.
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            fail(std::strerror(error));
        }
        if (n == 0)
            break;
        if (cupsWriteRequestData(http.get(), buffer, static_cast<std::size_t>(n)) != HTTP_STATUS_CONTINUE) {
            ::close(fd);
            fail(lastError());
        }
    }
    ::close(fd);
    // Any status above the success range means the server did not accept the document.
    if (cupsFinishDocument(http.get(), queue.c_str()) > IPP_STATUS_OK_CONFLICTING)
        fail(lastError());

    // The job is in the queue. A stopped printer keeps it there until it is started.
    PrinterLookup after;
    // A failed lookup here leaves now empty, and the job, already queued, is returned without a
    // note.
    const Dest now = findDest(http.get(), printer, after);
    // CUPS gives printer-state as the decimal text of the IPP state, so it is compared with the
    // number written out.
    if (now && destOption(*now, "printer-state") == std::to_string(IPP_PSTATE_STOPPED))
        return {job, "the job waits in the queue of a stopped printer '" + printer + "'"};
    return {job, {}};
}

std::vector<JobState> jobStates(const std::vector<int>& jobs)
{
    std::vector<JobState> states;
    if (jobs.empty())
        return states;
    const Connection http = requireConnection();
    for (const int job : jobs) {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        // The job is named by a job URI on the local server, built from its id.
        const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
        // cupsDoRequest frees the request; the response, possibly null, is deleted below after the
        // state has been read.
        ipp_t* response = cupsDoRequest(http.get(), request, "/");
        const ipp_status_t status = cupsLastError();
        ipp_attribute_t* state = response ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM) : nullptr;
        const int value = state ? ippGetInteger(state, 0) : 0;
        ippDelete(response);
        // NOT_FOUND, or a success with no job-state, means the server no longer knows the job;
        // this is checked before the error test so that such a job is not taken for a failure.
        if (status == IPP_STATUS_ERROR_NOT_FOUND || (status <= IPP_STATUS_OK_CONFLICTING && !state)) {
            states.push_back(JobState::Forgotten);
            continue;
        }
        // Any other error ends the whole query with a throw, and the states gathered so far are
        // lost.
        if (status > IPP_STATUS_OK_CONFLICTING)
            notAnswering(lastError());
        switch (value) {
        case IPP_JSTATE_PENDING: states.push_back(JobState::Pending); break;
        case IPP_JSTATE_HELD: states.push_back(JobState::Held); break;
        case IPP_JSTATE_PROCESSING: states.push_back(JobState::Processing); break;
        case IPP_JSTATE_STOPPED: states.push_back(JobState::Stopped); break;
        case IPP_JSTATE_CANCELED: states.push_back(JobState::Cancelled); break;
        case IPP_JSTATE_ABORTED: states.push_back(JobState::Aborted); break;
        case IPP_JSTATE_COMPLETED: states.push_back(JobState::Completed); break;
        // Any job-state value outside the known ones is reported as Forgotten.
        default: states.push_back(JobState::Forgotten); break;
        }
    }
    return states;
}

} // namespace print_system
