/*
 * Reads a saved workbook back for the export tests by running an embedded Python script with
 * openpyxl through /usr/bin/python3. The script prints one JSON object. It holds the first sheet's
 * layout, cells and print setup, plus the picture anchors and media parts taken straight from the
 * workbook's zip. ReadWorkbook parses that object into a QJsonObject, or returns an empty one and
 * fills in the error text.
 */
#include "WorkbookReader.h"

#include <QJsonDocument>
#include <QProcess>

namespace {

// A row appears only when it has a height set, and cells whose value is missing or empty are left
// out; anchors come from the drawing parts in sorted name order as [col, colOff, row, rowOff].
const char* const kDumper = R"PY(
import json, re, sys, zipfile
import xml.etree.ElementTree as ET
from openpyxl import load_workbook

path = sys.argv[1]
wb = load_workbook(path)
ws = wb.worksheets[0]
out = {"sheets": wb.sheetnames}
out["merged"] = sorted(str(r) for r in ws.merged_cells.ranges)
out["rows"] = {str(r): d.height for r, d in ws.row_dimensions.items() if d.height is not None}
out["cols"] = {k: d.width for k, d in ws.column_dimensions.items()}
out["cells"] = {c.coordinate: str(c.value) for row in ws.iter_rows() for c in row
                if c.value is not None and c.value != ""}
out["number_formats"] = {c: ws[c].number_format for c in out["cells"]}
area = ws.print_area or ""
out["print_area"] = ",".join(area) if isinstance(area, (list, tuple)) else area
ps = ws.page_setup
out["paper"] = int(ps.paperSize or 0)
out["orientation"] = ps.orientation or ""
out["scale"] = int(ps.scale or 100)
out["center_h"] = bool(ws.print_options.horizontalCentered)
m = ws.page_margins
out["margins"] = [m.left, m.right, m.top, m.bottom]

ns = {"xdr": "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"}
anchors = []
with zipfile.ZipFile(path) as z:
    for name in sorted(n for n in z.namelist() if re.match(r"xl/drawings/drawing\d+\.xml$", n)):
        root = ET.fromstring(z.read(name))
        for a in root.findall("xdr:twoCellAnchor", ns):
            def pos(tag):
                e = a.find("xdr:" + tag, ns)
                return [int(e.find("xdr:" + t, ns).text) for t in ("col", "colOff", "row", "rowOff")]
            anchors.append({"from": pos("from"), "to": pos("to")})
    out["media"] = [n for n in z.namelist() if n.startswith("xl/media/")]
out["anchors"] = anchors
print(json.dumps(out))
)PY";

} // namespace

// error must not be null; a run that fails, crashes or passes 60 seconds puts the script's error
// output and the process error text into it.
QJsonObject ReadWorkbook(const QString& path, QString* error) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(kDumper), path});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        *error = QStringLiteral("the workbook reader failed (python3-openpyxl comes with "
                                "scripts/setup): ") +
                 QString::fromUtf8(python.readAllStandardError()) + python.errorString();
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(python.readAllStandardOutput());
    // Output that is not a JSON object sets the error, and document.object() then returns an empty
    // object.
    if (!document.isObject())
        *error = QStringLiteral("the workbook reader printed no report");
    return document.object();
}
