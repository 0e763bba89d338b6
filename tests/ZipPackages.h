/*
 * Builds zip archives byte by byte so a test controls every header field, including fields that
 * disagree with the data, and assembles small spreadsheet packages on top of them. package() turns
 * a list of Entry values into bytes. It deflates each entry with deflated() unless the entry is
 * stored or carries its own stream, and it writes every integer through le(). Xlsx holds the XML
 * pieces a test varies, and entries() expands them into the parts of a one-sheet workbook. ods()
 * wraps rows in a single-table content part behind a stored mimetype entry.
 */
#pragma once
// Zip packages made by the tests, byte by byte, so that a test can state any field a
// damaged or hostile package may lie in; and small .xlsx and .ods workbooks built from
// their XML.
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testzip {

// One member of a package: its name, its uncompressed bytes, and the choices that make its headers
// or stream differ from what the data alone would give.
struct Entry {
    std::string name;
    std::string data;
    bool deflate = true;
    uint16_t flags = 0;                 // bit 0: encrypted
    std::optional<uint32_t> statedSize = {}; // the size the headers state, when it lies
    std::optional<std::string> deflatedData = {}; // a deflated stream damaged on purpose
};

// Writes the low `bytes` bytes of value, least significant first: le(0x0102, 2) gives the byte
// 0x02 and then 0x01, and any higher bytes are dropped.
inline std::string le(uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}

// Raw deflate, as zip entries hold it.
inline std::string deflated(const std::string& data)
{
    z_stream stream {};
    // A negative window size makes zlib write a bare deflate stream with no header or checksum,
    // which is the form zip entries carry.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The buffer holds deflateBound's worst case plus some slack, so a single Z_FINISH call can
    // write the whole stream.
    std::string out(deflateBound(&stream, data.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Writes each entry as a local header followed by its data and collects one directory record per
// entry. It ends with the directory and a closing record that states the entry count, the
// directory's size and where the directory starts.
inline std::string package(const std::vector<Entry>& entries)
{
    std::string out, directory;
    for (const Entry& e : entries) {
        const std::string data = e.deflatedData ? *e.deflatedData : e.deflate ? deflated(e.data) : e.data;
        // The checksum always covers the uncompressed data, even when deflatedData replaces the
        // stream, so a damaged stream still states the checksum of what it should hold.
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        // statedSize lies only about the uncompressed size; the compressed size below is always
        // the real length of the bytes written.
        const uint32_t size = e.statedSize.value_or(static_cast<uint32_t>(e.data.size()));
        // These are the fields that the local header and the directory record share: version,
        // flags, method, a zero time and date, checksum, both sizes, name length and a zero extra
        // length.
        const std::string common = le(20, 2) + le(e.flags, 2) + le(e.deflate ? 8 : 0, 2) + le(0, 4) + le(crc, 4)
            + le(data.size(), 4) + le(size, 4) + le(e.name.size(), 2) + le(0, 2);
        // out.size() is read before this entry's local header is appended, so it is the offset the
        // directory record points back to.
        directory += le(0x02014b50, 4) + le(20, 2) + common + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4)
            + le(out.size(), 4) + e.name;
        out += le(0x04034b50, 4) + common + e.name + data;
    }
    // The entry counts take two bytes each, and the directory's offset is the length of everything
    // written before it.
    return out + directory + le(0x06054b50, 4) + le(0, 4) + le(entries.size(), 2) + le(entries.size(), 2)
        + le(directory.size(), 4) + le(out.size(), 4) + le(0, 2);
}

// ---- .xlsx

inline const std::string Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const std::string Relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline const std::string PackageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";

struct Xlsx {
    std::string sheetData;     // the content of <sheetData>
    std::string sharedStrings; // the <si> elements; no part when empty
    std::string numberFormats; // <numFmt> elements
    std::string cellFormats = "<xf numFmtId=\"0\"/>"; // the <xf> elements of cellXfs
    std::string workbookProperties;                    // attributes of <workbookPr>
    std::string mainNamespace = Main;
    std::string relationshipsNamespace = Relationships; // of r:id and of the types
    bool backslashes = false;                           // entry names written with '\'

    std::string sheet() const
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + mainNamespace + "\"><sheetData>"
            + sheetData + "</sheetData></worksheet>";
    }

    std::vector<Entry> entries() const
    {
        // The relationship types follow the relationships namespace: the default namespace keeps
        // its own URI prefix, and any other namespace gets the purl.oclc.org prefix.
        const std::string types = relationshipsNamespace == Relationships
            ? "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            : "http://purl.oclc.org/ooxml/officeDocument/relationships/";
        const auto relationship = [&](const char* id, const char* type, const char* target) {
            return std::string("<Relationship Id=\"") + id + "\" Type=\"" + types + type + "\" Target=\"" + target + "\"/>";
        };
        // The workbook's r:id rId1 names the sheet through xl/_rels/workbook.xml.rels, and the
        // styles part is always written, even when numFmts is empty.
        std::vector<Entry> parts {
            {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
            {"_rels/.rels", "<?xml version=\"1.0\"?><Relationships xmlns=\"" + PackageRelationships + "\">"
                                + relationship("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"},
            {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns=\"" + mainNamespace + "\" xmlns:r=\""
                                    + relationshipsNamespace + "\"><workbookPr " + workbookProperties
                                    + "/><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<?xml version=\"1.0\"?><Relationships xmlns=\"" + PackageRelationships + "\">"
                 + relationship("rId1", "worksheet", "worksheets/sheet1.xml") + relationship("rId2", "styles", "styles.xml")
                 + (sharedStrings.empty() ? "" : relationship("rId3", "sharedStrings", "sharedStrings.xml"))
                 + "</Relationships>"},
            {"xl/styles.xml", "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + mainNamespace + "\"><numFmts>" + numberFormats
                                  + "</numFmts><cellXfs>" + cellFormats + "</cellXfs></styleSheet>"},
            {"xl/worksheets/sheet1.xml", sheet()},
        };
        // This part is added only when rId3 was written above, so the part and its reference come
        // and go together.
        if (!sharedStrings.empty())
            parts.push_back({"xl/sharedStrings.xml",
                             "<?xml version=\"1.0\"?><sst xmlns=\"" + mainNamespace + "\">" + sharedStrings + "</sst>"});
        // Only entry names change here; the targets inside the relationship parts keep their
        // forward slashes.
        if (backslashes)
            for (Entry& part : parts)
                for (char& c : part.name)
                    if (c == '/')
                        c = '\\';
        return parts;
    }

    std::string bytes() const { return package(entries()); }
};

// ---- .ods

inline std::string odsContent(const std::string& tables, const std::string& settings = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
           " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
           " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
           " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
           " xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\">"
           "<office:body><office:spreadsheet>"
        + settings + tables + "</office:spreadsheet></office:body></office:document-content>";
}

// An .ods package of one content part: `rows` inside one table named S.
inline std::string ods(const std::string& rows, const std::string& settings = "")
{
    // The mimetype entry comes first and is stored rather than deflated.
    return package({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", false},
                    {"content.xml", odsContent("<table:table table:name=\"S\">" + rows + "</table:table>", settings)}});
}

} // namespace testzip
