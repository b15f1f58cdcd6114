#!/usr/bin/env python3
"""Makes a spreadsheet (.ods) of the cells an author types, one row a line
of a TAB-separated file: a cell of digits is typed as a number, as a
spreadsheet takes it; any other cell is text, exactly as written, where
U+23CE (a return symbol) stands for a line break typed inside the cell."""
import re
import sys

from odf.opendocument import OpenDocumentSpreadsheet
from odf.table import Table, TableCell, TableRow
from odf.text import P


def cell(typed):
    if typed == "":
        return TableCell()
    if re.fullmatch(r"-?[0-9]+", typed):
        number = TableCell(valuetype="float", value=typed)
        number.addElement(P(text=typed))
        return number
    text = TableCell(valuetype="string")
    # A line break typed in a cell begins a paragraph of its own.
    for line in typed.split("\u23ce"):
        text.addElement(P(text=line))
    return text


def main():
    typed, sheet = sys.argv[1], sys.argv[2]
    document = OpenDocumentSpreadsheet()
    table = Table(name="Story")
    with open(typed, encoding="utf-8", newline="\n") as rows:
        for line in rows.read().split("\n")[:-1]:
            row = TableRow()
            for value in line.split("\t"):
                row.addElement(cell(value))
            table.addElement(row)
    document.spreadsheet.addElement(table)
    document.save(sheet)


main()
