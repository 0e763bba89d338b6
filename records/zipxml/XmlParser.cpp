#include "XmlParser.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <bit>
#include <cstring>
#include <mutex>
#include <vector>

#include "SharedStrings.h"
#include "ZipPackage.h"

namespace records::zipxml {
namespace {

std::string_view view(const xmlChar* text) { return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view(); }

// The bytes of `word` that are `byte`, each as its high bit; the lowest bit set is
// exact (bits above a match may be set by its borrow).
uint64_t bytesOf(uint64_t word, unsigned char byte)
{
    constexpr uint64_t Ones = 0x0101010101010101;
    const uint64_t x = word ^ (Ones * byte);
    return (x - Ones) & ~x & (Ones << 7);
}

// The first quote or '>' in [p, end), or end: eight bytes at a time.
const char* nextInTag(const char* p, const char* end)
{
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (const uint64_t found = bytesOf(word, '"') | bytesOf(word, '>') | bytesOf(word, '\''))
                return p + std::countr_zero(found) / 8;
            p += 8;
        }
    }
    while (p < end && *p != '"' && *p != '>' && *p != '\'')
        ++p;
    return p;
}

} // namespace

const std::string_view* XmlElement::attribute(std::string_view name, int ns) const
{
    for (const XmlAttribute& a : attributes)
        if (a.ns == ns && a.name == name)
            return &a.value;
    return nullptr;
}

int XmlParser::lookUpNamespace(const unsigned char* uri)
{
    // The parser keeps each URI once, so a pointer met before needs no comparison.
    for (const auto& [pointer, ns] : known_)
        if (pointer == uri)
            return ns;
    int ns = OtherNamespace;
    for (std::size_t i = 0; i < namespaces_.size(); ++i)
        if (namespaces_[i] == view(uri))
            ns = static_cast<int>(i);
    if (known_.size() < 64)
        known_.emplace_back(uri, ns);
    return ns;
}

struct XmlParser::Callbacks {
    // Runs `work` for the parser unless it has stopped; an exception stops it.
    template <class Work>
    static void guarded(void* context, Work work)
    {
        auto* parser = static_cast<XmlParser*>(context);
        if (parser->stopped_)
            return;
        try {
            work(*parser);
        } catch (...) {
            parser->exception_ = std::current_exception();
            parser->stop();
        }
    }

    static void startElement(void* context, const xmlChar* name, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                             int attributeCount, int, const xmlChar** attributes)
    {
        guarded(context, [&](XmlParser& parser) {
            std::vector<XmlAttribute>& list = parser.attributes_;
            list.clear();
            // Five pointers an attribute: local name, prefix, URI, value and its end.
            for (int i = 0; i < attributeCount; ++i) {
                const xmlChar* const* a = attributes + 5 * i;
                list.push_back({view(a[0]), parser.namespaceOf(a[2]),
                                std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3]))});
            }
            parser.handler_.start({view(name), parser.namespaceOf(uri), list});
        });
    }

    static void endElement(void* context, const xmlChar* name, const xmlChar*, const xmlChar* uri)
    {
        guarded(context, [&](XmlParser& parser) { parser.handler_.end(view(name), parser.namespaceOf(uri)); });
    }

    static void characters(void* context, const xmlChar* text, int length)
    {
        guarded(context, [&](XmlParser& parser) {
            parser.handler_.text(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
        });
    }

    // A document type declaration: the parse ends before its declarations are read.
    static void internalSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        auto* parser = static_cast<XmlParser*>(context);
        parser->fail("the part " + parser->partName_ + " declares a document type, which no workbook part does");
    }

    // The next bytes of the part for the parser; -1 stops it when the part is damaged.
    static int read(void* context, char* buffer, int size)
    {
        auto* parser = static_cast<XmlParser*>(context);
        if (parser->stopped_ || size <= 0)
            return 0;
        try {
            const std::size_t n = parser->part_->read(buffer, static_cast<std::size_t>(size));
            parser->bytesRead_ += n;
            if (!parser->countAttributes(buffer, n)) {
                parser->error_ = "the part " + parser->partName_ + " gives an element more than "
                    + std::to_string(MaxAttributes) + " attributes";
                parser->stopped_ = true;
                return -1;
            }
            return static_cast<int>(n);
        } catch (...) {
            // Stopping the parser here would free the buffer it is reading into: the
            // error ends the parse, and no callback runs after it.
            parser->exception_ = std::current_exception();
            parser->stopped_ = true;
            return -1;
        }
    }

    // Only the five entities of XML itself are known; any other is an error.
    static xmlEntityPtr entity(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }

    static void error(void* context, xmlErrorPtr error)
    {
        auto* parser = static_cast<XmlParser*>(context);
        if (!error || error->level < XML_ERR_ERROR || parser->stopped_)
            return;
        const auto* parsing = static_cast<xmlParserCtxtPtr>(parser->context_);
        if (parsing && xmlDictGetUsage(parsing->dict) > MaxNameBytes) {
            parser->fail("the part " + parser->partName_ + " uses more names than a workbook part does (over "
                         + std::to_string(MaxNameBytes >> 10) + " KB of them)");
            return;
        }
        std::string message = error->message ? error->message : "an error";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        parser->fail("the part " + parser->partName_ + " is not well-formed XML (line " + std::to_string(error->line)
                     + ": " + message + ")");
    }
};

XmlParser::XmlParser(XmlHandler& handler, std::span<const std::string_view> namespaces)
    : handler_(handler), namespaces_(namespaces)
{
}

XmlParser::~XmlParser()
{
    if (context_)
        xmlFreeParserCtxt(static_cast<xmlParserCtxtPtr>(context_));
}

void XmlParser::fail(std::string reason)
{
    if (error_.empty())
        error_ = std::move(reason);
    stop();
}

void XmlParser::stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    if (context_)
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context_));
}

void XmlParser::check()
{
    if (exception_)
        std::rethrow_exception(exception_);
    if (!error_.empty())
        throw WorkbookError(error_);
}

void XmlParser::parse(ZipPart& part)
{
    static std::once_flag initialised;
    std::call_once(initialised, xmlInitParser);

    partName_ = part.name();
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = Callbacks::startElement;
    sax.endElementNs = Callbacks::endElement;
    sax.characters = Callbacks::characters;
    sax.ignorableWhitespace = Callbacks::characters;
    sax.cdataBlock = Callbacks::characters;
    sax.internalSubset = Callbacks::internalSubset;
    sax.getEntity = Callbacks::entity;
    sax.serror = Callbacks::error;

    // The parser pulls the part's bytes as it needs them.
    part_ = &part;
    xmlParserCtxtPtr context
        = xmlCreateIOParserCtxt(&sax, this, Callbacks::read, nullptr, this, XML_CHAR_ENCODING_NONE);
    if (!context)
        throw std::bad_alloc();
    context_ = context;
    xmlCtxtUseOptions(context, XML_PARSE_NONET);
    // The names the parser files: a workbook part uses a few hundred.
    xmlDictSetLimit(context->dict, MaxNameBytes);
    xmlParseDocument(context);
    part_ = nullptr;
    check();
    if (!stopped_ && !context->wellFormed)
        throw WorkbookError("the part " + partName_ + " is not well-formed XML");
    // A handler that stopped early leaves the rest unread: it is checked all the same.
    part.readToEnd();
}

bool XmlParser::countAttributes(const char* bytes, std::size_t size)
{
    const char* p = bytes;
    const char* const end = bytes + size;
    while (p < end) {
        switch (scan_) {
        case Scan::Text:
            if (*p != '<') { // mostly the next tag follows at once
                p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
                if (!p)
                    return true;
            }
            ++p;
            scan_ = Scan::Open;
            break;
        case Scan::Open:
            if (*p == '!') {
                scan_ = Scan::Bang;
                ++p;
                break;
            }
            if (*p == '?') {
                scan_ = Scan::Skip;
                closing_ = '?';
                closingNeeded_ = 1;
                closingSeen_ = 0;
                ++p;
                break;
            }
            scan_ = Scan::Tag;
            tagAttributes_ = 0;
            [[fallthrough]];
        case Scan::Tag:
            // Each attribute's value opens with a quote; the tag ends with a '>' outside
            // them.
            for (;;) {
                p = nextInTag(p, end);
                if (p == end)
                    return true;
                if (*p++ == '>') {
                    scan_ = Scan::Text;
                    break;
                }
                if (++tagAttributes_ > MaxAttributes)
                    return false;
                quote_ = p[-1];
                const char* closing = static_cast<const char*>(std::memchr(p, quote_, static_cast<std::size_t>(end - p)));
                if (!closing) {
                    scan_ = Scan::Value;
                    return true;
                }
                p = closing + 1;
            }
            break;
        case Scan::Value:
            p = static_cast<const char*>(std::memchr(p, quote_, static_cast<std::size_t>(end - p)));
            if (!p)
                return true;
            ++p;
            scan_ = Scan::Tag;
            break;
        case Scan::Bang:
            // "<!--" a comment, "<![CDATA[" a section, anything else a declaration.
            closing_ = *p == '-' ? '-' : *p == '[' ? ']' : 0;
            closingNeeded_ = closing_ ? 2 : 0;
            closingSeen_ = 0;
            scan_ = Scan::Skip;
            ++p;
            break;
        case Scan::Skip:
            for (; p < end; ++p) {
                if (*p == '>' && closingSeen_ >= closingNeeded_) {
                    scan_ = Scan::Text;
                    ++p;
                    break;
                }
                closingSeen_ = closing_ && *p == closing_ ? std::min(closingSeen_ + 1, closingNeeded_) : 0;
            }
            break;
        }
    }
    return true;
}

} // namespace records::zipxml
