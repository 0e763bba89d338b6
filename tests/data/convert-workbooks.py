#!/usr/bin/python3
"""Writes tests/data/xlsx/*.xlsx and tests/data/ods/*.ods: the .xls test workbooks of
tests/data/xls saved again by LibreOffice Calc in the two newer formats.

The converted workbooks are committed; this script is run by hand only when a fixture
of tests/data/xls changes, never by the build or the tests. It needs LibreOffice Calc and
its Python bridge (Debian: libreoffice-calc-nogui python3-uno) and Debian's own python3:

    /usr/bin/python3 tests/data/convert-workbooks.py

LibreOffice reads a formula's boolean result in an .xls (a comparison's TRUE) as the
number 1 under the cell's General format, and would save the number. So the formula
cells whose result is a truth value (a comparison, TRUE(), FALSE()) get the boolean
format first, as such a cell of a workbook made in the spreadsheet program has it; the
.ods then holds booleans. Its .xlsx writer still types a comparison's result as a
number (t="n"), where Excel writes a boolean (t="b"): the sheets of the .xlsx are
rewritten so. The tests check
that every converted workbook imports to exactly the record lines of its .xls original.
"""
import html
import os
import re
import shutil
import subprocess
import tempfile
import time
import zipfile

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

HERE = os.path.dirname(os.path.abspath(__file__))
PIPE = "morvel_convert"
BOOKS = ["records", "values", "formulas", "errors", "twosheets", "longsst", "dates1904", "empty"]
FORMATS = [("xlsx", "Calc MS Excel 2007 XML"), ("ods", "calc8")]


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def start_office(profile):
    office = subprocess.Popen([
        "soffice", "--headless", "--invisible", "--norestore", "--nologo",
        "-env:UserInstallation=file://" + profile,
        "--accept=pipe,name=%s;urp;" % PIPE,
    ], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(120):
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % PIPE)
            break
        except NoConnectException:
            time.sleep(0.5)
    else:
        office.kill()
        raise SystemExit("LibreOffice did not start")
    return office, ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)


def is_truth_value(formula):
    """A formula whose result is TRUE or FALSE: TRUE(), FALSE() or a comparison."""
    body = formula[1:]
    return body in ("TRUE()", "FALSE()") or re.fullmatch(r'[^"]*(<|>|=)[^"]*', body) is not None


def mark_booleans(doc):
    """Gives the boolean format to the formula cells whose result is a truth value."""
    locale = uno.createUnoStruct("com.sun.star.lang.Locale")
    boolean = doc.NumberFormats.getStandardFormat(1024, locale)  # NumberFormat.LOGICAL
    for sheet in doc.Sheets:
        cursor = sheet.createCursor()
        cursor.gotoEndOfUsedArea(False)
        for row in range(cursor.RangeAddress.EndRow + 1):
            for column in range(cursor.RangeAddress.EndColumn + 1):
                cell = sheet.getCellByPosition(column, row)
                formula = cell.getFormula()
                if formula.startswith("=") and is_truth_value(formula):
                    cell.NumberFormat = boolean


def excel_booleans(path):
    """Types the cached results of truth-value formulas in the .xlsx as booleans."""
    cell = re.compile(r'(<c [^>]*?)t="n"(><f[^>]*>)([^<]*)(</f><v>[01]</v></c>)')

    def retype(match):
        formula = "=" + html.unescape(match.group(3))
        if not is_truth_value(formula):
            return match.group(0)
        return match.group(1) + 't="b"' + match.group(2) + match.group(3) + match.group(4)

    with zipfile.ZipFile(path) as source:
        entries = [(info, source.read(info)) for info in source.infolist()]
    with zipfile.ZipFile(path + ".part", "w") as target:
        for info, data in entries:
            if info.filename.startswith("xl/worksheets/"):
                data = cell.sub(retype, data.decode("utf-8")).encode("utf-8")
            target.writestr(info, data)
    os.replace(path + ".part", path)


def main():
    profile = tempfile.mkdtemp(prefix="morvel-lo-")
    office, desktop = start_office(profile)
    try:
        for book in BOOKS:
            source = uno.systemPathToFileUrl(os.path.join(HERE, "xls", book + ".xls"))
            doc = desktop.loadComponentFromURL(source, "_blank", 0, (prop("Hidden", True),))
            doc.calculateAll()
            mark_booleans(doc)
            for extension, filter_name in FORMATS:
                os.makedirs(os.path.join(HERE, extension), exist_ok=True)
                target = os.path.join(HERE, extension, book + "." + extension)
                doc.storeToURL(uno.systemPathToFileUrl(target),
                               (prop("FilterName", filter_name), prop("Overwrite", True)))
                if extension == "xlsx":
                    excel_booleans(target)
            doc.close(True)
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        office.wait(timeout=60)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
