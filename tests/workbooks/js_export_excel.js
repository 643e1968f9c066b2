// Writes js-export-excel-times.xlsx with npm's js-export-excel (1.1.4, on its own xlsx 0.16.3),
// which gives every Date cell the date format 14 and its whole serial: a date, a date with its
// time, and a time of day (a Date on 1899-12-30, Excel's day 0). The library is made for a
// browser; the few browser objects it touches are stood in for here:
//   npm install js-export-excel && node js_export_excel.js OUTPUT_DIR
process.env.TZ = 'UTC';   // the library reads a Date back through its local text
const fs = require('fs');
const out = process.argv[2] || '.';

global.window = global;
global.self = global;
global.navigator = {userAgent: 'node'};
global.document = {createElement: () => ({}), createElementNS: () => ({})};
global.Blob = class { constructor(parts) { this.parts = parts; } };
global.File = class extends global.Blob {};
const ExportJsonExcel = require('js-export-excel');

const file = new ExportJsonExcel({
    fileName: 'js-export-excel-times',
    saveAsBlob: true,
    datas: [{
        sheetHeader: ["客户名称", "日期", "日期时间", "时间"],
        sheetData: [["上海青禾", new Date(Date.UTC(2024, 2, 5)), new Date(Date.UTC(2024, 2, 5, 14, 30)),
                     new Date(Date.UTC(1899, 11, 30, 9, 30))]],
    }],
}).saveExcel();
fs.writeFileSync(out + '/js-export-excel-times.xlsx', Buffer.from(file.parts[0]));
