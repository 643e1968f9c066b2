// Writes xlsx-stream-writer-empty-cells.xlsx with npm's xlsx-stream-writer, which writes every
// empty cell as a shared string with an empty value (<c r="C2" t="s"><v></v></c>):
//   npm install xlsx-stream-writer && node xlsx_stream_writer.js OUTPUT_DIR
const fs = require('fs');
const XlsxStreamWriter = require('xlsx-stream-writer');
const out = process.argv[2] || '.';

const rows = [
    ["客户名称", "简称", "地址", "电话", "传真", "邮编", "联系人", "开户行", "帐号", "税号", "邮箱", "网址"],
    ["上海青禾机电设备有限公司", "青禾", null, "021-64305588", null, 201108, "陈喆", null, null, null, "sales@qinghe.example.com", null],
    ["北京远望科技有限公司", null, "北京市海淀区", null, null, null, null, null, "0012", null, null, null],
];
const xlsx = new XlsxStreamWriter();
xlsx.addRows(rows);
xlsx.getFile().then(buffer => fs.writeFileSync(out + '/xlsx-stream-writer-empty-cells.xlsx', buffer));
