#pragma once
// The parts of a workbook package read as XML, as a stream of elements and texts
// (libxml2's SAX parser), never as a tree: a sheet costs the memory of one row.
//
// A part is XML as the packages write it, or it is refused (WorkbookError): not well
// formed, nested deeper than 256 elements, or declaring a document type. A workbook
// part never declares one, so a declaration ends the parse before any of its entities
// is read; entities other than the five of XML are errors, and nothing outside the part
// (no file, no network) is ever loaded.
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace records::zipxml {

class ZipPart;

struct XmlAttribute {
    std::string_view name;      // local name
    std::string_view namespaceUri;
    std::string_view value;     // UTF-8, entities replaced
};

struct XmlElement {
    std::string_view name; // local name
    std::string_view namespaceUri;
    std::span<const XmlAttribute> attributes;

    // The value of the attribute `name` in the namespace `namespaceUri` ("" for none),
    // or nullptr when the element has none.
    const std::string_view* attribute(std::string_view name, std::string_view namespaceUri = {}) const;
};

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void start(const XmlElement& element) = 0;
    virtual void end(std::string_view name, std::string_view namespaceUri) = 0;
    // Character data (UTF-8) inside the current element, possibly in several pieces.
    virtual void text(std::string_view utf8) = 0;
};

// Parses one part, handing its elements to `handler` as they come. An exception from
// the handler ends the parse and passes on; so does a call of stop(), without one.
class XmlParser {
public:
    explicit XmlParser(XmlHandler& handler);
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    // Reads the part to its end, or until stop().
    void parse(ZipPart& part);
    // From the handler: the rest of the part is not read.
    void stop();
    // How many bytes of the part have been handed to the parser.
    uint64_t bytesRead() const { return bytesRead_; }

    // The parser's callbacks, for the C library.
    struct Callbacks;

private:
    void fail(std::string reason);
    void check();

    XmlHandler& handler_;
    void* context_ = nullptr; // xmlParserCtxtPtr
    std::string error_;
    std::exception_ptr exception_;
    bool stopped_ = false;
    uint64_t bytesRead_ = 0;
    std::string partName_;
};

} // namespace records::zipxml
