#pragma once
// The parts of a workbook package read as XML, as a stream of elements and texts
// (libxml2's SAX parser), never as a tree: a sheet costs the memory of one row.
//
// A part is XML as the packages write it, or it is refused (WorkbookError): not well
// formed, nested deeper than 256 elements, declaring a document type, giving one element
// more than MaxAttributes attributes, or using more distinct names (of elements,
// attributes and namespaces) than fit in MaxNameBytes. A workbook part never declares a
// document type, so a declaration ends the parse before any of its entities is read;
// entities other than the five of XML are errors, and nothing outside the part (no
// file, no network) is ever loaded. The bounds keep the parser's work in line with the
// part's size: it compares each attribute with those before it, and files every name
// in a table whose lookups slow down as it fills. A part is read to its end, so that
// its bytes are checked (ZipPart).
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace records::zipxml {

class ZipPart;

// A namespace as a handler knows it: the index of its URI in the list the parser was
// given, NoNamespace for a name without one, OtherNamespace for any other URI. Numbers
// compare faster than the long URIs, which every element of a sheet repeats.
inline constexpr int NoNamespace = -1;
inline constexpr int OtherNamespace = -2;

inline constexpr int MaxAttributes = 1000;
inline constexpr std::size_t MaxNameBytes = std::size_t {1} << 16;

struct XmlAttribute {
    std::string_view name; // local name
    int ns = NoNamespace;
    std::string_view value; // UTF-8, entities replaced
};

struct XmlElement {
    std::string_view name; // local name
    int ns = NoNamespace;
    std::span<const XmlAttribute> attributes;

    // The value of the attribute `name` in the namespace `ns`, or nullptr when the
    // element has none.
    const std::string_view* attribute(std::string_view name, int ns = NoNamespace) const;
};

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void start(const XmlElement& element) = 0;
    virtual void end(std::string_view name, int ns) = 0;
    // Character data (UTF-8) inside the current element, possibly in several pieces.
    virtual void text(std::string_view utf8) = 0;
};

// Parses one part, handing its elements to `handler` as they come. An exception from
// the handler ends the parse and passes on; so does a call of stop(), without one.
class XmlParser {
public:
    // `namespaces`: the URIs the handler tells apart, which must outlive the parser.
    XmlParser(XmlHandler& handler, std::span<const std::string_view> namespaces);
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
    // Counts the attributes of each start tag in the bytes handed to the parser; false
    // when one passes MaxAttributes.
    bool countAttributes(const char* bytes, std::size_t size);
    // The namespace of a URI as the parser hands it over (one pointer per URI).
    int namespaceOf(const unsigned char* uri)
    {
        if (!uri)
            return NoNamespace;
        for (const auto& [pointer, ns] : recent_)
            if (pointer == uri)
                return ns;
        const int ns = lookUpNamespace(uri);
        recent_[nextRecent_++ % recent_.size()] = {uri, ns};
        return ns;
    }
    int lookUpNamespace(const unsigned char* uri);

    XmlHandler& handler_;
    std::span<const std::string_view> namespaces_;
    std::vector<std::pair<const unsigned char*, int>> known_; // URIs met, by pointer
    // The few URIs a part uses, looked up without a call.
    std::array<std::pair<const unsigned char*, int>, 8> recent_ {};
    std::size_t nextRecent_ = 0;
    std::vector<XmlAttribute> attributes_;
    void* context_ = nullptr; // xmlParserCtxtPtr
    std::string error_;
    std::exception_ptr exception_;
    bool stopped_ = false;
    ZipPart* part_ = nullptr; // being parsed
    uint64_t bytesRead_ = 0;
    std::string partName_;
    // Where the attribute count stands between pieces of the part: in text, after a
    // '<', after "<!", in a tag, in an attribute's value, or in markup that ends with
    // one or two of `closing_` and a '>' (a comment, a CDATA section, an instruction).
    enum class Scan { Text, Open, Bang, Tag, Value, Skip } scan_ = Scan::Text;
    char quote_ = 0;            // Value: the quote that ends it
    int tagAttributes_ = 0;     // Tag: its attributes so far
    char closing_ = 0;          // Skip: '-', ']', '?', or 0 for a bare '>'
    int closingNeeded_ = 0, closingSeen_ = 0;
};

} // namespace records::zipxml
