// Writes sheetjs-html.xls with npm's xlsx (SheetJS 0.18.5), installed in a scratch folder outside
// the repository:  npm install xlsx && node sheetjs_html.js sheetjs-html.xls
const XLSX = require("xlsx");
const rows = [
  ["客户名称", "简称", "地址", "电话", "传真", "邮编", "联系人", "开户行", "帐号", "税号", "邮箱", "网址"],
  ["上海青禾机电设备有限公司", "青禾", "上海市闵行区虹梅南路1288号", "021-64305588", null, 201108, "陈喆",
   "中国工商银行上海闵行支行", "6222021234567890123", "110105199001011234", "sales@qinghe.example.com", "www.qinghe.example.com"],
  ["A&B <商贸>", "李堃", "北京市海淀区\n中关村大街1号", 3.25, null, null, null, null, null, null, null, null],
];
const ws = XLSX.utils.aoa_to_sheet(rows);
ws["!merges"] = [{s: {r: 2, c: 5}, e: {r: 2, c: 6}}];
const wb = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(wb, ws, "往来客户");
XLSX.writeFile(wb, process.argv[2], {bookType: "html"});
