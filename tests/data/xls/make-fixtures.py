#!/usr/bin/python3
"""Writes the .xls workbooks of this folder with LibreOffice Calc.

The workbooks are committed; this script is run by hand only when a fixture has to
change, never by the build or the tests. It needs LibreOffice Calc and its Python
bridge (Debian: libreoffice-calc-nogui python3-uno) and Debian's own python3:

    /usr/bin/python3 tests/data/xls/make-fixtures.py

Every workbook is written by a real spreadsheet program so that the reader meets the
records, string tables and CONTINUE splits that such a program produces. The tests
state the record lines each workbook must give.

brokendirectory.xls is not made here: it is an input kept from fuzzing the reader
(fuzz/README.md), a container whose root directory entry is broken.
"""
import os
import shutil
import subprocess
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

HERE = os.path.dirname(os.path.abspath(__file__))
PIPE = "morvel_fixtures"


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
    ])
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(120):
        try:
            ctx = resolver.resolve(
                "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % PIPE)
            break
        except NoConnectException:
            time.sleep(0.5)
    else:
        office.kill()
        raise SystemExit("LibreOffice did not start")
    desktop = ctx.ServiceManager.createInstanceWithContext(
        "com.sun.star.frame.Desktop", ctx)
    return office, desktop


class Book:
    def __init__(self, desktop):
        self.doc = desktop.loadComponentFromURL(
            "private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
        self.locale = uno.createUnoStruct("com.sun.star.lang.Locale")
        self.locale.Language = "en"
        self.locale.Country = "US"

    def sheet(self, index, name=None):
        sheets = self.doc.Sheets
        while sheets.Count <= index:
            sheets.insertNewByName("Sheet%d" % (sheets.Count + 1), sheets.Count)
        sheet = sheets.getByIndex(index)
        if name:
            sheet.Name = name
        return sheet

    def format_key(self, code):
        formats = self.doc.NumberFormats
        key = formats.queryKey(code, self.locale, False)
        if key == -1:
            key = formats.addNew(code, self.locale)
        return key

    def put(self, sheet, ref, value, fmt=None):
        """Text, a number, or a formula (a string starting with '=')."""
        cell = sheet.getCellRangeByName(ref)
        if isinstance(value, str) and value.startswith("="):
            cell.setFormula(value)
        elif isinstance(value, str):
            cell.setString(value)
        else:
            cell.setValue(float(value))
        if fmt:
            cell.NumberFormat = self.format_key(fmt)

    def save(self, name, filter_name="MS Excel 97", password=None):
        args = [prop("FilterName", filter_name), prop("Overwrite", True)]
        if password:
            args.append(prop("Password", password))
        path = os.path.join(HERE, name)
        self.doc.storeToURL(uno.systemPathToFileUrl(path), tuple(args))
        self.doc.close(True)
        return path


def records(book):
    """An employee list: header row, text, quotes, spaces, ';', a line break, a
    character Windows-1251 lacks, an empty row, cells right of E and a last row that
    holds only such a cell."""
    s = book.sheet(0, "Служители")
    rows = [
        ("Сл. №", "Длъжност", "Служба", "Име Фамилия", "Дата"),
        (1001, "инж.", 'Отдел "Качество"', "ИВАН ПЕТРОВ ИВАНОВ", ("DATE(2024;3;15)", "DD.MM.YYYY")),
        ("0042", "  водещ  ", "Цех 1;2", "Мария\nГеоргиева", "Ωmega €"),
    ]
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row):
            ref = "ABCDE"[c] + str(r)
            if isinstance(value, tuple):
                book.put(s, ref, "=" + value[0], value[1])
            else:
                book.put(s, ref, value)
    # row 4 stays empty
    book.put(s, "A5", 1003)
    book.put(s, "B5", "техник")
    book.put(s, "D5", "Петър Петров")
    book.put(s, "F5", "extra")
    book.put(s, "H5", 99)
    book.put(s, "G6", "far")
    book.save("records.xls")


def values(book):
    """Numbers, dates and times under several formats, booleans as constants."""
    s = book.sheet(0)
    book.put(s, "A1", 42)
    book.put(s, "B1", 3.14159)
    book.put(s, "C1", -0.5)
    book.put(s, "D1", 1234567.125)
    book.put(s, "E1", 0.1)

    book.put(s, "A2", 1 / 3)
    book.put(s, "B2", 1e20)
    book.put(s, "C2", 0.00001)
    book.put(s, "D2", 123456789012345678)
    book.put(s, "E2", 0.25, "0%")

    book.put(s, "A3", 45322, "DD.MM.YYYY")                # 31.01.2024
    book.put(s, "B3", 45322 + (8 * 60 + 5) / 1440, "DD.MM.YYYY HH:MM")
    book.put(s, "C3", 0.75, "HH:MM")                       # 18:00
    book.put(s, "D3", 36585, "YYYY-MM-DD")                 # 29.02.2000
    book.put(s, "E3", (10 * 3600 + 30 * 60 + 45) / 86400, "HH:MM:SS")

    book.put(s, "A4", "=TRUE()")
    book.put(s, "B4", "=FALSE()")
    book.put(s, "C4", 7, "@")
    book.put(s, "D4", 12.5, '#,##0.00 "лв."')
    book.put(s, "E4", 45322, '[$-402]D MMMM YYYY "г."')
    book.save("values.xls")


def formulas(book):
    """Formulas with a cached result of every kind but the error."""
    s = book.sheet(0)
    book.put(s, "A1", "=1+2")
    book.put(s, "B1", '="ab"&"вг"')
    book.put(s, "C1", "=1<2")
    book.put(s, "D1", "=1>2")
    book.put(s, "E1", '=""')
    book.put(s, "A2", "=DATE(2024;5;6)", "DD.MM.YYYY")
    book.put(s, "B2", "=A1*1.5")
    book.put(s, "C2", '=REPT("x";300)')
    book.put(s, "D2", "=B1")
    book.put(s, "E2", "=1/4")
    # A text result longer than one record: its STRING record needs CONTINUE records.
    book.put(s, "A3", '=REPT("я";5000)')
    book.save("formulas.xls")


def errors(book):
    """A formula whose result is an error, in row 3."""
    s = book.sheet(0)
    for r, first in ((1, "едно"), (2, "две"), (3, "три"), (4, "четири")):
        book.put(s, "A%d" % r, first)
        book.put(s, "B%d" % r, r)
    book.put(s, "C3", "=1/0")
    book.save("errors.xls")


def two_sheets(book):
    """The second sheet is the active one when the workbook is saved."""
    first = book.sheet(0, "Първи")
    book.put(first, "A1", "първи")
    book.put(first, "B2", "ред 2")
    second = book.sheet(1, "Втори")
    book.put(second, "A1", "втори")
    book.put(second, "E9", "далече")
    book.doc.CurrentController.setActiveSheet(second)
    book.save("twosheets.xls")


def long_sst(book):
    """Enough distinct strings that the shared-string table spills into CONTINUE
    records, Cyrillic (two bytes a character) and Latin (one byte) mixed.
    (LibreOffice no longer writes the older BIFF5 format, so no such workbook is
    made here; the reader tests build one byte by byte.)"""
    s = book.sheet(0)
    rows = 500
    data = tuple(("Служител номер %d" % n, "Employee %d" % n, n) for n in range(1, rows + 1))
    s.getCellRangeByName("A1:C%d" % rows).setDataArray(data)
    book.save("longsst.xls")


def dates_1904(book):
    """A workbook that counts its dates from 1904."""
    date = uno.createUnoStruct("com.sun.star.util.Date")
    date.Year, date.Month, date.Day = 1904, 1, 1
    book.doc.NullDate = date
    s = book.sheet(0)
    book.put(s, "A1", "=DATE(2024;3;15)", "DD.MM.YYYY")
    book.put(s, "B1", "=DATE(1999;12;31)+0.5", "DD.MM.YYYY HH:MM")
    book.put(s, "C1", 100)
    book.save("dates1904.xls")


def empty(book):
    book.save("empty.xls")


def encrypted(book):
    s = book.sheet(0)
    book.put(s, "A1", "тайна")
    book.save("encrypted.xls", password="morvel")


def main():
    profile = tempfile.mkdtemp(prefix="morvel-lo-")
    office, desktop = start_office(profile)
    try:
        for make in (records, values, formulas, errors, two_sheets, long_sst,
                     dates_1904, empty, encrypted):
            make(Book(desktop))
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        office.wait(timeout=60)
        shutil.rmtree(profile, ignore_errors=True)

    # A workbook cut short, and a text file that only carries the extension.
    with open(os.path.join(HERE, "records.xls"), "rb") as f:
        whole = f.read()
    with open(os.path.join(HERE, "truncated.xls"), "wb") as f:
        f.write(whole[: len(whole) // 2])
    with open(os.path.join(HERE, "notaworkbook.xls"), "wb") as f:
        f.write("Сл. №;Длъжност;Служба;Име Фамилия;Дата\r\n".encode("cp1251"))


if __name__ == "__main__":
    main()
