// Writes the SheetJS fixtures of tests/workbooks with npm's xlsx package:
//   npm install xlsx && node sheetjs.js OUTPUT_DIR
const XLSX = require('xlsx');
const out = process.argv[2] || '.';

// XML Spreadsheet 2003: a merge across, a gap, dates, booleans and percentages.
{
    const wb = XLSX.utils.book_new();
    const ws = XLSX.utils.aoa_to_sheet([
        ["客户名称", "简称", "", "日期", "有效", "比例"],
        ["上海青禾机电", "青禾", null, new Date(Date.UTC(2024, 2, 5)), true, 0.155],
        ["北京远望", null, "北京市", new Date(Date.UTC(2024, 2, 5, 13, 5)), false, 1],
    ], {cellDates: true});
    ws['!merges'] = [{s: {r: 1, c: 1}, e: {r: 1, c: 2}}];
    ws['D2'].z = 'Short Date';
    ws['D3'].z = 'General Date';
    ws['F2'].z = '0.0%';
    ws['F3'].z = 'Percent';
    XLSX.utils.book_append_sheet(wb, ws, "客户");
    XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([["另一张表"]]), "其他");
    XLSX.writeFile(wb, out + "/sheetjs-xml2003.xml", {bookType: "xlml", cellDates: true});
}

// .xlsx with ISO 8601 date cells (t="d"): a date, a date with its time, a time of day.
{
    const wb = XLSX.utils.book_new();
    const ws = XLSX.utils.aoa_to_sheet([
        ["客户名称", "日期", "日期时间", "时间"],
        ["上海青禾", new Date(Date.UTC(2024, 2, 5)), new Date(Date.UTC(2024, 2, 5, 13, 5)), new Date(Date.UTC(1899, 11, 30, 13, 5))],
    ], {cellDates: true});
    ws['C2'].z = 'yyyy-mm-dd hh:mm';
    ws['D2'].z = 'hh:mm:ss';
    XLSX.utils.book_append_sheet(wb, ws, "客户");
    XLSX.writeFile(wb, out + "/sheetjs-dates.xlsx", {cellDates: true});
}

// Excel 3.0 and 4.0 files as npm's xlsx writes them: a BIFF3 or BIFF4 BOF record, then the
// BIFF2 cell records (INTEGER, NUMBER, LABEL, BOOLERR, BLANK) of its biff2 writer. Its text
// is one byte a character, so the customers are in Latin letters.
for (const bookType of ["biff3", "biff4"]) {
    const wb = XLSX.utils.book_new();
    const ws = XLSX.utils.aoa_to_sheet([
        ["Kehu mingcheng", "Jiancheng", "Dizhi", "Dianhua", "Youbian", "Youxiao"],
        ["Shanghai Qinghe Jidian", "Qinghe", "Hongmei Nanlu 1288", "021-64305588", 201108, true],
        ["Beijing Yuanwang, Keji", null, "Zhongguancun 1", 3.25, -12.5, false],
        ["Hangzhou Xihu", "Xihu", "", 123456, 0.000123, null],
    ]);
    XLSX.utils.book_append_sheet(wb, ws, "Kehu");
    XLSX.writeFile(wb, out + "/sheetjs-" + bookType + ".xls", {bookType});
}

// Date-times under time formats and times under date formats, as numbers with the cell's
// format: a date with its time and a midnight date under hh:mm, a time of day (a serial below
// 1) under a date format, a day and a half under [h]:mm, a time of day under hh:mm:ss.
for (const bookType of ["xls", "xlsx"]) {
    const wb = XLSX.utils.book_new();
    const ws = XLSX.utils.aoa_to_sheet([
        ["客户名称", "时间格式的日期时间", "时间格式的日期", "日期格式的时间", "累计时间", "时间"],
        ["上海青禾", {t: "n", v: 45356.604166666664, z: "hh:mm"}, {t: "n", v: 45356, z: "hh:mm"},
         {t: "n", v: 0.3958333333333333, z: "yyyy/m/d"}, {t: "n", v: 1.5, z: "[h]:mm"},
         {t: "n", v: 0.5451388888888889, z: "hh:mm:ss"}],
    ]);
    XLSX.utils.book_append_sheet(wb, ws, "客户");
    XLSX.writeFile(wb, out + "/sheetjs-date-times." + bookType, {bookType});
}
