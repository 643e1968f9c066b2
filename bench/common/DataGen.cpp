/*
 * Fills a database with repeatable business data for the benchmarks, and writes the backend
 * settings a program folder reads. Generate runs a Generator that draws every value from one
 * seeded Rng and writes users, customers, contracts and contact records, in that order. Contracts
 * come with their plans, settlements, changes, executions and attachments. Each stage uses lists
 * the earlier ones left in memory, such as the kinds granted to each user and the customers each
 * user owns. All rows go through BatchInsert, which gathers them into multi-row INSERT statements,
 * reusing one prepared full-size statement and writing the remainder on flush. IDs start at
 * Db::nextID for each table and count up from there, and long stages commit and reopen their
 * transaction every few thousand rows.
 */
#include "DataGen.h"

#include "Db.h"
#include "Mod_Main.h"
#include "Passwords.h"
#include "Pub_Common.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <cmath>
#include <optional>
#include <random>

// ---------------------------------------------------------------- BatchInsert

BatchInsert::BatchInsert(const QString& table, const QStringList& columns, const QString& connectionName,
                         int rowsPerStatement)
    : m_table(Db::checkedTable(table)), m_columns(columns), m_conn(connectionName)
{
    // The table and each column are checked once here, before they are pasted into the statement
    // text.
    for (const QString& c : m_columns) Db::checkedColumn(c);
    // Stay under SQLite's oldest limit of 999 bound values per statement.
    m_rowsPerStatement = rowsPerStatement > 0 ? rowsPerStatement : qBound(1, 4000 / int(m_columns.size()), 400);
}

QString BatchInsert::statementFor(int rows) const
{
    // There is one "(?,?,...)" group per row: two columns and three rows give VALUES
    // (?,?),(?,?),(?,?).
    QStringList marks;
    for (int i = 0; i < m_columns.size(); ++i) marks << QStringLiteral("?");
    const QString one = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList all;
    for (int r = 0; r < rows; ++r) all << one;
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(m_table, m_columns.join(QLatin1Char(',')), all.join(QLatin1Char(',')));
}

void BatchInsert::execRows(QSqlQuery& q, int rows)
{
    const SqlDialect d = SqlDialect::of(Db::connection(m_conn));
    const int n = rows * int(m_columns.size());
    // Values are bound by position from the pending list, row after row, through the dialect's
    // bindable form. Because n is the count for the whole statement, m_pending must hold exactly
    // that many full rows.
    for (int i = 0; i < n; ++i) q.bindValue(i, d.bindable(m_pending.at(i)));
    // A failed statement throws with the table name, and m_written counts only rows whose
    // statement ran.
    if (!q.exec()) throw DbError(m_table + QStringLiteral(": ") + q.lastError().text());
    m_written += rows;
}

void BatchInsert::add(const QVariantList& row)
{
    Q_ASSERT(row.size() == m_columns.size());
    m_pending += row;
    // Rows wait until a full statement's worth is pending; nothing is written before that.
    if (m_pending.size() < m_rowsPerStatement * m_columns.size()) return;
    // The full-size statement is prepared once, on the first full batch, and reused for every
    // later one.
    if (!m_prepared) {
        m_full = QSqlQuery(Db::connection(m_conn));
        if (!m_full.prepare(statementFor(m_rowsPerStatement))) throw DbError(m_full.lastError().text());
        m_prepared = true;
    }
    execRows(m_full, m_rowsPerStatement);
    m_pending.clear();
}

void BatchInsert::flush()
{
    if (m_pending.isEmpty()) return;
    // The rows left after the last full batch are written with a statement sized to them, prepared
    // afresh on each flush.
    const int rows = int(m_pending.size() / m_columns.size());
    QSqlQuery q(Db::connection(m_conn));
    if (!q.prepare(statementFor(rows))) throw DbError(q.lastError().text());
    execRows(q, rows);
    m_pending.clear();
}

void WriteDatabaseIni(const QString& iniFile, bool network, const QString& server, const QString& login, const QString& pwd)
{
    // The type key is always written; server, login and password are written only in network mode.
    WriteIniValue(QStringLiteral("systype"), QStringLiteral("type"), network ? QStringLiteral("1") : QStringLiteral("0"), iniFile);
    if (!network) return;
    WriteIniValue(QStringLiteral("database"), QStringLiteral("server"), server, iniFile);
    WriteIniValue(QStringLiteral("database"), QStringLiteral("login"), login, iniFile);
    WriteIniValue(QStringLiteral("database"), QStringLiteral("pwd"), pwd, iniFile);
}

QList<QPair<QString, int>> TableCounts(const QString& connectionName)
{
    QList<QPair<QString, int>> out;
    // Each table is counted with its own COUNT(*).
    for (const QString& t : Db::tableNames())
        out.append({t, Db::scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t), {}, connectionName).toInt()});
    return out;
}

// ---------------------------------------------------------------- generator

namespace {

// Fixed arithmetic on the raw engine output, so a seed gives the same rows on every build.
class Rng {
public:
    // Values come from the engine's raw 64-bit output through fixed arithmetic, not through the
    // standard distributions, whose results the standard leaves to each library; the engine's own
    // sequence is the same everywhere.
    explicit Rng(quint64 seed) : m_g(seed) {}
    quint64 next() { return m_g(); }
    // Both ends are inclusive: between(1, 3) takes the output modulo 3 and adds 1.
    int between(int lo, int hi) { return lo + int(m_g() % quint64(hi - lo + 1)); }   // inclusive
    // The top 53 bits are divided by 2^53, which gives a double in [0, 1) whose steps are all
    // exactly representable.
    double unit() { return double(m_g() >> 11) * (1.0 / 9007199254740992.0); }
    bool chance(double p) { return unit() < p; }
    // The list must hold at least one element; each element has equal weight.
    template <typename T> const T& pick(const QList<T>& list) { return list.at(between(0, int(list.size()) - 1)); }
    QString pickText(std::initializer_list<const char*> list)
    {
        const int i = between(0, int(list.size()) - 1);
        return QString::fromUtf8(*(list.begin() + i));
    }
    QString digits(int n)
    {
        QString s;
        for (int i = 0; i < n; ++i) s += QLatin1Char(char('0' + between(0, 9)));
        return s;
    }
    // 32 upper-case hexadecimal digits, laid out like a random GUID.
    QString linkKey()
    {
        // The masks force one hexadecimal digit of the first half to 4 and the top two bits of the
        // second half to binary 10, and each half prints as 16 zero-padded digits.
        const quint64 a = (m_g() & 0xFFFFFFFFFFFF0FFFull) | 0x4000ull;
        const quint64 b = (m_g() & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
        return QStringLiteral("%1%2").arg(a, 16, 16, QLatin1Char('0')).arg(b, 16, 16, QLatin1Char('0')).toUpper();
    }
    QByteArray bytes(int n)
    {
        QByteArray b(n, Qt::Uninitialized);
        // Each engine draw fills up to eight bytes, lowest byte first. The last draw is cut short
        // when n is not a multiple of 8, so bytes(10) uses two draws.
        for (int i = 0; i < n; i += 8) {
            const quint64 v = m_g();
            for (int k = 0; k < 8 && i + k < n; ++k) b[i + k] = char(v >> (8 * k));
        }
        return b;
    }

private:
    std::mt19937_64 m_g;
};

const char* const Surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡",
                                "郭", "何", "高", "林", "罗", "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹",
                                "彭", "曾", "肖", "田", "董", "袁", "潘", "于", "蒋", "蔡", "余", "杜", "叶", "程", "苏"};
const char* const GivenNames[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟",
                                  "涛", "明", "超", "秀英", "霞", "平", "刚", "桂英", "建华", "文", "华", "建国", "红",
                                  "志强", "海燕", "晓东", "丹", "鹏", "婷", "宇", "浩", "凯", "雪", "琳", "晨", "欣怡",
                                  "子涵", "思远", "俊杰", "国庆", "春梅", "玉兰", "立新", "文博", "佳琪", "振华"};

struct Brand { const char* name; const char* pinyin; };
const Brand Brands[] = {
    {"华信", "huaxin"}, {"恒达", "hengda"}, {"宏远", "hongyuan"}, {"金桥", "jinqiao"}, {"天成", "tiancheng"},
    {"博远", "boyuan"}, {"瑞丰", "ruifeng"}, {"盛世", "shengshi"}, {"东方", "dongfang"}, {"中科", "zhongke"},
    {"新元", "xinyuan"}, {"汇通", "huitong"}, {"永泰", "yongtai"}, {"鼎盛", "dingsheng"}, {"安捷", "anjie"},
    {"海润", "hairun"}, {"嘉禾", "jiahe"}, {"联创", "lianchuang"}, {"启明", "qiming"}, {"锐思", "ruisi"},
    {"润泽", "runze"}, {"三友", "sanyou"}, {"时代", "shidai"}, {"万嘉", "wanjia"}, {"星辰", "xingchen"},
    {"信达", "xinda"}, {"亚泰", "yatai"}, {"银河", "yinhe"}, {"正元", "zhengyuan"}, {"致远", "zhiyuan"},
    {"众合", "zhonghe"}, {"卓越", "zhuoyue"}, {"百川", "baichuan"}, {"德润", "derun"}, {"方圆", "fangyuan"},
    {"广益", "guangyi"}, {"和信", "hexin"}, {"鸿运", "hongyun"}, {"佳宁", "jianing"}, {"九州", "jiuzhou"},
    {"凯瑞", "kairui"}, {"蓝天", "lantian"}, {"明德", "mingde"}, {"南华", "nanhua"}, {"普惠", "puhui"},
    {"青松", "qingsong"}, {"荣昌", "rongchang"}, {"拓维", "tuowei"}, {"维康", "weikang"}, {"祥和", "xianghe"},
    {"远航", "yuanhang"}, {"智联", "zhilian"}, {"中盛", "zhongsheng"}, {"金鼎", "jinding"}, {"恒信", "hengxin"}};
const char* const Trades[] = {"科技", "电子", "机械设备", "建筑工程", "贸易", "信息技术", "物流", "医药", "化工",
                              "食品", "环保科技", "新材料", "网络科技", "商贸", "实业", "装饰工程", "软件", "能源",
                              "汽车配件", "文化传媒"};

struct City { const char* name; const char* province; const char* areaCode; const char* zip; };
const City Cities[] = {
    {"北京", "11", "010", "100"}, {"上海", "31", "021", "200"}, {"天津", "12", "022", "300"}, {"重庆", "50", "023", "400"},
    {"广州", "44", "020", "510"}, {"深圳", "44", "0755", "518"}, {"杭州", "33", "0571", "310"}, {"南京", "32", "025", "210"},
    {"苏州", "32", "0512", "215"}, {"武汉", "42", "027", "430"}, {"成都", "51", "028", "610"}, {"西安", "61", "029", "710"},
    {"长沙", "43", "0731", "410"}, {"郑州", "41", "0371", "450"}, {"济南", "37", "0531", "250"}, {"青岛", "37", "0532", "266"},
    {"合肥", "34", "0551", "230"}, {"福州", "35", "0591", "350"}, {"厦门", "35", "0592", "361"}, {"沈阳", "21", "024", "110"},
    {"大连", "21", "0411", "116"}, {"哈尔滨", "23", "0451", "150"}, {"长春", "22", "0431", "130"}, {"石家庄", "13", "0311", "050"},
    {"太原", "14", "0351", "030"}, {"南昌", "36", "0791", "330"}, {"昆明", "53", "0871", "650"}, {"南宁", "45", "0771", "530"}};

// A contract kind with what such contracts are about and which business type they carry.
struct Kind { const char* name; const char* memo; const char* prefix; int style; const char* subjects; };
const Kind Kinds[] = {
    {"销售合同", "本公司产品及服务的销售", "XS", 10, "服务器设备|办公软件授权|工业控制系统|网络设备|视频监控系统|数控机床"},
    {"采购合同", "原材料、设备及办公用品的采购", "CG", 11, "办公用品|原材料|生产设备|电脑及外设|包装材料|劳保用品"},
    {"技术服务合同", "技术开发、咨询与运维服务", "JS", 10, "系统集成|软件开发|运维服务|技术咨询|数据中心维护"},
    {"工程施工合同", "装修、改造及安装工程", "GC", 11, "厂房装修|机房改造|消防工程|道路硬化|弱电工程"},
    {"租赁合同", "场地、车辆与设备的租赁", "ZL", 11, "办公场地|仓库|车辆|工程机械"},
    {"委托代理合同", "委托第三方代理的业务", "WT", 30, "广告代理|报关代理|招标代理|商标代理"}};

struct Department { const char* name; const char* duty; };
const Department Departments[] = {{"销售一部", "负责华北、东北区域的销售"}, {"销售二部", "负责华东、华南区域的销售"},
                                  {"市场部", "市场推广与客户关系"},        {"采购部", "原材料与设备采购"},
                                  {"工程部", "工程实施与技术服务"},        {"财务部", "结算、开票与收付款"}};

struct Attachment { const char* name; QByteArray magic; };
const Attachment Attachments[] = {
    {"合同扫描件.pdf", QByteArray("%PDF-1.4\n")}, {"报价单.xlsx", QByteArray("PK\x03\x04", 4)},
    {"技术协议.docx", QByteArray("PK\x03\x04", 4)}, {"营业执照副本.jpg", QByteArray("\xFF\xD8\xFF\xE0", 4)},
    {"补充协议.doc", QByteArray("\xD0\xCF\x11\xE0", 4)}, {"验收报告.pdf", QByteArray("%PDF-1.5\n")},
    {"发票复印件.png", QByteArray("\x89PNG\r\n\x1A\n", 8)}, {"项目进度表.xls", QByteArray("\xD0\xCF\x11\xE0", 4)}};

// Gives the element count of a fixed array as an int, for the between ranges.
template <typename T, size_t N> constexpr int count(const T (&)[N]) { return int(N); }

// The customers list holds indexes into m_customers; customers() fills it and contracts() reads
// it.
struct User { QString account, name; int dept = 0; bool manager = false; QList<int> kinds; QList<int> customers; };
// Later stages reuse these fields: contracts copy the id, short name and person, and contact
// records copy the person and owner.
struct Customer { int id = 0; QString name, shortName, person, owner; };

class Generator {
public:
    Generator(const GenPlan& plan, const QString& conn) : m_plan(plan), m_conn(conn), m_rng(plan.seed) {}
    void run();

private:
    int nextId(const QString& table) { return Db::nextID(table, m_conn); }
    // Returns the IDs of one dictionary group in ID order. An empty group throws, because every
    // caller picks from the list.
    QList<int> dictionary(int group)
    {
        QList<int> ids;
        QSqlQuery q = Db::exec(QStringLiteral("SELECT ID FROM T_DataDictionary WHERE UpID = ? ORDER BY ID"), {group}, m_conn);
        while (q.next()) ids << q.value(0).toInt();
        if (ids.isEmpty()) throw DbError(QStringLiteral("dictionary group %1 is empty").arg(group));
        return ids;
    }
    QString personName()
    {
        return QString::fromUtf8(Surnames[m_rng.between(0, count(Surnames) - 1)]) +
               QString::fromUtf8(GivenNames[m_rng.between(0, count(GivenNames) - 1)]);
    }
    QDateTime workTime(const QDate& d)
    {
        // Times fall between 08:00 and 17:59 on the given day.
        const int h = m_rng.between(8, 17);
        const int m = m_rng.between(0, 59);
        return QDateTime(d, QTime(h, m, m_rng.between(0, 59)));
    }
    // Whole-cent amount as a value without binary noise in the second decimal.
    static QVariant money(qint64 cents) { return double(cents) / 100.0; }

    void users();
    void customers();
    void contracts();
    void contactRecords();

    // The plan is held by reference, so it must outlive the Generator; Generate keeps it alive for
    // the whole run.
    const GenPlan& m_plan;
    QString m_conn;
    Rng m_rng;
    QList<User> m_users;
    QList<Customer> m_customers;
    // Holds the top-level province codes found in T_address; a city's province is stored only when
    // its code is among them.
    QSet<QString> m_provinces;
    // Kinds get consecutive IDs from this one, so kindId - m_firstKind indexes Kinds and the
    // subject lists.
    int m_firstKind = 0;
};

void Generator::users()
{
    // With no users there are no departments, kinds or accounts, and customers() and contracts()
    // then return early too.
    if (m_plan.users <= 0) return;
    Db::Transaction tx(m_conn);
    const QDate a = m_plan.anchor;
    // There is one department per five users, at least one and at most the six defined: 7 users
    // give 2, and 200 give 6.
    const int deptCount = qBound(1, (m_plan.users + 4) / 5, count(Departments));
    const int firstDept = nextId(QStringLiteral("T_dept"));
    BatchInsert depts(QStringLiteral("T_dept"), {"ID", "mc", "Dept_ms", "Memo", "addtime"}, m_conn);
    for (int i = 0; i < deptCount; ++i)
        depts.add({firstDept + i, QString::fromUtf8(Departments[i].name), QString::fromUtf8(Departments[i].duty), QString(),
                   QDateTime(a.addDays(-1000 + i), QTime(9, 0))});
    depts.flush();

    // Numbering goes on after accounts an earlier run made.
    const int existing = Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_User WHERE Zh LIKE 'user%'"), {}, m_conn).toInt();
    const QString hash = HashPassword(KeepAlnum(m_plan.password));   // slow on purpose: once for all
    const int kindCount = count(Kinds);
    const int firstKind = m_firstKind = nextId(QStringLiteral("T_PactKind"));
    BatchInsert kinds(QStringLiteral("T_PactKind"), {"ID", "PactKind_Name", "PactKindMemo", "addtime"}, m_conn);
    for (int k = 0; k < kindCount; ++k)
        kinds.add({firstKind + k, QString::fromUtf8(Kinds[k].name), QString::fromUtf8(Kinds[k].memo),
                   QDateTime(a.addDays(-1000), QTime(10, k))});
    kinds.flush();

    QList<int> purviews;
    // Purview rows with upid 0 are left out; the rest are granted below.
    QSqlQuery pq = Db::exec(QStringLiteral("SELECT ID FROM T_Purview WHERE upid <> 0 ORDER BY ID"), {}, m_conn);
    while (pq.next()) purviews << pq.value(0).toInt();

    BatchInsert users(QStringLiteral("T_User"), {"ID", "Zh", "Xm", "Pwd", "Dept_ID", "IsManager", "isuse", "AddTime"}, m_conn);
    int userId = nextId(QStringLiteral("T_User"));
    QHash<int, QString> managerOf;   // department -> manager's account
    for (int i = 0; i < m_plan.users; ++i) {
        User u;
        // Account numbers go on after the existing count, with at least three digits: no existing
        // accounts and i = 0 give user001, and 12 existing accounts with i = 0 give user013.
        u.account = QStringLiteral("user%1").arg(existing + i + 1, 3, 10, QLatin1Char('0'));
        u.name = personName();
        // Users go round the departments in turn, so the first deptCount users land one in each
        // department and become its managers.
        u.dept = firstDept + i % deptCount;
        u.manager = i < deptCount;
        if (u.manager) {
            managerOf[u.dept] = u.account;
            // Managers may use every kind.
            for (int k = 0; k < kindCount; ++k) u.kinds << firstKind + k;
        } else {
            // Two to four kinds, the department's own kind first so every member has one.
            u.kinds << firstKind + (u.dept - firstDept) % kindCount;
            // One to three more random kinds are drawn, and a kind already held is not added
            // again.
            const int more = m_rng.between(1, 3);
            for (int m = 0; m < more; ++m) {
                const int k = firstKind + m_rng.between(0, kindCount - 1);
                if (!u.kinds.contains(k)) u.kinds << k;
            }
        }
        // IDs run on from nextId in step with the accounts. Every account is active, and the add
        // times spread over 600 consecutive days.
        users.add({userId++, u.account, u.name, hash, u.dept, u.manager ? 1 : 0, 1,
                   workTime(a.addDays(-900 + i % 600))});
        m_users << u;
    }
    users.flush();

    BatchInsert managed(QStringLiteral("T_UserManager"), {"ID", "User_ZH", "Xs_UserZH"}, m_conn);
    BatchInsert grants(QStringLiteral("T_PactKindUser"), {"ID", "PactKind_ID", "User_ZH"}, m_conn);
    BatchInsert rights(QStringLiteral("T_UserPurview"), {"ID", "Purview_ID", "User_ZH"}, m_conn);
    int managedId = nextId(QStringLiteral("T_UserManager"));
    int grantId = nextId(QStringLiteral("T_PactKindUser"));
    int rightId = nextId(QStringLiteral("T_UserPurview"));
    for (const User& u : m_users) {
        // Each non-manager gets a T_UserManager row pointing at the manager of its department.
        if (!u.manager) managed.add({managedId++, managerOf.value(u.dept), u.account});
        for (int k : u.kinds) grants.add({grantId++, k, u.account});
        // Managers get every purview; any other user gets each one with chance 0.75.
        for (int p : purviews)
            if (u.manager || m_rng.chance(0.75)) rights.add({rightId++, p, u.account});
    }
    managed.flush();
    grants.flush();
    rights.flush();
    // All the tables of the user stage are committed together.
    tx.commit();
}

void Generator::customers()
{
    if (m_users.isEmpty()) return;
    QList<int> kinds = dictionary(2);
    // Imported customers come from the Excel import, which leaves the province empty.
    kinds.removeAll(Db::scalar(QStringLiteral("SELECT ID FROM T_DataDictionary WHERE UpID = 2 AND mc = ?"),
                               {QStringLiteral("导入客户")}, m_conn).toInt());
    // If removing the imported kind leaves nothing, the whole group is used again.
    if (kinds.isEmpty()) kinds = dictionary(2);
    // Province codes are read once, for the check made at each customer.
    QSqlQuery pq = Db::exec(QStringLiteral("SELECT code FROM T_address WHERE upcode = '0'"), {}, m_conn);
    while (pq.next()) m_provinces << pq.value(0).toString();
    const QDate a = m_plan.anchor;
    BatchInsert rows(QStringLiteral("T_Customer"),
                     {"ID", "Customer_Name", "Customer_Kind", "Customer_Province", "Customer_Address", "Customer_JC",
                      "Office_Tel", "Office_Fax", "Office_Person", "Office_Zip", "Office_Email", "Web_Url", "KHh", "Zh",
                      "Swdjh", "Memo", "AddRen", "AddTime", "FjFlag", "sflag"},
                     m_conn);
    QSet<QString> names;
    int id = nextId(QStringLiteral("T_Customer"));
    // The transaction is optional so that it can be committed and replaced in the middle of the
    // loop.
    std::optional<Db::Transaction> tx(std::in_place, m_conn);
    for (int i = 0; i < m_plan.customers; ++i) {
        const City& city = Cities[m_rng.between(0, count(Cities) - 1)];
        const Brand& brand = Brands[m_rng.between(0, count(Brands) - 1)];
        const QString trade = QString::fromUtf8(Trades[m_rng.between(0, count(Trades) - 1)]);
        const QString suffix = m_rng.chance(0.8) ? QStringLiteral("有限公司")
                                                 : m_rng.pickText({"股份有限公司", "有限责任公司", "集团有限公司"});
        Customer c;
        c.id = id++;
        c.shortName = QString::fromUtf8(brand.name) + trade;
        c.name = QString::fromUtf8(city.name) + c.shortName + suffix;
        // Names repeat with enough customers; a branch number keeps them apart as real lists do.
        for (int n = 2; names.contains(c.name); ++n)
            c.name = QString::fromUtf8(city.name) + c.shortName + suffix + QStringLiteral("第%1分公司").arg(n);
        // Every final name is remembered, so later draws are tested against it. The second draw of
        // the same name gets branch 2, the next branch 3.
        names.insert(c.name);
        c.person = personName();
        // A uniformly drawn user owns the customer, and the customer's index is added to that
        // user's list for contracts().
        User& owner = m_users[m_rng.between(0, int(m_users.size()) - 1)];
        c.owner = owner.account;
        owner.customers << int(m_customers.size());
        const QString province = m_provinces.contains(QString::fromLatin1(city.province))
                                     ? QString::fromLatin1(city.province) : QString();
        // The telephone is the city's area code, a digit from 2 to 8 and seven more digits; the
        // fax below repeats it with a fresh last digit.
        const QString tel = QString::fromLatin1(city.areaCode) + QLatin1Char('-') + QString::number(m_rng.between(2, 8)) + m_rng.digits(7);
        // The site name is unique because it ends in the customer ID.
        const QString site = QString::fromLatin1(brand.pinyin) + QString::number(c.id);
        // The add date is one of the 901 days up to and including the anchor date.
        const QDate added = a.addDays(-m_rng.between(0, 900));
        rows.add({c.id, c.name, m_rng.pick(kinds), province,
                  QString::fromUtf8(city.name) + QStringLiteral("市") +
                      m_rng.pickText({"高新区", "经济开发区", "城南区", "城北区", "新城区", "滨江区"}) +
                      m_rng.pickText({"中山路", "人民路", "解放路", "建设路", "长江路", "科技园路", "高新大道", "和平街", "新华路"}) +
                      QString::number(m_rng.between(1, 999)) + QStringLiteral("号"),
                  c.shortName, tel, tel.left(tel.size() - 1) + QString::number(m_rng.between(0, 9)), c.person,
                  QString::fromLatin1(city.zip) + m_rng.digits(3), site + QStringLiteral("@example.com"),
                  QStringLiteral("http://www.example.com/") + site,
                  m_rng.pickText({"中国工商银行", "中国建设银行", "中国银行", "中国农业银行", "交通银行", "招商银行", "中信银行"}) +
                      QString::fromUtf8(city.name) + m_rng.pickText({"分行", "支行", "营业部"}),
                  m_rng.digits(19), QStringLiteral("91") + QString::fromLatin1(city.province) + m_rng.digits(4) +
                      QStringLiteral("MA") + m_rng.digits(9) + QLatin1Char(char('A' + m_rng.between(0, 25))),
                  m_rng.chance(0.3) ? m_rng.pickText({"老客户，信誉良好", "需提前确认付款条件", "年度重点客户", "通过展会结识"}) : QString(),
                  c.owner, workTime(added), m_rng.linkKey(), m_rng.chance(0.9) ? 1 : 0});
        m_customers << c;
        // Every 5000 customers the transaction is committed and a new one opened; rows still
        // pending in the BatchInsert are written in a later transaction.
        if ((i + 1) % 5000 == 0) { tx->commit(); tx.emplace(m_conn); }
    }
    // The remainder goes out before the last commit.
    rows.flush();
    tx->commit();
}

void Generator::contracts()
{
    if (m_users.isEmpty() || m_customers.isEmpty()) return;
    // Every one of these groups must be non-empty, or dictionary throws before any contract is
    // written.
    const QList<int> payWays = dictionary(3), currencies = dictionary(4), audits = dictionary(5), states = dictionary(6);
    const QList<int> methods = dictionary(25), natures = dictionary(26), changes = dictionary(24);
    QList<QStringList> subjects;
    // subjects follows the order of Kinds, so a kind's index selects its subject list.
    for (const Kind& k : Kinds) subjects << QString::fromUtf8(k.subjects).split(QLatin1Char('|'));
    const QDate a = m_plan.anchor;
    // With n = 3, natureFor gives nature indexes 0, 1 and 2 for s = 0, 1 and 2; with n = 1 the
    // only stage gets index 0. The index is clamped to the group's last entry.
    const int n = m_plan.subRecordsPerContract;
    // Natures in order: advance first, final payment last, progress payments between.
    auto natureFor = [&](int s) { return natures.at(qMin(s == 0 ? 0 : s + 1 == n ? 2 : 1, int(natures.size()) - 1)); };

    BatchInsert pacts(QStringLiteral("T_Pact"),
                      {"ID", "Pact_Flag", "Pact_CreatID", "Pact_UserID", "Pact_Kind", "Pact_Style", "Pact_Name", "CustomerID",
                       "Your_PersonDSR", "Your_PersonCBR", "Your_PsersonFZR", "Pact_BeginTime", "Pact_EndTime", "Pact_QDTime",
                       "Pact_QDAddress", "Pact_BD", "Pact_FKFS", "Pact_HBLX", "Pact_Money", "Pact_SH", "Pact_Statu",
                       "Pact_Content", "Pact_MEMO", "Pact_AddRen", "Pact_AddTime"},
                      m_conn);
    BatchInsert plans(QStringLiteral("T_PactBalancePlan"),
                      {"ID", "Pact_Flag", "Plan_DateTime", "Balance_Style", "Balance_Kind", "Balance_Bl", "Balance_Money",
                       "Balance_Fzr", "Balance_Memo", "TxDay", "Balance_AddRen", "AddTime"},
                      m_conn);
    BatchInsert facts(QStringLiteral("T_PactBalanceFact"),
                      {"ID", "Pact_Flag", "Balance_DateTime", "Balance_Style", "Balance_Kind", "Balance_Bl", "Balance_Money",
                       "Balance_YourJSR", "Balance_CBR", "Balance_Fzr", "Balance_Memo", "Balance_AddRen", "AddTime"},
                      m_conn);
    BatchInsert varies(QStringLiteral("T_PactVary"),
                       {"ID", "Pact_Flag", "PactVary_DateTime", "PactVary_Kind", "PactVary_Reason", "PactVary_Memo",
                        "PactVary_By", "PactVary_PZR", "PactVary_FZR", "PactVary_Memo1", "PactVary_AddRen", "AddTime"},
                       m_conn);
    BatchInsert execs(QStringLiteral("T_PactExec"),
                      {"ID", "Pact_Flag", "PactExec_Addtime", "PactExec_Exec", "PactExec_Fzr", "PactEXEC_Memo",
                       "PactExec_AddRen", "AddTime"},
                      m_conn);
    BatchInsert files(QStringLiteral("T_fj"), {"ID", "FjFlag", "Fj_Name", "Fj_Size", "Fj_ExtName", "Fj_Nr", "AddTime"}, m_conn);
    int pactId = nextId(QStringLiteral("T_Pact")), planId = nextId(QStringLiteral("T_PactBalancePlan")),
        factId = nextId(QStringLiteral("T_PactBalanceFact")), varyId = nextId(QStringLiteral("T_PactVary")),
        execId = nextId(QStringLiteral("T_PactExec")), fileId = nextId(QStringLiteral("T_fj"));

    // As in customers(), the transaction is committed and reopened, here every 2000 contracts.
    std::optional<Db::Transaction> tx(std::in_place, m_conn);
    for (int i = 0; i < m_plan.contracts; ++i) {
        const User& owner = m_users.at(m_rng.between(0, int(m_users.size()) - 1));
        // The customer is one of the owner's customers when the owner has any, otherwise any
        // customer.
        const Customer& cust = owner.customers.isEmpty() ? m_rng.pick(m_customers)
                                                         : m_customers.at(m_rng.pick(owner.customers));
        // The kind is one the owner was granted in users().
        const int kindId = m_rng.pick(owner.kinds);
        const Kind& kind = Kinds[kindId - m_firstKind];
        const QString subject = m_rng.pick(subjects.at(kindId - m_firstKind));
        // This key ties the contract to its plans, settlements, changes, executions and
        // attachments.
        const QString flag = m_rng.linkKey();
        // The signing date falls between 720 days before and 60 days after the anchor.
        const QDate signedOn = a.addDays(-m_rng.between(-60, 720));
        const QDate begin = signedOn.addDays(m_rng.between(0, 30));
        const QDate end = begin.addDays(m_rng.between(90, 730));
        const QDateTime added = workTime(signedOn);
        // Worked example: unit 0 gives 10^3.7, about 5011.9, rounded to 5012; dividing by 100
        // gives 50, and multiplying by 10000 gives 500000 cents (5000.00). A unit near 1 gives
        // about 501180000 cents. Every amount is a whole multiple of 10000 cents.
        const qint64 cents = qRound64(std::pow(10.0, 3.7 + 3.0 * m_rng.unit())) / 100 * 10000;
        const QString handler = owner.name, chief = personName();
        const QString pactName = m_rng.chance(0.5)
                                     ? cust.shortName + subject + QString::fromUtf8(kind.name)
                                     : QStringLiteral("%1年度%2%3").arg(signedOn.year()).arg(subject, QString::fromUtf8(kind.name));
        // Two numbers are made. The first is "ht" followed by the add time to the second. The
        // second is the kind prefix, the signing year and the ID padded to five digits, for
        // example XS2025-00042.
        pacts.add({pactId, flag, QStringLiteral("ht") + added.toString(QStringLiteral("yyyyMMddHHmmss")),
                   QStringLiteral("%1%2-%3").arg(QString::fromLatin1(kind.prefix)).arg(signedOn.year()).arg(pactId, 5, 10, QLatin1Char('0')),
                   kindId, kind.style, pactName, cust.id, cust.person, handler, chief, begin, end, signedOn,
                   QString::fromUtf8(Cities[m_rng.between(0, count(Cities) - 1)].name), subject,
                   m_rng.pick(payWays), m_rng.chance(0.85) ? currencies.first() : m_rng.pick(currencies), money(cents),
                   m_rng.pick(audits), m_rng.pick(states),
                   QStringLiteral("双方就%1达成一致，%2负责按约定的质量、期限完成交付，款项按结算计划支付，具体明细见附件清单。")
                       .arg(subject, kind.style == 11 ? QStringLiteral("对方") : QStringLiteral("我方")),
                   m_rng.chance(0.4) ? m_rng.pickText({"按合同约定执行", "需法务复核", "客户要求开具增值税专用发票", "续签合同", "框架协议下的订单"}) : QString(),
                   owner.account, added});
        ++pactId;

        // Plans and settlements share the amount out in whole percentages; the last takes the rest.
        const int span = int(begin.daysTo(end));
        qint64 left = cents;
        for (int s = 0; s < n; ++s) {
            // With n = 3 the percentages are 33, 33 and 34.
            const int pct = s + 1 < n ? 100 / n : 100 - (100 / n) * (n - 1);
            // Earlier stages take cents*pct/100 and the last stage takes what is left, so the
            // parts add up to the amount: 500000 cents give 165000, 165000 and 170000.
            const qint64 part = s + 1 < n ? cents * pct / 100 : left;
            left -= part;
            // Due dates split the begin-to-end span evenly, and the last one falls on the end
            // date.
            const QDate due = begin.addDays(span * (s + 1) / n);
            const QString memo = QStringLiteral("第%1期款项").arg(s + 1);
            plans.add({planId++, flag, due, m_rng.pick(methods), natureFor(s), double(pct), money(part),
                       chief, memo, m_rng.chance(0.7) ? QVariant(m_rng.pickText({"3", "5", "7", "15"}).toInt()) : QVariant(),
                       owner.account, added.date()});
            // Payment comes from five days early to twenty days late.
            const QDate paid = due.addDays(m_rng.between(-5, 20));
            facts.add({factId++, flag, paid, m_rng.pick(methods), natureFor(s), double(pct), money(part),
                       cust.person, handler, chief, memo + m_rng.pickText({"，已开具发票", "，银行回单已存档", "", "，对方已确认"}),
                       owner.account, paid});
            // Changes fall anywhere inside the contract's span.
            const QDate changed = begin.addDays(m_rng.between(0, qMax(0, span)));
            varies.add({varyId++, flag, changed, m_rng.pick(changes),
                        m_rng.pickText({"客户需求调整", "原材料价格上涨", "工期延误", "交付地点变更", "付款条件调整"}),
                        QStringLiteral("%1的%2相应调整").arg(subject, m_rng.pickText({"数量", "交付日期", "单价", "验收标准"})),
                        m_rng.pickText({"双方签署的补充协议", "会议纪要", "往来函件", "项目变更单"}), personName(), chief,
                        m_rng.chance(0.3) ? QStringLiteral("已报总经理审批") : QString(), owner.account, changed});
            // Each execution falls at the start of its stage's share of the span, or up to 20 days
            // later.
            const QDate done = begin.addDays(span * s / qMax(1, n) + m_rng.between(0, 20));
            execs.add({execId++, flag, done,
                       m_rng.pickText({"完成第一批货物交付", "完成安装调试", "完成项目验收", "提交阶段性成果报告", "完成人员培训", "完成现场勘查"}),
                       chief, m_rng.chance(0.3) ? QStringLiteral("对方签字确认") : QString(), owner.account, workTime(done)});
        }
        // Attachments start at a random entry and take the following entries in turn, wrapping
        // round.
        const int firstFile = m_rng.between(0, count(Attachments) - 1);
        for (int f = 0; f < m_plan.attachmentsPerContract; ++f) {
            const Attachment& at = Attachments[(firstFile + f) % count(Attachments)];
            // The content is the entry's fixed prefix followed by 1024 to 6144 random bytes, and
            // its size is stored with it.
            QByteArray content = at.magic + m_rng.bytes(m_rng.between(1024, 6144));
            QString name = QString::fromUtf8(at.name);
            // Past the list's eight entries the names repeat, so a round number goes before the
            // extension: f = 8 gives "(2)" and f = 16 gives "(3)".
            if (f >= count(Attachments)) name.insert(name.lastIndexOf(QLatin1Char('.')), QStringLiteral("(%1)").arg(f / count(Attachments) + 1));
            files.add({fileId++, flag, name, int(content.size()), name.right(3), content, added});
        }
        if ((i + 1) % 2000 == 0) { tx->commit(); tx.emplace(m_conn); }
    }
    // The remainders of all six tables go out before the final commit.
    for (BatchInsert* b : {&pacts, &plans, &facts, &varies, &execs, &files}) b->flush();
    tx->commit();
}

void Generator::contactRecords()
{
    if (m_customers.isEmpty()) return;
    const QList<int> ways = dictionary(32), levels = dictionary(37);
    BatchInsert rows(QStringLiteral("T_CustomerJL"),
                     {"ID", "Customer_ID", "JLStyle", "JLContent", "JLZYD", "IsTX", "DayTx", "addtime", "addren"}, m_conn);
    int id = nextId(QStringLiteral("T_CustomerJL"));
    std::optional<Db::Transaction> tx(std::in_place, m_conn);
    // Each record picks any customer, so one customer may get several records and another none.
    for (int i = 0; i < m_plan.contactRecords; ++i) {
        const Customer& c = m_rng.pick(m_customers);
        const QDate on = m_plan.anchor.addDays(-m_rng.between(0, 365));
        // Three records in ten carry a reminder due 1 to 60 days after the record; the others
        // store null.
        const bool remind = m_rng.chance(0.3);
        rows.add({id++, c.id, m_rng.pick(ways),
                  m_rng.pickText({"与%1电话沟通新项目需求，对方意向明确。", "上门拜访%1，洽谈新年度合作事宜。",
                                  "向%1发送报价单，等待对方回复。", "%1反馈产品使用情况良好，提出两点改进建议。",
                                  "与%1核对第二期款项，对方承诺月底前支付。", "邀请%1参加新品发布会。"})
                      .arg(c.person),
                  m_rng.pick(levels), remind ? 1 : 0, remind ? QVariant(on.addDays(m_rng.between(1, 60))) : QVariant(),
                  on, c.owner});
        if ((i + 1) % 5000 == 0) { tx->commit(); tx.emplace(m_conn); }
    }
    rows.flush();
    tx->commit();
}

void Generator::run()
{
    // The order matters: customers need the users and their lists, contracts need the customers
    // and their owners, and contact records need the customers.
    users();
    customers();
    contracts();
    contactRecords();
}

}

void Generate(const GenPlan& plan, const QString& connectionName)
{
    // The Generator lives only for this call, so its in-memory lists are gone afterwards.
    Generator(plan, connectionName).run();
}
