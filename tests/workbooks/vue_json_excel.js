// Writes vue-json-excel.xls and vue-json-excel.csv with npm's vue-json-excel 0.3.0, the
// component's own methods run outside a browser, installed in a scratch folder outside the
// repository:  npm install vue-json-excel@0.3.0 && node vue_json_excel.js OUTPUT_DIR
// The page with its long-number option (stringifyLongNum: digit strings past 11 digits as
// ="…"), the CSV with its default escapeCsv (every field as ="…", quoted when it holds a
// comma, a quote or a line break).
const fs = require("fs");
const path = require("path");
const JsonExcel = require("vue-json-excel");

function component(options) {
  const self = {$attrs: {}};
  for (const [name, prop] of Object.entries(JsonExcel.props))
    self[name] = typeof prop.default === "function" ? prop.default() : prop.default;
  for (const [name, method] of Object.entries(JsonExcel.methods)) self[name] = method.bind(self);
  return Object.assign(self, options);
}

const fields = {
  "客户名称": "name", "简称": "short", "地址": "address", "电话": "tel", "传真": "fax", "邮编": "zip",
  "联系人": "person", "开户行": "bank", "帐号": "account", "税号": "taxId", "邮箱": "email", "网址": "web",
};
const rows = [
  {name: "上海青禾机电设备有限公司", short: "青禾", address: "上海市闵行区\n虹梅南路1288号", tel: "021-64305588", fax: "",
   zip: "201108", person: "陈喆", bank: "中国工商银行上海闵行支行", account: "6217000010012345678",
   taxId: "110105199001011234", email: "sales@qinghe.example.com", web: "www.qinghe.example.com"},
  {name: "北京远望\"科技\"有限公司", short: "远望, 北京", address: "北京市海淀区中关村大街1号", tel: "010-88886666", fax: null,
   zip: "0100080", person: "李堃", bank: "", account: "00123456789012", taxId: "91110108MA01ABCD2X",
   email: "", web: ""},
];

const out = process.argv[2];
const page = component({fields, worksheet: "往来客户", stringifyLongNum: true});
fs.writeFileSync(path.join(out, "vue-json-excel.xls"), page.jsonToXLS(page.getProcessedJson(rows, fields)));
const csv = component({fields, type: "csv"});
fs.writeFileSync(path.join(out, "vue-json-excel.csv"), csv.jsonToCSV(csv.getProcessedJson(rows, fields)));
