#!/usr/bin/env python3
"""Writes the hostile shapes of workbooks the readers refuse or take with care into a
corpus folder, as seeds beside those of the test workbooks:

    fuzz/make-hostile-seeds.py CORPUS     (CORPUS/xlsx, ods, xml, stream and file)

- xlsx: line breaks and control characters in cells (escaped, as characters, in shared
  strings), dates before 30 December 1899, a stored part changed after its CRC, names
  given twice (also in other letters), a part that is a folder too, names too long or
  too deep or with a NUL, a local header that disagrees, a stored part whose sizes
  disagree, an element of 1001 attributes, too many names, many relationships to one
  part, two parts of shared strings, a worksheet relationship to the styles, many empty
  shared strings;
- ods: paragraphs, line breaks, tabs and U+2028 in cells, dates before 1899;
- xml: the same shapes as single parts for fuzz_workbookxml (its kind byte first);
- stream and file: .xls cells and shared strings with CR LF, U+2028 and NULs, and a
  table of many empty strings, as workbook streams and as compound documents.

Only the Python standard library; the zip packages are written byte by byte.
"""
import importlib.machinery
import os
import struct
import sys
import types
import zlib

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


# ---- zip packages -----------------------------------------------------------------

def package(entries):
    """entries: (name bytes, data bytes, deflate, stated size or None)."""
    out, directory = b"", b""
    for name, data, deflate, stated in entries:
        packed = zlib.compress(data, 9)[2:-4] if deflate else data
        crc = zlib.crc32(data)
        size = len(data) if stated is None else stated
        common = struct.pack("<HHHIIIIHH", 20, 0, 8 if deflate else 0, 0, crc, len(packed), size, len(name), 0)
        directory += struct.pack("<IH", 0x02014B50, 20) + common + struct.pack("<HHHII", 0, 0, 0, 0, len(out)) + name
        out += struct.pack("<I", 0x04034B50) + common + name + packed
    return out + directory + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory),
                                         len(out), 0)


def rel(rid, kind, target):
    return '<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % (rid, REL, kind, target)


def sheet(rows):
    return '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (MAIN, rows)


def strings(items):
    return '<sst xmlns="%s">%s</sst>' % (MAIN, items)


STYLES = '<styleSheet xmlns="%s"><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>' % MAIN


def xlsx_entries(rows, shared="<si><t>x</t></si>", extra_rels="", sheet_target="worksheets/sheet1.xml",
                 deflate=True):
    parts = [
        ("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'),
        ("_rels/.rels", '<Relationships xmlns="%s">%s</Relationships>' % (PKG, rel("rId1", "officeDocument",
                                                                                 "xl/workbook.xml"))),
        ("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="S" sheetId="1" r:id="rId1"/>'
                            '</sheets></workbook>' % (MAIN, REL)),
        ("xl/_rels/workbook.xml.rels", '<Relationships xmlns="%s">%s%s%s%s</Relationships>'
         % (PKG, rel("rId1", "worksheet", sheet_target), rel("rId2", "styles", "styles.xml"),
            rel("rId3", "sharedStrings", "sharedStrings.xml"), extra_rels)),
        ("xl/styles.xml", STYLES),
        ("xl/sharedStrings.xml", strings(shared)),
        ("xl/worksheets/sheet1.xml", sheet(rows)),
    ]
    return [[name.encode(), data.encode(), deflate, None] for name, data in parts]


def xlsx(rows, **kw):
    return package(xlsx_entries(rows, **kw))


def entry(entries, name):
    return next(e for e in entries if e[0] == name.encode())


def ods(rows):
    content = ('<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
               'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>'
               '<table:table table:name="S">%s</table:table></office:spreadsheet></office:body>'
               '</office:document-content>' % rows)
    return package([[b"mimetype", b"application/vnd.oasis.opendocument.spreadsheet", False, None],
                    [b"content.xml", content.encode(), True, None]]), content


# ---- .xls workbook streams --------------------------------------------------------

def record(rid, data):
    return struct.pack("<HH", rid, len(data)) + data


def wide(text):
    return struct.pack("<HB", len(text), 1) + text.encode("utf-16-le")


def workbook_stream(sst, cells):
    bof = lambda kind: record(0x0809, struct.pack("<HH", 0x0600, kind) + bytes(12))
    eof = record(0x000A, b"")
    head = bof(0x0005) + sst
    sheets = record(0x0085, struct.pack("<I", len(head) + 13 + len(eof)) + b"\0\0\x01\0S")
    return head + sheets + eof + bof(0x0010) + cells + eof


def compound_document(stream):
    """The stream in a compound document as bench/make-inputs writes one, at least 4 KB
    long so that it lies in regular sectors."""
    loader = importlib.machinery.SourceFileLoader(
        "make_inputs", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench", "make-inputs"))
    make_inputs = types.ModuleType(loader.name)
    loader.exec_module(make_inputs)
    return make_inputs.compound_document(stream.ljust(4096, b"\0"))


# ---- the seeds --------------------------------------------------------------------

def seeds():
    breaks = ('<row r="1"><c r="A1" t="inlineStr"><is><t>Отдел&#10;Продажби</t></is></c><c r="B1" t="s"><v>0</v></c>'
              '<c r="C1" t="str"><v>a_x000D__x000A_b_x0000_c</v></c><c r="D1" t="inlineStr"><is><t>x\u2028y_x2029_z'
              '&#9;&#127;</t></is></c></row>')
    shared_breaks = "<si><t>ред&#13;&#10;ред</t></si>"
    dates = ('<row r="1"><c r="A1" t="d"><v>1800-05-05T06:00:00</v></c><c r="B1" t="d"><v>1899-12-29T18:00:00</v></c>'
             '<c r="C1" s="1"><v>-0.25</v></c></row>')
    ivan = '<row r="1"><c r="A1" t="inlineStr"><is><t>IVAN</t></is></c></row>'
    plain = '<row r="1"><c r="A1"><v>1</v></c></row>'
    attributes = '<row r="1"><c r="A1"%s><v>1</v></c></row>' % "".join(' a%d="1"' % n for n in range(1, 1001))
    names = '<row r="1"><c r="A1"><v>1</v>%s</c></row>' % "".join("<u%d/>" % n for n in range(20000))

    xlsx_seeds = {
        "breaks": xlsx(breaks, shared=shared_breaks),
        "dates": xlsx(dates),
        "empty-strings": xlsx('<row r="1"><c r="A1" t="s"><v>9</v></c></row>', shared="<si/>" * 20000),
        "attributes": xlsx(attributes),
        "names": xlsx(names),
        "relationships": xlsx(plain, extra_rels="".join(rel("rS%d" % n, "sharedStrings", "sharedStrings.xml")
                                                      for n in range(100))),
        "two-strings": package(xlsx_entries(plain, extra_rels=rel("rS", "sharedStrings", "other.xml"))
                               + [[b"xl/other.xml", strings("<si><t>y</t></si>").encode(), True, None]]),
        "not-a-sheet": xlsx(plain, sheet_target="styles.xml"),
    }
    changed = xlsx(ivan, deflate=False)
    xlsx_seeds["crc"] = changed.replace(b"IVAN", b"IVAM", 1)
    misnamed = xlsx(plain)
    xlsx_seeds["local-header"] = misnamed.replace(b"xl/worksheets/sheet1.xml", b"xl/worksheets/sheet2.xml", 1)
    for key, added in (("twice", b"xl/worksheets/sheet1.xml"), ("twice-case", b"XL\\Worksheets\\Sheet1.xml"),
                       ("folder", b"xl/worksheets"), ("long-name", b"a" * 4097), ("deep-name", b"a/" * 33 + b"x"),
                       ("nul-name", b"xl/a\0b")):
        entries = xlsx_entries(plain)
        entries.append([added, sheet(plain).encode(), True, None])
        xlsx_seeds[key] = package(entries)
    entries = xlsx_entries(plain, deflate=False)
    entry(entries, "xl/worksheets/sheet1.xml")[3] = len(sheet(plain)) - 1
    xlsx_seeds["sizes"] = package(entries)

    ods_breaks, ods_breaks_xml = ods(
        '<table:table-row><table:table-cell office:value-type="string"><text:p>Отдел</text:p><text:p>Продажби'
        '</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>a<text:line-break/>b'
        '<text:tab/>c\u2028d</text:p></table:table-cell></table:table-row>')
    ods_dates, ods_dates_xml = ods(
        '<table:table-row><table:table-cell office:value-type="date" office:date-value="1800-05-05T06:00:00"/>'
        '<table:table-cell office:value-type="date" office:date-value="1899-12-29T18:00:00"/>'
        '<table:table-cell office:value-type="time" office:time-value="-PT6H"/></table:table-row>')
    ods_seeds = {"breaks": ods_breaks, "dates": ods_dates}

    xml_seeds = {
        "breaks-sheet": b"\0" + sheet(breaks).encode(),
        "dates-sheet": b"\0" + sheet(dates).encode(),
        "attributes-sheet": b"\0" + sheet(attributes).encode(),
        "names-sheet": b"\0" + sheet('<row r="1"><c r="A1"><v>1</v>%s</c></row>'
                                     % "".join("<u%d/>" % n for n in range(6000))).encode(),
        "breaks-strings": b"\1" + strings(shared_breaks + "<si/>" * 2000).encode(),
        "breaks-content": b"\3" + ods_breaks_xml.encode(),
        "dates-content": b"\3" + ods_dates_xml.encode(),
    }

    sst = record(0x00FC, struct.pack("<II", 2, 2) + wide("Отдел\r\nПродажби") + wide("x\u2028y\0z"))
    cells = b"".join(record(0x00FD, struct.pack("<HHHI", 0, column, 0, column)) for column in range(2))
    cells += record(0x0204, struct.pack("<HHH", 0, 2, 0) + wide("a\rb\nc\td"))
    breaks_stream = workbook_stream(sst, cells)
    empty_stream = workbook_stream(record(0x00FC, struct.pack("<II", 2000, 2000) + b"\0\0\0" * 2000),
                                   record(0x00FD, struct.pack("<HHHI", 0, 0, 0, 1999)))
    stream_seeds = {"breaks": breaks_stream, "empty-strings": empty_stream}
    file_seeds = {name: compound_document(stream) for name, stream in stream_seeds.items()}
    return {"xlsx": xlsx_seeds, "ods": ods_seeds, "xml": xml_seeds, "stream": stream_seeds, "file": file_seeds}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for folder, files in seeds().items():
        os.makedirs(os.path.join(sys.argv[1], folder), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(sys.argv[1], folder, "hostile-" + name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
