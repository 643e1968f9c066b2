// Writes better-xlsx-empty-cells.xlsx with npm's better-xlsx, which writes every empty cell of
// a row as a typed cell without a value (<c r="C2" t="s" s="0"/>):
//   npm install better-xlsx && node better_xlsx.js OUTPUT_DIR
const fs = require('fs');
const xlsx = require('better-xlsx');
const out = process.argv[2] || '.';

const file = new xlsx.File();
const sheet = file.addSheet('客户');
const rows = [
    ["客户名称", "简称", "地址", "电话", "传真", "邮编", "联系人", "开户行", "帐号", "税号", "邮箱", "网址"],
    ["上海青禾机电设备有限公司", "青禾", "", "021-64305588", "", "201108", "陈喆", "", "", "", "sales@qinghe.example.com", ""],
    ["北京远望科技有限公司", "", "北京市海淀区", "", "", "", "", "", "0012", "", "", ""],
];
for (const values of rows) {
    const row = sheet.addRow();
    for (const v of values) {
        const cell = row.addCell();
        if (v !== "") cell.value = v;
    }
}
file.saveAs().pipe(fs.createWriteStream(out + '/better-xlsx-empty-cells.xlsx'));
