// Writes jquery-table2excel.xls with npm's jquery-table2excel 1.1.1 on jQuery 3, the plug-in
// run on a web system's customer list in a jsdom window, installed in a scratch folder outside
// the repository:  npm install jquery-table2excel@1.1.1 jquery@3 jsdom && node jquery_table2excel.js OUTPUT_DIR
// The plug-in writes every cell as <td/>…</td> (a spanned one as <td colspan='2' />…</td>),
// a link's text without it, an input's value, and the file the browser would download is kept.
const fs = require("fs");
const path = require("path");
const {JSDOM} = require("jsdom");

const dom = new JSDOM(`<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<table id="customers">
  <thead>
    <tr class="noExl"><th colspan="12">往来客户列表</th></tr>
    <tr><th>客户名称</th><th>简称</th><th>地址</th><th>电话</th><th>传真</th><th>邮编</th>
        <th>联系人</th><th>开户行</th><th>帐号</th><th>税号</th><th>邮箱</th><th>网址</th></tr>
  </thead>
  <tbody>
    <tr><td>上海青禾机电设备有限公司</td><td>青禾</td><td>上海市闵行区虹梅南路1288号</td><td>021-64305588</td><td></td>
        <td>201108</td><td>陈喆</td><td>中国工商银行上海闵行支行</td><td>6222021234567890123</td><td>110105199001011234</td>
        <td><a href="mailto:sales@qinghe.example.com">sales@qinghe.example.com</a></td><td>www.qinghe.example.com</td></tr>
    <tr><td>北京远望科技有限公司</td><td>远望</td><td colspan="2">北京市海淀区中关村大街1号</td><td>010-88886666</td>
        <td>100080</td><td><input type="text" value="李堃"></td><td></td><td></td><td></td><td></td><td></td></tr>
  </tbody>
</table></body></html>`, {runScripts: "outside-only"});
const window = dom.window;
window.eval(fs.readFileSync(require.resolve("jquery/dist/jquery.js"), "utf8"));
window.eval(fs.readFileSync(require.resolve("jquery-table2excel/dist/jquery.table2excel.js"), "utf8"));

let saved = null;
window.URL.createObjectURL = (blob) => { saved = blob; return "blob:table2excel"; };
window.HTMLAnchorElement.prototype.click = function () {};
window.console.log = () => {};
window.jQuery("#customers").table2excel({exclude: ".noExl", name: "往来客户", filename: "customers"});
saved.arrayBuffer().then((data) => fs.writeFileSync(path.join(process.argv[2], "jquery-table2excel.xls"), Buffer.from(data)));
