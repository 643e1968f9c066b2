// Writes write-excel-file-times.xlsx with npm's write-excel-file: Date cells under a time
// format (a date with its time, a midnight date, a time of day on 1970-01-01 as a Date of a
// time gives it) and under a date format (a time of day on Excel's day 0), a number under
// [h]:mm, and a formula (written without a result):
//   npm install write-excel-file && node write_excel_file.js OUTPUT_DIR
const writeExcelFile = require('write-excel-file/node');
const out = process.argv[2] || '.';

const data = [
    ["客户名称", "时间格式的日期时间", "时间格式的日期", "时间格式的时间", "日期格式的时间", "累计时间", "公式"]
        .map(value => ({value})),
    [
        {value: "上海青禾"},
        {value: new Date(Date.UTC(2024, 2, 5, 14, 30)), format: "hh:mm"},
        {value: new Date(Date.UTC(2024, 2, 5)), format: "hh:mm"},
        {value: new Date(Date.UTC(1970, 0, 1, 9, 30)), format: "hh:mm"},
        {value: new Date(Date.UTC(1899, 11, 30, 9, 30)), format: "yyyy/m/d"},
        {value: 1.5, format: "[h]:mm"},
        {type: "Formula", value: "1+1"},
    ],
];
writeExcelFile(data).toFile(out + '/write-excel-file-times.xlsx');
